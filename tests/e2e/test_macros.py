"""Macros on the keyboard page: a new macro recorded from real key presses and a click in another
part of the screen (xdotool), a delay edited in the action list, saved, kept across a restart, and
deleted again."""
import glob
import json
import os
import re
import subprocess
import time

from kestrune_e2e import Program, check, run_test, wait_until


def macro_folder(p):
    lists = glob.glob(os.path.join(p.data_folder, "*", "macro.config"))
    return os.path.dirname(lists[0]) if lists else None


def macros(p):
    folder = macro_folder(p)
    if not folder:
        return []
    with open(os.path.join(folder, "macro.config"), encoding="utf-8") as f:
        return json.load(f).get("MacroInfo", [])


def events(p, guid):
    with open(os.path.join(macro_folder(p), guid + ".mac"), encoding="utf-8") as f:
        return json.load(f)["Events"]


def delay_cells(p):
    return p.find_all(re.compile(r"^Delay in milliseconds \d+$"), "table cell", showing=False)


def test(p: Program):
    p.start()
    p.find("Restore defaults", "push button", timeout=15)
    p.click("Macros")
    p.click("Record new")
    p.set_text("Type a name for the macro and press Enter", "Combo")
    p.find("Actions of the macro")
    p.screenshot("named")

    # Constant delays (50 ms), so that the file can be checked exactly.
    p.click("Standard time (50 ms)")
    p.click("Record")
    p.find("Stop", "push button")
    check(not p.enabled("Record new", "push button"), "the macro list is locked while recording")
    x, y, w, h = p.extents(p.main_window())
    p.key("a", "b")
    # A click outside the program's window: the desktop beside it.
    outside_x = x + w + 20 if x + w + 40 < 1920 else max(5, x - 20)
    p.xdotool("mousemove", "--sync", str(outside_x), str(min(y + 40, 1070)))
    p.xdotool("click", "1")
    wait_until(lambda: len(delay_cells(p)) >= 6, 10, "six recorded actions")
    p.click("Stop")
    p.screenshot("recorded")
    check(len(delay_cells(p)) == 6, "a, b and the click give six actions")

    # The third action (b pressed) waits 250 ms.
    cell = delay_cells(p)[2]
    p.mouse_click(cell, double=True)
    p.key("ctrl+a")
    p.type("250")
    p.key("Return")
    p.click("Save")
    wait_until(lambda: p.exists("Saved to the device", "label"), 15, "the write to the keyboard")
    p.screenshot("saved")

    info = macros(p)
    check([m["MacroName"] for m in info] == ["Combo"], "macro.config lists Combo")
    ev = events(p, info[0]["Guid"])
    check([(e["Type"], e["Button"], e["Action"]) for e in ev] ==
          [(10, 4, "down"), (10, 4, "up"), (10, 5, "down"), (10, 5, "up"), (1, 1, "down"), (1, 1, "up")],
          "the file holds a, b and the left click in order")
    check([str(e["Delay"]) for e in ev] == ["50", "50", "250", "50", "50", "50"], "delays 50 ms, the edited one 250 ms")

    p.restart()
    p.find("Restore defaults", "push button", timeout=15)
    p.click("Macros")
    p.click("Combo", "list item", mouse=True)
    wait_until(lambda: len(delay_cells(p)) == 6, 10, "the saved macro's actions after a restart")
    check(delay_cells(p)[2].name.endswith(" 250"), "the edited delay survives a restart")

    p.click("Delete", mouse=True)
    box = p.message_box()
    check(box is not None, "deleting asks first")
    p.click("OK", within=box, mouse=True)
    wait_until(lambda: macros(p) == [], 10, "the macro gone from macro.config")
    check(not os.path.exists(os.path.join(macro_folder(p), info[0]["Guid"] + ".mac")), "its file deleted")
    check(p.stop() == 0, "the program ends cleanly")

    # The same recording from a script: kestrunectl records while xdotool types.
    device = os.path.basename(macro_folder(p))
    rec = subprocess.Popen([os.path.join(p.build, "kestrunectl"), "macro", "--device-name", device, "record", "Typed",
                            "--seconds", "2.5", "--delay-mode", "none"], env=p.env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
    time.sleep(1.0)
    p.xdotool("key", "c")
    out, err = rec.communicate(timeout=20)
    check(rec.returncode == 0, "kestrunectl macro record ends with status 0 (%s)" % err.strip())
    info = macros(p)
    check([m["MacroName"] for m in info] == ["Typed"], "the recorded macro is listed")
    check([(e["Type"], e["Button"], e["Action"], str(e["Delay"])) for e in events(p, info[0]["Guid"])] ==
          [(10, 6, "down", "0"), (10, 6, "up", "0")], "it holds c pressed and released without delays")
    r = p.ctl("macro", "--device-name", device, "delete", "typed")
    check(r.returncode == 0 and macros(p) == [], "kestrunectl macro delete removes it")
    check(p.ctl("macro", "--device-name", device, "show", "nothing").returncode == 2, "an unknown name is a usage error")


run_test(test)
