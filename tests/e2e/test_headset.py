"""The headset page: switch the microphone off, move an equaliser band, save a custom curve and pick
a voice; each reaches the audio library (the substitute keeps its state in a file) and the headset
profile, and what the page shows survives a restart."""
import json
import os

from kestrune_e2e import Program, check, run_test, wait_until


def library_state(p):
    path = os.path.join(p.env["XDG_STATE_HOME"], "Kestrune", "osConfLib-substitute.json")
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def capture(p, name):
    return library_state(p).get("capture", {}).get(name)


def playback(p, name):
    return library_state(p).get("playback", {}).get(name)


def open_voice(p):
    p.click("Headset", "check box", timeout=20)
    p.click("Voice", "check box")
    return p.find("Microphone on", "check box")


def test(p: Program):
    p.start()
    open_voice(p)
    check(not p.exists("The headset's audio library could not be loaded", "label"),
          "no audio-library banner with the substitute library")

    check(p.checked("Microphone on"), "the microphone starts on")
    p.click("Microphone on", "check box")
    wait_until(lambda: capture(p, "MuteControl") == 1, 10, "the library muting the microphone")
    check(not p.checked("Microphone on"), "the page shows the microphone off")

    p.click("Rock", "check box")
    wait_until(lambda: playback(p, "EQ_Slider5") == -11, 10, "the Rock preset reaching the library")
    p.set_value("Equaliser band 1 kHz", 9)
    wait_until(lambda: playback(p, "EQ_Slider6") == 9, 10, "the moved band reaching the library")
    check(p.checked("Custom"), "moving a band under a preset switches to Custom")
    check(playback(p, "EQ_Slider5") == -11, "only the moved band was written")

    p.set_text("Name of a new custom curve", "Night", commit=False)
    p.click("Save", "push button")
    p.settle(0.5)
    check("eq: custom:Night" in p.ctl("headset", "show").stdout, "the curve is saved, selected and kept")

    p.click("Voice changer", "check box")
    p.click("Voice changer on", "check box")
    wait_until(lambda: capture(p, "Enable_MAGICVOICE") == 1, 10, "the voice changer switched on")
    check(capture(p, "Enable_MICECHO") == 0, "echo switched off with the voice changer")
    p.click("Child", "check box")
    wait_until(lambda: capture(p, "MagicVoice_Selection") == 2, 10, "voice 3 reaching the library")
    p.screenshot("voice changer")

    # kestrunectl reads the same profile and library.
    shown = p.ctl("headset", "show").stdout
    check("mic: off" in shown and "eq: custom:Night" in shown and "voice: 3" in shown,
          "kestrunectl headset show agrees: " + " | ".join(shown.splitlines()))

    p.restart()
    open_voice(p)
    check(not p.checked("Microphone on"), "the microphone stays off after a restart")
    check(p.checked("Custom"), "the custom equaliser is kept")
    check(p.value("Equaliser band 1 kHz") == 9, "the curve's band is kept")
    p.click("Voice changer", "check box")
    check(p.checked("Voice changer on") and p.checked("Child"), "the voice is kept")

    # The same from the command line, seen by the library.
    r = p.ctl("headset", "set", "mic=on", "mic-level=40", "voice=off")
    check(r.returncode == 0, "kestrunectl headset set succeeds")
    check(capture(p, "MuteControl") == 0 and abs(capture(p, "VolumeScalarControl") - 0.40) < 0.01,
          "kestrunectl's microphone settings reach the library")
    check(p.ctl("headset", "set", "voice=7").returncode == 2, "a bad value is a usage error")


run_test(test)
