"""End-to-end harness: the real program on emulated devices, driven the way a person drives it.

Run a test through tests/e2e/run.sh (ctest does), which gives it an X server of its own (Xvfb), a
D-Bus session and the accessibility bus. Controls are found in the accessibility tree by their
accessible name (the visible text, or the tooltip of a control without one) and role, and pressed,
set or typed into; what reached the emulated devices is read back with `kestrunectl sim read`.

A test file looks like this:

    from kestrune_e2e import Program, check, run_test

    def test(p: Program):
        p.start()
        p.click("Lighting")                     # a button, tab or option by its name
        p.set_value("Brightness", 3)            # a slider or spin box
        check(p.sim_read("keyboard", "settings", 0, 8)[3] == 3, "brightness reached the keyboard")
        p.restart()                             # same folders, new process, fresh emulated devices
        check(p.value("Brightness") == 3, "brightness kept")

    run_test(test)

run_test prints "ok"/"FAIL" lines, keeps screenshots and the program's log in
BUILD/screenshots/<test name>/, and exits 0 (passed), 1 (failed) or 77 (skipped: a tool missing).
The program's folders (data, settings, runtime) are private to the test and kept across restart().
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

try:
    import pyatspi  # only under /usr/bin/python3
except ImportError:  # pragma: no cover - reported by run_test as a skip
    pyatspi = None


class CheckFailed(Exception):
    pass


_CHECKS = [0]


def check(condition, what):
    """One named check: prints "ok what" or raises CheckFailed."""
    if not condition:
        raise CheckFailed(what)
    _CHECKS[0] += 1
    print("ok   " + what, flush=True)


def wait_until(predicate, timeout=10.0, what="condition", interval=0.1):
    """Polls `predicate` until it returns a true value (which is returned); fails after `timeout` s."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except Exception as e:  # the tree changes under us while the program works
            last_error = e
        if time.monotonic() >= deadline:
            raise CheckFailed("timed out waiting for %s%s" % (what, " (%s)" % last_error if last_error else ""))
        time.sleep(interval)


def _role_name(acc):
    try:
        return acc.getRoleName()
    except Exception:
        return ""


def _states(acc):
    try:
        return acc.getState()
    except Exception:
        return None


def _showing(acc):
    s = _states(acc)
    return bool(s) and s.contains(pyatspi.STATE_SHOWING) and s.contains(pyatspi.STATE_VISIBLE)


def _name_matches(acc_name, name):
    if isinstance(name, re.Pattern):
        return bool(name.search(acc_name or ""))
    return acc_name == name


