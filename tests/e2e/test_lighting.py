"""Lighting on the device pages: the keyboard's light panel reaches the keyboard, per-key colours
reach it as custom colours, lighting in step gives the mouse, the pad and the headset the
keyboard's effect, and the choices are kept across a restart."""
import json
import os
import re

from kestrune_e2e import Program, check, run_test, wait_until


def settings(p, device, length=26):
    return p.sim_read(device, "settings", 0, length)


def profile_lights(p, folder):
    """The "LightInfo" of every profile file in a device's folder of the data folder."""
    lights = []
    root = os.path.join(p.data_folder, folder)
    for f in os.listdir(root) if os.path.isdir(root) else []:
        if not f.lower().endswith(".json"):
            continue
        try:
            with open(os.path.join(root, f), encoding="utf-8") as fh:
                lights.append(json.load(fh)["Device"][0]["LightInfo"])
        except (ValueError, KeyError, IndexError, TypeError):
            continue
    return lights


def show_keyboard(p):
    """The keyboard's page (the first device shown; its entry is chosen when another is)."""
    if not p.exists("Brightness", "slider"):
        p.click("Keyboard")
    p.find("Brightness", "slider", timeout=15)
    # The page has read the keyboard and taken its profile.
    wait_until(lambda: p.sim_state("keyboard")["frames"] > 0, 10, "the keyboard read by the program")
    p.settle(1.0)


def test(p: Program):
    p.start(wait_for="Restore defaults")
    show_keyboard(p)
    p.screenshot("keyboard-page")

    # Mode, brightness, speed and colour on the keyboard page reach the keyboard's settings.
    p.click("Reactive", "check box")
    wait_until(lambda: settings(p, "keyboard")[1] == 4, 5, "mode 4 on the keyboard")
    check(True, "choosing an effect changes the keyboard's lighting record")
    p.set_value("Brightness", 17, "slider")
    wait_until(lambda: settings(p, "keyboard")[2] == 2, 5, "brightness level 2 on the keyboard")
    check(p.value("Brightness", "slider") == 20, "the brightness slider snaps to its level")
    p.set_value("Speed", 28, "slider")
    wait_until(lambda: settings(p, "keyboard")[3] == 0, 5, "speed level 3 (sent as 0)")
    check(True, "speed reaches the keyboard")
    p.set_text("Red (0-255)", "300")
    wait_until(lambda: settings(p, "keyboard")[6] == 255, 5, "red 255 on the keyboard")
    check(p.text("Red (0-255)", "text") == "255", "a red above 255 is held at 255")

    # Per-key colours: the custom colour effect, green, three keys of the picture.
    p.click("Custom colours", "check box")
    wait_until(lambda: settings(p, "keyboard")[1] == 21, 5, "custom colours on the keyboard")
    p.click("Green")
    for key in ("F1", "F2", "F3"):
        # A key of the picture is named by where it is, then what it does ("F1: F1").
        p.click(re.compile(r"^%s(: |$)" % key), "push button", mouse=True)
    custom = p.sim_read("keyboard", "custom-lighting", 0, 512)
    greens = sum(1 for i in range(0, len(custom) - 2, 3) if custom[i:i + 3] == bytes([0, 255, 0]))
    check(greens >= 3, "three painted keys reach the keyboard as custom colours (%d green)" % greens)
    p.screenshot("painted")

    # Lighting in step: steady on the keyboard, then the same on every device.
    p.click("Steady", "check box")
    wait_until(lambda: settings(p, "keyboard")[1] == 1, 5, "steady on the keyboard")
    p.click("Same on all devices")
    wait_until(lambda: settings(p, "mouse", 2)[1] == 3, 5, "the mouse steady (its mode 3)")
    check(True, "the mouse follows")
    wait_until(lambda: settings(p, "mousepad", 2)[1] == 3, 5, "the mouse pad steady (its mode 3)")
    check(True, "the mouse pad follows")
    wait_until(lambda: settings(p, "headset", 2)[1] == 3, 5, "the headset steady (its mode 3)")
    check(True, "the headset follows")
    check(any(l.get("SelectItem") == 3 for l in profile_lights(p, "Mouse")), "the mouse's profile keeps the effect")

    keyboard_folder = next((d for d in os.listdir(p.data_folder) if d not in ("Mouse", "MousePad", "Headset")
                           and any(l.get("SelectItem") == 1 for l in profile_lights(p, d))), None)
    check(bool(keyboard_folder), "the keyboard's profile keeps the steady effect")

    # What the devices hold before the restart.
    kb_before = settings(p, "keyboard", 9)
    check(list(kb_before[1:4]) == [1, 2, 0] and list(kb_before[6:9]) == [0, 255, 0],
          "the keyboard holds steady, brightness 2, speed 3 and green (%s)" % list(kb_before))
    followers = {d: settings(p, d, 2)[1] for d in ("mouse", "mousepad", "headset")}
    custom_before = p.sim_read("keyboard", "custom-lighting", 0, 512)

    # Restart: the emulated devices keep their memory as real ones keep their flash, so on arrival
    # what each reports is what it was given, and the pages show it.
    p.restart(wait_for="Restore defaults")
    check(settings(p, "keyboard", 9) == kb_before, "the keyboard still holds its lighting after the restart")
    check(p.sim_read("keyboard", "custom-lighting", 0, 512) == custom_before,
          "the keyboard still holds the painted keys after the restart")
    for d, mode in followers.items():
        check(settings(p, d, 2)[1] == mode == 3, "the %s still holds the lighting it took in step" % d)
    show_keyboard(p)
    p.screenshot("restarted")
    wait_until(lambda: p.checked("Steady", "check box"), 10, "Steady chosen on the keyboard page")
    check(True, "the keyboard page shows the kept effect")
    check(p.value("Brightness", "slider") == 20, "the keyboard page shows the kept brightness (level 2)")
    # Steady has no speed, so the slider is hidden; it still holds the kept level.
    speed = p.find("Speed", "slider", showing=False).queryValue().currentValue
    check(speed == 29, "the keyboard page keeps the kept speed on its slider (level 3; %s)" % speed)
    shown = [p.text(n, "text") for n in ("Red (0-255)", "Green (0-255)", "Blue (0-255)")]
    check(shown == ["0", "255", "0"], "the keyboard page shows the kept colour (%s)" % shown)
    # Nothing the program did at arrival changed what the keyboard holds.
    check(settings(p, "keyboard", 9) == kb_before, "the keyboard's lighting is unchanged by the restart")
    # The per-key colours come back with the custom colour effect.
    p.click("Custom colours", "check box")
    wait_until(lambda: settings(p, "keyboard")[1] == 21, 5, "custom colours on the keyboard again")
    custom = p.sim_read("keyboard", "custom-lighting", 0, 512)
    greens = sum(1 for i in range(0, len(custom) - 2, 3) if custom[i:i + 3] == bytes([0, 255, 0]))
    check(greens >= 3, "the painted keys are kept after the restart (%d green)" % greens)
    # The followers' pages show the effect they took in step.
    p.click("Mouse")
    wait_until(lambda: p.checked("Steady", "check box"), 10, "Steady shown on the mouse page")
    check(True, "the mouse page shows the effect it took in step")


run_test(test)
