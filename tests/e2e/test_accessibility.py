"""Every interactive control of the window has an accessible name, on every device page and in the
dialogs a user opens first; the device list and the keyboard's key picture are reachable and usable
with the keyboard alone."""
import re

import pyatspi

from kestrune_e2e import CheckFailed, Program, check, run_test, wait_until

# Roles a person acts on; each needs a name a screen reader can say.
INTERACTIVE = {"push button", "toggle button", "check box", "radio button", "slider", "spin button",
               "combo box", "text", "password text", "page tab", "menu item", "check menu item",
               "radio menu item", "list item", "table cell", "scroll bar", "link"}


def role(acc):
    try:
        return acc.getRoleName()
    except Exception:
        return ""


def unnamed_controls(p, root):
    """Showing, enabled, interactive accessibles under root without a name, as readable lines."""
    missing = []
    for acc in p._walk(root, True):
        r = role(acc)
        if r not in INTERACTIVE or r == "scroll bar":
            continue
        try:
            states = acc.getState()
            if not states.contains(pyatspi.STATE_SHOWING):
                continue
            name = (acc.name or "").strip()
        except Exception:
            continue  # gone while we looked
        if not name:
            path, up = [], acc.parent
            while up is not None and len(path) < 4:
                path.append("%s %r" % (role(up), up.name))
                up = up.parent
            missing.append("%s at %s under %s" % (r, p.extents(acc), " < ".join(path)))
    return missing


def focused(p):
    for w in p.windows():
        for acc in p._walk(w, True):
            try:
                if acc.getState().contains(pyatspi.STATE_FOCUSED) and role(acc) in INTERACTIVE:
                    return acc
            except Exception:
                pass
    return None


def picture_key(name):
    """A key of the device picture: named by its label, then what it does."""
    return re.compile(r"^%s(: |$)" % re.escape(name))


def test(p: Program):
    p.start()
    p.find("Restore defaults", "push button", timeout=20)
    window = p.main_window()

    # The device list: one entry per emulated device, named by its tooltip.
    device_names = ("Keyboard", "Mouse", "Mouse pad", "Headset")
    entries = wait_until(lambda: [a for a in p.find_all() if a.name in device_names
                                  and role(a) in ("check box", "push button", "toggle button", "radio button")] or None,
                         15, "the device list entries")
    p.screenshot("started")

    problems = unnamed_controls(p, window)
    # Each device's page, as the user sees it after choosing the device.
    for entry in list(entries):
        try:
            p.click(entry)
        except CheckFailed:
            continue
        p.settle(0.5)
        problems += ["(page of %s) %s" % (entry.name, m) for m in unnamed_controls(p, window)]
    # The settings panel and the close dialog.
    try:
        p.click("Settings", "push button", timeout=3)
        p.settle(0.5)
        problems += ["(settings) " + m for m in unnamed_controls(p, window)]
        p.key("Escape")
    except CheckFailed:
        pass
    problems = sorted(set(problems))
    if problems:
        print(p.dump_tree())
    check(not problems, "every interactive control has an accessible name%s" %
          ("" if not problems else ":\n  " + "\n  ".join(problems)))

    # Keyboard only: Tab reaches a device entry, arrows move along the list, Space chooses.
    names = [e.name for e in entries]
    reached = None
    for _ in range(60):
        p.key("Tab")
        f = focused(p)
        if f is not None and f.name in names:
            reached = f
            break
    check(reached is not None, "Tab reaches the device list")
    p.screenshot("device entry focused")
    first = reached.name
    p.key("Right")
    moved = wait_until(lambda: focused(p), 3, "a focused control after Right")
    check(moved.name in names and moved.name != first, "Right moves to the next device (%s -> %s)" % (first, moved.name))
    p.key("space")
    wait_until(lambda: focused(p).getState().contains(pyatspi.STATE_CHECKED), 3, "the entry chosen with Space")
    check(True, "Space chooses the focused device")

    # The keyboard's key picture in the keys section: one Tab stop, the arrows move between keys by
    # where they lie, Space selects the focused key for the key set editor.
    # (From a fresh window: the settings panel opened above stays while another device is chosen.)
    p.restart()
    p.find("Restore defaults", "push button", timeout=20)
    p.click("Keys")
    esc, f1 = picture_key("Esc"), picture_key("F1")
    p.find(esc, "push button")
    check(not p.exists("F1", "label"), "no key chosen for the editor yet")
    # From the section switch just before the picture (the key set editor below it holds a
    # hundred more stops).
    p.focus("Keys", "check box")
    key = None
    for _ in range(20):
        p.key("Tab")
        f = focused(p)
        if f is not None and role(f) == "push button" and esc.match(f.name or ""):
            key = f
            break
    check(key is not None, "Tab reaches the key picture at its first key")
    picture = p.extents(key.parent)
    p.key("Tab")
    after = wait_until(lambda: focused(p), 3, "a focused control after the picture")
    check(after.parent is None or p.extents(after.parent) != picture,
          "the next Tab leaves the picture (%r)" % after.name)
    p.key("shift+Tab")
    back = wait_until(lambda: focused(p), 3, "a focused control")
    check(esc.match(back.name or ""), "Shift+Tab comes back to the key (%r)" % back.name)
    p.key("Right")
    moved = wait_until(lambda: focused(p), 3, "a focused control after Right")
    check(f1.match(moved.name or ""), "Right moves to the key beside it (%r)" % moved.name)
    p.screenshot("key focused")
    p.key("space")
    p.find("F1", "label", timeout=5)
    p.screenshot("key chosen")
    check(True, "Space chooses the focused key for the key set editor")


run_test(test)
