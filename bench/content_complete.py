#!/usr/bin/python3
"""Start-up as a user sees it: starts the program under the current X server and records every
screen damage (X DAMAGE extension) from the moment of the start.

    content_complete.py BUILD_DIR WATCH_SECONDS [kestrune arguments...]

The program is BUILD_DIR/kestrune, or the one KESTRUNE_BENCH_PROGRAM names (a path).

Prints one line of numbers (milliseconds from the start):
    mapped=<first damage> complete=<last paint, after which only the animation moves> last=<last damage>
    cpu=<CPU time the program's UI thread had used when the complete paint was seen>
"Complete" leaves out what keeps changing for ever (an animating lighting preview): the region
painted again and again (the same rectangle of the same window, painted at least three times and
still in the last second of the watch) is the animation, and its paints do not count. Needs python3-xlib; the program's folders come from the environment.
"""
import os
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.ext import damage

QUIET_GAP = 0.300
ANIMATION_PAINTS = 3


def main():
    build, seconds, args = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
    d = display.Display()
    d.set_error_handler(lambda *error: None)  # windows (and their damage) gone as the program ends
    if not d.has_extension("DAMAGE"):
        print("error: the X server has no DAMAGE extension", file=sys.stderr)
        return 1
    d.damage_query_version()
    root = d.screen().root
    # Damage on a window does not include its children: every window the program creates (the
    # top-level and any native child) gets a damage object of its own as it appears.
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    watched = {}

    def watch(window):
        if window.id in watched:
            return
        try:
            window.change_attributes(event_mask=X.SubstructureNotifyMask)
            watched[window.id] = window.damage_create(damage.DamageReportRawRectangles)
        except Exception:
            pass  # gone already

    d.sync()
    while d.pending_events():  # whatever happened before the start
        d.next_event()

    start = time.monotonic()
    program = os.environ.get("KESTRUNE_BENCH_PROGRAM") or os.path.join(build, "kestrune")
    proc = subprocess.Popen([program, *args], stderr=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL)
    events = []  # (seconds from start, (window, x, y, w, h), CPU ms of the program's UI thread)
    schedstat = "/proc/%d/task/%d/schedstat" % (proc.pid, proc.pid)

    def ui_thread_cpu_ms():
        # Time the UI thread has run so far: a figure a busy machine disturbs much less than the
        # wall clock (the paint is seen a little after it happened, so this errs high).
        try:
            with open(schedstat) as f:
                return int(f.read().split()[0]) / 1e6
        except (OSError, ValueError, IndexError):
            return -1.0

    deadline = start + seconds
    while time.monotonic() < deadline:
        if d.pending_events():
            e = d.next_event()
            if e.__class__.__name__ == "DamageNotify":
                a = e.area
                events.append((time.monotonic() - start, (e.drawable.id, a.x, a.y, a.width, a.height),
                               ui_thread_cpu_ms()))
            elif e.type == X.CreateNotify:
                watch(e.window)
                d.flush()
        else:
            time.sleep(0.001)
    proc.terminate()
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
    for dmg in watched.values():
        d.damage_destroy(dmg)
    d.sync()

    if os.environ.get("KESTRUNE_DAMAGE_LOG"):
        with open(os.environ["KESTRUNE_DAMAGE_LOG"], "w") as log:
            for t, r, cpu in events:
                log.write("%7.1f ms  window %#x  %d,%d %dx%d  UI thread CPU %.1f ms\n" % (t * 1000, *r, cpu))
    if not events:
        print("error: nothing was painted", file=sys.stderr)
        return 1
    # The animation: the rectangles painted again and again (at least three times) and still in
    # the last second. A rectangle painted once or twice late in a slow start is content, not
    # animation: on a busy machine the last pieces of the window can land in the last second.
    counts = {}
    for t, r, cpu in events:
        counts[r] = counts.get(r, 0) + 1
    animating = {r for t, r, cpu in events if t >= seconds - 1.0 and counts[r] >= ANIMATION_PAINTS}
    settled = [(t, cpu) for t, r, cpu in events if r not in animating or t < events[0][0] + 0.001]
    # Complete: the last paint that is not the animation; the watch must end quiet after it.
    complete, complete_cpu = settled[-1] if settled else (events[0][0], events[0][2])
    if seconds - complete < QUIET_GAP:
        print("warning: still painting at the end of the watch; watch longer", file=sys.stderr)
    print("mapped=%d complete=%d last=%d cpu=%d" % (events[0][0] * 1000, complete * 1000, events[-1][0] * 1000,
                                                    complete_cpu))
    return 0


if __name__ == "__main__":
    sys.exit(main())