class Program:
    """The program under test, with its own folders; restart() keeps them."""

    def __init__(self, build=None, simulate="keyboard,mouse,mousepad,headset", args=(), env=None, name=None):
        self.build = os.path.abspath(build or os.environ.get("KESTRUNE_BUILD", "build"))
        self.simulate = simulate
        self.args = list(args)
        self.name = name or os.path.splitext(os.path.basename(sys.argv[0]))[0]
        self.shots = os.path.join(self.build, "screenshots", self.name)
        os.makedirs(self.shots, exist_ok=True)
        for f in os.listdir(self.shots):
            os.unlink(os.path.join(self.shots, f))
        self.work = tempfile.mkdtemp(prefix="kestrune-e2e-")
        os.chmod(self.work, 0o700)
        for d in ("run", "data", "config", "state", "cache"):
            os.makedirs(os.path.join(self.work, d), mode=0o700)
        self.env = dict(os.environ)
        self.env.update({
            "XDG_RUNTIME_DIR": os.path.join(self.work, "run"),
            "XDG_DATA_HOME": os.path.join(self.work, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.work, "config"),
            "XDG_STATE_HOME": os.path.join(self.work, "state"),
            "XDG_CACHE_HOME": os.path.join(self.work, "cache"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "LANG": "C.UTF-8",
        })
        for var in ("KESTRUNE_SIMULATE", "KESTRUNE_DEBUG", "WAYLAND_DISPLAY"):
            self.env.pop(var, None)
        if env:
            self.env.update(env)
        self.proc = None
        self.log_path = os.path.join(self.work, "program.log")
        self._log_offset = 0
        self._shot = 0

    # ---- folders
    @property
    def data_folder(self):
        """The user data folder of the program ($XDG_DATA_HOME/Kestrune)."""
        return os.path.join(self.env["XDG_DATA_HOME"], "Kestrune")

    @property
    def config_folder(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "Kestrune")

    # ---- the process
    def start(self, wait_for=None, timeout=20):
        """Starts the program (with --debug) and waits until its main window is in the tree; with
        `wait_for`, also until a control of that name is showing (e.g. a device entry)."""
        for attempt in range(3):
            try:
                return self._start(wait_for, timeout)
            except CheckFailed:
                # The test's X server refusing a connection is not the program's fault (it was an
                # X server resetting itself as its last client left; run.sh now starts it with
                # -noreset): try again; anything else fails the test at once.
                if attempt == 2 or "could not connect to display" not in self.log_text():
                    raise
                print("note: the X server refused the program's connection; starting again", flush=True)
                self.stop()
                time.sleep(1.0)

    def _start(self, wait_for, timeout):
        if self.proc and self.proc.poll() is None:
            raise RuntimeError("already running")
        cmd = [os.path.join(self.build, "kestrune"), "--debug"]
        if self.simulate:
            cmd += ["--simulate", self.simulate]
        cmd += self.args
        self._log = open(self.log_path, "ab")
        self._log_offset = os.path.getsize(self.log_path)
        self.proc = subprocess.Popen(cmd, env=self.env, stdout=self._log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        wait_until(lambda: self._alive() and self.app() is not None and self.main_window() is not None,
                   timeout, "the program's window in the accessibility tree")
        if wait_for:
            self.find(wait_for, timeout=timeout)
        return self

    def _alive(self):
        if self.proc is None or self.proc.poll() is not None:
            raise CheckFailed("the program ended by itself (exit status %s)" % (self.proc and self.proc.returncode))
        return True

    def stop(self, timeout=10):
        """Ends the program as a logout does (SIGTERM), then waits; kills it after `timeout` s."""
        if not self.proc:
            return None
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        code = self.proc.returncode
        self.proc = None
        self._log.close()
        return code

    def restart(self, wait_for=None, timeout=20):
        """Stops and starts again on the same folders (the emulated devices start from the factory)."""
        self.stop()
        time.sleep(0.3)
        return self.start(wait_for=wait_for, timeout=timeout)

    def close(self):
        self.stop()
        if os.path.exists(self.log_path):
            shutil.copy(self.log_path, os.path.join(self.shots, "program.log"))
        shutil.rmtree(self.work, ignore_errors=True)

    def log_text(self, since_start=True):
        """The program's --debug output (this run only by default), frames included."""
        with open(self.log_path, "rb") as f:
            if since_start:
                f.seek(self._log_offset)
            return f.read().decode("utf-8", "replace")

    def mark_log(self):
        """Returns a mark; log_since(mark) gives what the program printed after it."""
        return os.path.getsize(self.log_path)

    def log_since(self, mark):
        with open(self.log_path, "rb") as f:
            f.seek(mark)
            return f.read().decode("utf-8", "replace")

    # ---- the accessibility tree
    def app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is None:
                continue
            try:
                if a.get_process_id() == self.proc.pid:
                    return a
            except Exception:
                continue
        return None

    def windows(self):
        app = self.app()
        if app is None:
            return []
        return [app.getChildAtIndex(i) for i in range(app.childCount) if app.getChildAtIndex(i) is not None]

    def main_window(self):
        for w in self.windows():
            if w.name == "Kestrune" and _showing(w):
                return w
        return None

    def _walk(self, root, showing_only):
        stack = [root]
        while stack:
            acc = stack.pop()
            if acc is None:
                continue
            if showing_only and acc is not root and not _showing(acc):
                continue
            yield acc
            try:
                n = acc.childCount
            except Exception:
                continue
            for i in reversed(range(min(n, 5000))):
                try:
                    stack.append(acc.getChildAtIndex(i))
                except Exception:
                    pass

    def find_all(self, name=None, role=None, showing=True, within=None):
        """Every accessible (in every window of the program, or under `within`) whose name is
        `name` (a string, exact; or a compiled regular expression) and role name `role`
        ("push button", "check box", "radio button", "slider", "text", "combo box", "page tab",
        "label", "list item", "menu item", ...)."""
        roots = [within] if within is not None else self.windows()
        found = []
        for root in roots:
            for acc in self._walk(root, showing):
                if name is not None and not _name_matches(acc.name, name):
                    continue
                if role is not None and _role_name(acc) != role:
                    continue
                found.append(acc)
        return found

    def find(self, name, role=None, timeout=10, showing=True, within=None):
        """The first matching accessible; waits up to `timeout` s for it to appear."""
        if not isinstance(name, str) and not isinstance(name, re.Pattern):
            return name  # already an accessible
        return wait_until(lambda: (self.find_all(name, role, showing, within) or [None])[0], timeout,
                          "control %r%s" % (name, " (%s)" % role if role else ""))

    def exists(self, name, role=None, showing=True):
        return bool(self.find_all(name, role, showing))

    def dump_tree(self, showing=True):
        """The tree as indented text (role, name, states), for writing tests and for failures."""
        lines = []

        def rec(acc, depth):
            if acc is None or depth > 60:
                return
            if showing and depth > 0 and not _showing(acc):
                return
            try:
                lines.append("%s[%s] %r" % ("  " * depth, _role_name(acc), acc.name))
                for i in range(acc.childCount):
                    rec(acc.getChildAtIndex(i), depth + 1)
            except Exception:
                pass

        for w in self.windows():
            rec(w, 0)
        return "\n".join(lines)

    # ---- acting on controls
    def extents(self, acc):
        c = acc.queryComponent()
        e = c.getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def click(self, name, role=None, timeout=10, within=None, mouse=False, button=1):
        """Presses a control: its accessible action when it has one (press/click/toggle), else a
        real mouse click (xdotool) in its middle. `mouse=True` always clicks with the mouse."""
        acc = self.find(name, role, timeout, within=within)
        if not mouse and button == 1:
            try:
                action = acc.queryAction()
                names = [action.getName(i) for i in range(action.nActions)]
                for wanted in ("press", "Press", "click", "toggle", "Toggle", "SetFocus"):
                    if wanted in names and wanted != "SetFocus":
                        action.doAction(names.index(wanted))
                        self.settle()
                        return acc
            except NotImplementedError:
                pass
            except Exception:
                pass
        self.mouse_click(acc, button)
        return acc

    def mouse_click(self, acc, button=1, double=False):
        x, y, w, h = self.extents(acc)
        if w <= 0 or h <= 0:
            raise CheckFailed("%r has no size on screen" % acc.name)
        self.xdotool("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
        if double:
            self.xdotool("click", "--repeat", "2", "--delay", "80", str(button))
        else:
            self.xdotool("click", str(button))
        self.settle()

    def focus(self, name, role=None, timeout=10):
        acc = self.find(name, role, timeout)
        try:
            acc.queryComponent().grabFocus()
        except Exception:
            self.mouse_click(acc)
        self.settle()
        return acc

    def checked(self, name, role=None):
        s = _states(self.find(name, role))
        return bool(s) and s.contains(pyatspi.STATE_CHECKED)

    def enabled(self, name, role=None):
        s = _states(self.find(name, role))
        return bool(s) and s.contains(pyatspi.STATE_ENABLED)

    def value(self, name, role=None):
        return self.find(name, role).queryValue().currentValue

    def set_value(self, name, value, role=None):
        """Sets a slider's or spin box's value through its value interface (as assistive
        technology does); the program gets the same change signal as from a drag."""
        acc = self.find(name, role)
        acc.queryValue().currentValue = float(value)
        self.settle()
        return acc

    def text(self, name, role=None):
        acc = self.find(name, role)
        try:
            t = acc.queryText()
            return t.getText(0, t.characterCount)
        except NotImplementedError:
            return acc.name

    def set_text(self, name, text, role="text", commit=True):
        """Replaces an edit's text the way a user does: focus, select all, type, and (commit)
        Return, so edit-finished handlers run."""
        acc = self.focus(name, role)
        self.xdotool("key", "--clearmodifiers", "ctrl+a")
        self.xdotool("key", "--clearmodifiers", "BackSpace")
        if text:
            self.xdotool("type", "--delay", "20", "--clearmodifiers", text)
        if commit:
            self.xdotool("key", "--clearmodifiers", "Return")
        self.settle()
        return acc

    def select(self, name, item, role="combo box", timeout=10):
        """Chooses `item` (its text, or an index) in a combo box or list."""
        acc = self.find(name, role, timeout)
        if isinstance(item, int):
            index = item
        else:
            index = None
            for child in self._walk(acc, showing_only=False):
                if child is acc:
                    continue
                if _role_name(child) in ("list item", "menu item") and child.name == item:
                    index = child.getIndexInParent()
                    container = child.parent
                    break
            if index is None:
                raise CheckFailed("%r has no item %r" % (acc.name, item))
        container = acc
        for child in self._walk(acc, showing_only=False):
            if child is not acc and _role_name(child) in ("list", "menu"):
                container = child
                break
        try:
            container.querySelection().selectChild(index)
        except Exception:
            acc.querySelection().selectChild(index)
        self.settle()
        return acc

    def key(self, *keys):
        """Presses keys on the focused window (xdotool names: "Return", "ctrl+s", "Tab")."""
        for k in keys:
            self.xdotool("key", "--clearmodifiers", k)
        self.settle()

    def type(self, text):
        self.xdotool("type", "--delay", "20", "--clearmodifiers", text)
        self.settle()

    def xdotool(self, *args, check_ok=True):
        r = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=15)
        if check_ok and r.returncode != 0:
            raise CheckFailed("xdotool %s failed: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout

    def settle(self, seconds=0.15):
        """Lets the program handle what was just done."""
        time.sleep(seconds)

    def message_box(self, timeout=5):
        """The message box window if one is showing (its texts with texts()), else None."""
        try:
            return wait_until(lambda: next((w for w in self.windows() if w.name != "Kestrune" and _showing(w)), None),
                              timeout, "a message box")
        except CheckFailed:
            return None

    def texts(self, within):
        """Every label text under an accessible."""
        return [a.name for a in self._walk(within, True) if _role_name(a) == "label" and a.name]

    # ---- kestrunectl and the emulated devices
    def ctl(self, *args, timeout=30, input=None):
        """Runs kestrunectl with the program's folders; returns the CompletedProcess."""
        return subprocess.run([os.path.join(self.build, "kestrunectl"), *map(str, args)], env=self.env,
                              capture_output=True, text=True, timeout=timeout, input=input)

    def sim_read(self, device, area, offset=None, length=None):
        """Bytes of an emulated device's memory area in the running program. `device`: its id or
        name ("keyboard", "mouse", ...); `area`: info, settings, keymap, default-keymap, fnmap,
        default-fnmap, led-index, macro, custom-lighting, recoil, status, light-frame."""
        args = ["sim", "read", device, area]
        if offset is not None:
            args.append(offset)
            if length is not None:
                args.append(length)
        r = self.ctl(*args)
        if r.returncode != 0:
            raise CheckFailed("kestrunectl sim read failed: " + r.stderr.strip())
        out = bytearray()
        for line in r.stdout.splitlines():
            if ":" in line:
                out += bytes(int(b, 16) for b in line.split(":", 1)[1].split())
        return bytes(out)

    def sim_state(self, device):
        """{"profile": n, "software-lighting": 0/1, "transfer-open": 0/1, "light-frames": n, "frames": n}"""
        r = self.ctl("sim", "state", device)
        if r.returncode != 0:
            raise CheckFailed("kestrunectl sim state failed: " + r.stderr.strip())
        state = {}
        for line in r.stdout.splitlines():
            k, _, v = line.partition(" ")
            if v:
                state[k] = int(v)
        return state

    def frames(self, since_mark=None, command=None, replies=False):
        """Command frames the program sent (the "命令" blocks of --debug; with replies=True the
        "返回" blocks it received) as lists of 64 bytes, oldest first; `command` keeps one command."""
        text = self.log_since(since_mark) if since_mark is not None else self.log_text()
        head = "返回" if replies else "命令"
        frames = []
        lines = text.splitlines()
        for i, line in enumerate(lines):
            if line.strip() != head:
                continue
            data = []
            for follow in lines[i + 1:i + 3]:
                data += [int(h, 16) for h in re.findall(r"\b[0-9a-fA-F]{2}\b", follow)]
            if len(data) >= 8 and (command is None or data[3] == command):
                frames.append(data)
        return frames

    # ---- artefacts
    def screenshot(self, label):
        """Keeps a picture of the screen as BUILD/screenshots/<test>/NN-label.png."""
        self._shot += 1
        path = os.path.join(self.shots, "%02d-%s.png" % (self._shot, re.sub(r"[^A-Za-z0-9_.-]", "_", label)))
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True, timeout=20)
        return path


def run_test(test, **program_args):
    """Runs test(program) with a fresh Program; prints the outcome and exits with its status."""
    if pyatspi is None:
        print("e2e: skipped: python3-pyatspi is not installed (scripts/install-deps.sh installs it)")
        sys.exit(77)
    for tool in ("xdotool",):
        if not shutil.which(tool):
            print("e2e: skipped: %s is not installed" % tool)
            sys.exit(77)
    p = Program(**program_args)
    status = 0
    try:
        test(p)
        print("passed: %d checks" % _CHECKS[0])
    except CheckFailed as e:
        status = 1
        print("FAIL " + str(e))
    except Exception:
        status = 1
        print("FAIL the test raised:")
        traceback.print_exc(file=sys.stdout)
    if status:
        try:
            p.screenshot("failure")
            if p.proc and p.proc.poll() is None:
                with open(os.path.join(p.shots, "tree.txt"), "w") as f:
                    f.write(p.dump_tree())
        except Exception:
            pass
        try:
            tail = p.log_text(since_start=False).splitlines()[-30:]
            print("---- last lines of the program's output\n" + "\n".join(tail))
        except Exception:
            pass
    p.close()
    sys.exit(status)
