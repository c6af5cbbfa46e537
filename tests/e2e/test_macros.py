"""Macros on the keyboard page: a new macro recorded from real key presses and a click in another
part of the screen (xdotool), a delay edited in the action list, saved, assigned to a key in the key
set editor and written to the keyboard (its macro memory and key map checked); kept across a
restart; then deleted, which gives the key its own function back on the keyboard and in every
profile, also after a restart."""
import glob
import json
import os
import re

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


def key(name):
    """A key of the device picture: named by where it is, then what it does."""
    return re.compile(r"^%s(: |$)" % re.escape(name))


def keymap(p):
    data = p.sim_read("keyboard", "keymap", 0, 378)
    return [tuple(data[i:i + 3]) for i in range(0, len(data) - 2, 3)]


def profiles(p):
    """{file: {"KeyList": [...], "KeyFnList": [...]}} of every profile of the keyboard's folder."""
    out = {}
    for path in glob.glob(os.path.join(macro_folder(p), "*.Json")):
        with open(path, encoding="utf-8") as f:
            dev = json.load(f)["Device"][0]
        out[os.path.basename(path)] = {k: [e.get("Assignment") for e in dev.get(k, [])]
                                       for k in ("KeyList", "KeyFnList")}
    return out


def macro_keys(p):
    """(file, list, position) of every key of the keyboard's profiles that plays a macro."""
    return [(f, lst, i) for f, lists in profiles(p).items() for lst, values in lists.items()
            for i, v in enumerate(values) if isinstance(v, int) and (v >> 16) in (0x70, 0x71)]


def macro_block(p):
    """The keyboard's macro memory decoded: a list of records, each a list of
    (delay, type with the press bit, button)."""
    data = p.sim_read("keyboard", "macro", 0, 512)
    check(data[0] | data[1] << 8 == 0x55AA, "the macro memory starts with 0x55AA")
    records = []
    for n in range(data[4] | data[5] << 8):
        at = data[16 + 2 * n] | data[17 + 2 * n] << 8
        count = data[at] | data[at + 1] << 8
        ev = data[at + 4:at + 4 + 4 * count]
        records.append([(ev[i] | ev[i + 1] << 8, ev[i + 2], ev[i + 3]) for i in range(0, len(ev), 4)])
    return records


def confirm(p, what):
    box = p.message_box()
    check(box is not None, what)
    # The box opens where the last one was: move away first, so that the click's move is a move.
    p.xdotool("mousemove", "5", "5")
    p.click("OK", within=box, mouse=True)
    p.settle(0.3)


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

    # After a restart the macro and its edited delay are still there.
    p.restart()
    p.find("Restore defaults", "push button", timeout=15)
    p.click("Macros")
    p.click("Combo", "list item", mouse=True)
    wait_until(lambda: len(delay_cells(p)) == 6, 10, "the saved macro's actions after a restart")
    check(delay_cells(p)[2].name.endswith(" 250"), "the edited delay survives a restart")

    # F4 plays the macro: chosen in the key set editor and written to the keyboard.
    p.click("Keys")
    p.find(key("F4"), "push button")
    before_map, before_profiles = keymap(p), profiles(p)
    check(macro_keys(p) == [], "no key plays a macro yet")
    p.click(key("F4"), "push button")
    p.click("Macro keys")
    p.click("Combo", "list item", mouse=True)
    p.find(re.compile(r"^F4: .*Combo"), "push button")
    p.click("Save keys to device")
    confirm(p, "writing asks first")
    p.screenshot("f4-macro")

    def f4_slot():
        now = keymap(p)
        changed = [i for i in range(len(now)) if now[i] != before_map[i]]
        return changed[0] if len(changed) == 1 and now[changed[0]][:2] == (0x70, 0) else None
    slot = wait_until(f4_slot, 10, "F4's place in the key map naming macro 0")
    wait_until(lambda: len(macro_keys(p)) == 1, 5, "the profile keeping F4 on the macro")
    (profile_file, _, f4), = macro_keys(p)
    check(profiles(p)[profile_file]["KeyList"][f4] >> 8 == 0x7000, "the profile names macro 0 as the keyboard does")
    expected = [(50, 0x8A, 4), (50, 0x0A, 4), (250, 0x8A, 5), (50, 0x0A, 5), (50, 0x81, 1), (50, 0x01, 1)]
    check(macro_block(p) == [expected], "the keyboard's macro memory holds a, b and the click with their delays")

    # Deleted: asked twice (F4 uses it); F4 does what it did before, on the keyboard and in every
    # profile, also after a restart (the emulated keyboard starts afresh with the program).
    p.click("Macros")
    p.click("Combo", "list item", mouse=True)
    p.click("Delete", mouse=True)
    confirm(p, "deleting asks first")
    confirm(p, "deleting a macro a key plays asks again")
    wait_until(lambda: macros(p) == [], 10, "the macro gone from macro.config")
    check(not os.path.exists(os.path.join(macro_folder(p), info[0]["Guid"] + ".mac")), "its file deleted")
    wait_until(lambda: keymap(p)[slot] == before_map[slot], 10, "F4's own function back in the key map")
    p.screenshot("deleted")

    def reverted():
        now = profiles(p)
        return macro_keys(p) == [] and all(now[f]["KeyList"][f4] == before_profiles[f]["KeyList"][f4]
                                           for f in before_profiles if f in now)
    wait_until(reverted, 5, "no profile keeps a macro on F4")

    p.restart()
    p.find("Restore defaults", "push button", timeout=15)
    p.click("Keys")
    p.find(key("F4"), "push button")
    check(not p.exists(re.compile(r"^F4: .*Combo"), "push button"), "F4 shows no macro after a restart")
    check(reverted(), "F4 stays itself in every profile after a restart")
    check(p.stop() == 0, "the program ends cleanly")


run_test(test)
