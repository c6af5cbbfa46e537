"""The program starts on four emulated devices, shows them, talks to them, and ends cleanly."""
from kestrune_e2e import Program, check, run_test, wait_until


def test(p: Program):
    p.start()
    p.find("Restore defaults", "push button", timeout=15)
    p.screenshot("started")
    info = p.sim_read("keyboard", "info", 0, 8)
    check(len(info) == 8, "kestrunectl sim read gives the keyboard's device information")
    wait_until(lambda: p.frames(command=0x03), 10, "the program reading the device information")
    check(p.sim_state("keyboard")["transfer-open"] == 0, "no transfer left open on the keyboard")
    check(p.stop() == 0, "SIGTERM ends the program with status 0")
    p.start()
    check(p.find("Restore defaults", "push button", timeout=15) is not None, "the program starts again")


run_test(test)
