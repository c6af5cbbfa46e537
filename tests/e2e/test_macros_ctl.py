"""Macros from a script: kestrunectl records a macro while xdotool types (the same capture and
recorder as the window), into the keyboard's own folder (found from the keyboard as the window
finds it); deletes it; refuses an unknown name."""
import json
import os
import subprocess
import time

from kestrune_e2e import Program, check, run_test


def macros(folder):
    path = os.path.join(folder, "macro.config")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return json.load(f).get("MacroInfo", [])


def test(p: Program):
    # The window makes the keyboard's profile folder; the script then works in it.
    p.start()
    p.find("Restore defaults", "push button", timeout=15)
    check(p.stop() == 0, "the program ends cleanly")
    # The emulated keyboard is an Ardent: the window keeps its profiles (and macros) in that folder.
    folder = os.path.join(p.data_folder, "Ardent")
    check(os.path.exists(os.path.join(folder, "ProfileList.ini")), "the keyboard's profile folder exists")
    device = os.path.basename(folder)

    # Without --device-name the macro goes to the folder of device 0, the keyboard.
    rec = subprocess.Popen([os.path.join(p.build, "kestrunectl"), "--simulate", "keyboard", "macro", "record", "Typed",
                            "--seconds", "2.5", "--delay-mode", "none"], env=p.env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
    time.sleep(1.0)
    p.xdotool("key", "c")
    out, err = rec.communicate(timeout=20)
    check(rec.returncode == 0, "kestrunectl macro record ends with status 0 (%s)" % err.strip())
    info = macros(folder)
    check([m["MacroName"] for m in info] == ["Typed"], "the recorded macro is listed")
    with open(os.path.join(folder, info[0]["Guid"] + ".mac"), encoding="utf-8") as f:
        ev = json.load(f)["Events"]
    check([(e["Type"], e["Button"], e["Action"], str(e["Delay"])) for e in ev] ==
          [(10, 6, "down", "0"), (10, 6, "up", "0")], "it holds c pressed and released without delays")
    r = p.ctl("macro", "--device-name", device, "delete", "typed")
    check(r.returncode == 0 and macros(folder) == [], "kestrunectl macro delete removes it")
    check(p.ctl("macro", "--device-name", device, "show", "nothing").returncode == 2, "an unknown name is a usage error")


run_test(test)
