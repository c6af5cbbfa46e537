"""Key assignment in the window: a keyboard key remapped to a media key and to a key captured
while xdotool types (the capture holds the desktop's keyboard), an Fn-layer key, and a mouse
button set to a keyboard key; each written to the emulated device and kept in the profile across
a restart."""
import glob
import json
import os
import re

from kestrune_e2e import Program, check, run_test, wait_until


def triples(data):
    return [tuple(data[i:i + 3]) for i in range(0, len(data) - 2, 3)]


def memory(p, device, area, length=378):
    return triples(p.sim_read(device, area, 0, length))


def became(p, device, area, before, triple, what, length=378, only=True):
    """Waits until an assignment of the area that differs from `before` is `triple` (with `only`,
    the one that differs)."""
    def changed_to():
        after = memory(p, device, area, length)
        changed = [i for i in range(min(len(before), len(after))) if before[i] != after[i]]
        hits = [i for i in changed if after[i] == triple]
        return hits and (not only or len(changed) == 1)
    wait_until(changed_to, 10, what)


def profile_lists(p):
    """Key lists of every profile file: {file: {"KeyList": [...], "KeyFnList": [...]}}."""
    out = {}
    for path in glob.glob(os.path.join(p.data_folder, "**", "*.Json"), recursive=True):
        try:
            with open(path, encoding="utf-8") as f:
                dev = json.load(f)["Device"][0]
        except Exception:
            continue
        out[path] = {k: [e.get("Assignment") for e in dev.get(k, [])] for k in ("KeyList", "KeyFnList")}
    return out


def saved(p, list_name, position, value):
    return any(len(v[list_name]) > position and v[list_name][position] == value for v in profile_lists(p).values())


def key(name):
    """A key of the device picture: named by where it is, then what it does."""
    return re.compile(r"^%s(: |$)" % re.escape(name))


def write(p, what):
    p.click("Save keys to device")
    box = wait_until(p.message_box, 5, "the question before writing")
    # The box opens where the last one was: move away first, so that the click's move is a move.
    p.xdotool("mousemove", "5", "5")
    p.click("OK", within=box, mouse=True)
    p.settle(0.5)
    p.screenshot(what)


def test(p: Program):
    p.start()
    p.find("Restore defaults", "push button", timeout=15)
    p.click("Keys")
    p.find(key("Esc"), "push button")

    # Esc becomes volume up.
    before = memory(p, "keyboard", "keymap")
    p.click(key("Esc"), "push button")
    p.click("Media and system")
    p.click("Volume +")
    p.find("Esc: Volume +", "push button")
    write(p, "esc-volume")
    became(p, "keyboard", "keymap", before, (0x30, 0xE9, 0x00), "volume up in Esc's place in the key map")
    check(saved(p, "KeyList", 0, 0x30E900), "the profile keeps Esc as volume up")

    # F1 takes the key typed while the capture runs: the keyboard is grabbed, so whatever has the
    # focus does not see it, and the capture reports it.
    before = memory(p, "keyboard", "keymap")
    p.click(key("F1"), "push button")
    p.click("Keyboard keys")
    p.mouse_click(p.find("Click here, then press the key to assign"))
    wait_until(lambda: "input capture: X11 started" in p.log_text(), 5, "the key capture to start")
    p.xdotool("key", "b")
    p.find("F1: B", "push button", timeout=5)
    check(p.text("Click here, then press the key to assign") == "B", "the capture field shows the key")
    p.click("Apply")  # the focus leaves the field: the capture ends
    write(p, "f1-b")
    became(p, "keyboard", "keymap", before, (0x20, 0x00, 0x05), "B in F1's place in the key map")
    check(saved(p, "KeyList", 1, 0x200005), "the profile keeps F1 as B")

    # The Fn layer: Fn+F2 mutes.
    p.click("Fn layer")
    before = memory(p, "keyboard", "fnmap")
    p.click(key("F2"), "push button")
    p.click("Media and system")
    p.click("Mute")
    p.find("F2: Mute", "push button")
    write(p, "fn-f2-mute")
    # The whole Fn layer goes out with it (the profile's Fn list may differ from the factory's).
    became(p, "keyboard", "fnmap", before, (0x30, 0xE2, 0x00), "mute in F2's place in the Fn map", only=False)
    check(saved(p, "KeyFnList", 2, 0x30E200), "the profile keeps Fn+F2 as mute")
    p.click("Standard")

    # The mouse's fourth button types A.
    p.click("Mouse", mouse=True)
    p.click("Keys")
    before = memory(p, "mouse", "keymap", 48)
    p.click(key("#4"), "push button")
    p.click("Keyboard keys")
    p.click("A")
    p.find("#4: A", "push button")
    write(p, "mouse4-a")
    became(p, "mouse", "keymap", before, (0x20, 0x00, 0x04), "A in the fourth button's place", 48)
    check(saved(p, "KeyList", 3, 0x200004), "the profile keeps the mouse button")

    # After a restart the profile still holds every change.
    p.restart()
    p.find("Restore defaults", "push button", timeout=15)
    check(saved(p, "KeyList", 0, 0x30E900) and saved(p, "KeyList", 1, 0x200005) and
          saved(p, "KeyFnList", 2, 0x30E200) and saved(p, "KeyList", 3, 0x200004), "the changes survive a restart")
    check(p.stop() == 0, "the program ends cleanly")


run_test(test)
