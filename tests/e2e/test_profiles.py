"""Profiles and device settings in the window: create, rename, copy, delete, import (a good and a
bad file) and switch the keyboard's profiles; the Windows-key lock and the report rate of the
keyboard; resolution stage 3 of the mouse. What reached the emulated devices is read from their
memory; after a restart the profiles and the kept values are still there."""
import json
import os
import shutil

from kestrune_e2e import Program, check, run_test, wait_until

KEYBOARD = "Ardent"  # the model the emulated keyboard reports: its profile folder


def profile_list(p):
    with open(os.path.join(p.data_folder, KEYBOARD, "ProfileList.ini"), encoding="utf-8") as f:
        return json.load(f)


def names(p):
    return [e["profilename"] for e in profile_list(p)["profilelist"]]


def profile_file(p, position):
    entry = profile_list(p)["profilelist"][position]
    with open(os.path.join(p.data_folder, KEYBOARD, entry["profileUUID"] + ".Json"), encoding="utf-8") as f:
        return json.load(f)


def confirm(p, what):
    box = p.message_box()
    check(box is not None, what + " asks first")
    p.screenshot("asked")
    p.click("OK", "push button", within=box)


def choose_file(p, path):
    """Types a path into the open file dialog and accepts it."""
    wait_until(lambda: any(w.name != "Kestrune" for w in p.windows()), 10, "the file dialog")
    p.settle(0.5)
    p.type(path)
    p.key("Return")


def profiles_combo(p):
    """The profile list of the page on screen (the only combo box showing)."""
    return wait_until(lambda: (p.find_all(role="combo box") or [None])[0], 10, "the profile list")


def choose_profile(p, name):
    """Chooses a profile in the list as a person does: opens it, goes to the entry, Return."""
    index = names(p).index(name)
    p.xdotool("mousemove", "0", "0")  # a --sync move to where the pointer already is never ends
    p.mouse_click(profiles_combo(p))
    p.settle(0.3)
    p.key("Home", *(["Down"] * index), "Return")


def tab(p, name):
    """Chooses a section tab of the page (a checkable button of that name)."""
    roles = ("check box", "toggle button", "push button", "page tab")
    button = wait_until(lambda: next((a for a in p.find_all(name) if a.getRoleName() in roles), None), 10,
                        "the tab " + name)
    p.mouse_click(button)


def test(p: Program):
    p.start()
    p.find("Restore defaults", "push button", timeout=15)
    wait_until(lambda: os.path.exists(os.path.join(p.data_folder, KEYBOARD, "ProfileList.ini")), 10,
               "the keyboard's profile folder")
    check(names(p) == ["profile1", "profile2", "profile3"], "a fresh keyboard has three profiles")

    p.click("Profile commands")
    p.click("New", "push button")
    confirm(p, "a new profile")
    wait_until(lambda: names(p) == ["profile1", "profile2", "profile3", "profile4"], 5, "profile4 created")

    p.set_text("Profile name", "Main", commit=False)
    p.click("Rename", "push button")
    wait_until(lambda: names(p)[0] == "Main", 5, "profile1 renamed Main")

    p.click("Copy", "push button")
    confirm(p, "a copy")
    wait_until(lambda: names(p)[-1] == "Main copy", 5, "Main copied")

    # Import: a good profile file and a damaged one.
    good = os.path.join(p.work, "Game.json")
    shutil.copy(os.path.join(p.data_folder, KEYBOARD, profile_list(p)["profilelist"][1]["profileUUID"] + ".Json"),
                good)
    bad = os.path.join(p.work, "Broken.json")
    with open(bad, "w") as f:
        f.write("{ this is not json")
    p.click("Import", "push button")
    choose_file(p, good)
    wait_until(lambda: names(p)[-1] == "Game", 10, "Game imported")
    p.click("Import", "push button")
    choose_file(p, bad)
    box = p.message_box()
    check(box is not None, "a damaged file is refused with a message")
    p.screenshot("asked")
    p.click("OK", "push button", within=box)
    check(names(p)[-1] == "Game" and len(names(p)) == 6, "the damaged file added nothing")

    # Switch to "Main copy" and delete it: the keyboard takes the neighbour.
    choose_profile(p, "Main copy")
    wait_until(lambda: profile_list(p)["profileselect"] == 4, 10, "Main copy chosen")
    p.click("Delete", "push button")
    confirm(p, "deleting")
    wait_until(lambda: "Main copy" not in names(p), 10, "Main copy deleted")
    check(profile_list(p)["profileselect"] == 3, "the neighbour is the chosen profile")
    p.screenshot("profiles")

    # Back to Main; then the keyboard's system settings.
    choose_profile(p, "Main")
    wait_until(lambda: profile_list(p)["profileselect"] == 0, 10, "Main chosen")
    p.click("Profile commands")
    tab(p, "System")
    p.click("Lock the Windows key")
    wait_until(lambda: p.sim_read("keyboard", "settings", 21, 1) == b"\x01", 10, "the Windows-key lock on the keyboard")
    p.click("1000 Hz")
    wait_until(lambda: profile_file(p, 0)["Device"][0]["SystemStages"]["PollingRate"] == 3, 5,
               "the report rate kept in the profile")
    check(profile_file(p, 0)["Device"][0]["SystemStages"]["WinFlag"] == 1, "the lock kept in the profile")
    p.screenshot("keyboard-system")

    # The mouse: resolution stage 3.
    p.click("Next device")
    tab(p, "Pointer")
    p.set_value("Stage 3 resolution", 20)
    wait_until(lambda: p.sim_read("mouse", "settings", 14 + 9 * 2 + 2, 2) == bytes([20, 0]), 10,
               "stage 3 on the mouse")
    p.screenshot("mouse-stages")

    p.restart()
    p.find("Restore defaults", "push button", timeout=15)
    check(names(p) == ["Main", "profile2", "profile3", "profile4", "Game"], "the profiles survive a restart")
    wait_until(lambda: p.text("Profile name") == "Main", 10, "the page opens on the profile chosen last")
    tab(p, "System")
    check(p.checked("1000 Hz"), "the report rate survives a restart")
    p.click("Next device")
    tab(p, "Pointer")
    wait_until(lambda: p.value("Stage 3 resolution") == 20, 10, "stage 3 survives a restart")
    wait_until(lambda: p.sim_read("mouse", "settings", 14 + 9 * 2 + 2, 2) != b"", 5, "the mouse is there")
    check(p.stop() == 0, "the program ends cleanly")


run_test(test, simulate="keyboard,mouse")
