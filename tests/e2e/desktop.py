#!/usr/bin/env python3
"""A virtual desktop for end-to-end runs: a display of its own with a real window manager.

Every run gets its own Xvfb display (its number chosen by the server, so runs on one machine
never meet) and openbox on it. Keys go in through XTEST to the window that the window manager
made active, as a user's keys do: Qt drops synthetic events sent to a window without focus, and a
window that closes between a synthetic press and its release leaves the key held.

Use from Python (put this folder on sys.path):

    from desktop import Desktop, Failure, check
    with Desktop(size=(1024, 768)) as desk:
        process = subprocess.Popen([program], env=desk.environment())
        window = desk.wait_for("main window", lambda: desk.window_named(pid, "Title"), process, 30)
        desk.screenshot("/tmp/shots/main.png")
        desk.press(window, "Escape")

Use from a shell script, which then runs with DISPLAY set to the new display:

    python3 desktop.py [--size 1024x768] -- command [arguments...]

Desktop(size=(w, h), open_to_all_users=False)
    Context manager. On entry: starts Xvfb -displayfd (depth 24, -noreset, no TCP; with
    `open_to_all_users`, -ac, so that another user's programs may connect too), then
    `openbox --sm-disable` with a configuration and cache of its own, and waits until the window
    manager has announced itself on the root window. On exit: ends both and removes its files.
    Attributes: display (":N"), size ((w, h)).
Desktop.environment(extra=None, path_prefix=None)
    A copy of os.environ for a program on this display: DISPLAY set, QT_QPA_PLATFORM=xcb, proxy
    variables removed and no_proxy=127.0.0.1,localhost (tests talk only to loopback), the desktop
    variables that steer xdg-open removed; `path_prefix` goes in front of PATH; `extra` is merged.
Desktop.run(command, timeout=20)
    Runs a command on this display; returns its stdout as text ("" when it failed).
Desktop.windows(pid)
    The mapped top-level client windows of process `pid`, as Window objects.
Desktop.window_named(pid, title)
    The first of them whose title is exactly `title`, or None.
Desktop.describe(wid)
    The Window of an X window id (text), or None when it is gone.
Desktop.press(window, key)
    Activates `window` through the window manager, waits until it is active, then presses and
    releases `key` (an xdotool key name such as "Escape", "Return", "alt+F4") through XTEST.
Desktop.click(window, x, y, button=1)
    Moves the pointer to (x, y) in the window's client area and clicks through XTEST.
Desktop.screenshot(path)
    Saves the whole screen as a PNG file.
Desktop.wait_for(what, predicate, process=None, seconds=30)
    Polls `predicate` every 50 ms until it returns something true and returns that; raises
    Failure after `seconds`, or at once when `process` (a Popen) has ended meanwhile.

Window
    wid (text, for xdotool), name (title, text), client (Rect: the window's own area in screen
    coordinates), frame (Rect: the area with the window manager's decorations; equal to client
    while the window manager has not framed it yet), framed (bool).
Rect
    x, y, width, height; centre() gives the centre as (x, y) with halves kept.
Failure, check(condition, message)
    The exception of a failed end-to-end check, and the check that raises it.
wait_until(what, predicate, process=None, seconds=30)
    Desktop.wait_for without a desktop.
fake_opener(bin_dir, log)
    Makes `bin_dir` (to go in front of PATH) with an xdg-open that appends each address it is
    given to `log`, one a line, instead of opening it; returns `bin_dir`.
end_program(process, output)
    Kills `process` if it still runs, then prints what it wrote to `output` (a binary file
    object it wrote its standard output and error to), if anything.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
</openbox_config>
"""


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Rect:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    def centre(self):
        return (self.x + self.width / 2, self.y + self.height / 2)

    def __eq__(self, other):
        return (self.x, self.y, self.width, self.height) == (other.x, other.y, other.width,
                                                              other.height)

    def __repr__(self):
        return "%dx%d+%d+%d" % (self.width, self.height, self.x, self.y)


class Window:
    def __init__(self, wid, name, client, frame, framed):
        self.wid, self.name, self.client, self.frame, self.framed = wid, name, client, frame, framed

    @property
    def size(self):
        return (self.client.width, self.client.height)

    def __repr__(self):
        return "%s %r client %r frame %r" % (self.wid, self.name, self.client, self.frame)


class Desktop:
    def __init__(self, size=(1024, 768), open_to_all_users=False):
        self.size = tuple(size)
        self.open_to_all_users = open_to_all_users
        self.display = None
        self._server = None
        self._manager = None
        self._home = None

    # --- lifetime ---------------------------------------------------------------------

    def __enter__(self):
        self._home = tempfile.mkdtemp(prefix="tomeferry-desktop-")
        try:
            self._start_server()
            self._start_window_manager()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for process in (self._manager, self._server):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self._home:
            shutil.rmtree(self._home, ignore_errors=True)
        return False

    def _start_server(self):
        read_end, write_end = os.pipe()
        try:
            self._server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % self.size,
                 "-noreset", "-nolisten", "tcp"] + (["-ac"] if self.open_to_all_users else []),
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + 30
            # The server writes its display number once it accepts connections.
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                chunk = _read_with_timeout(read_end, deadline - time.monotonic())
                if not chunk:
                    break
                number += chunk
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        check(number.strip().isdigit(), "Xvfb did not start (code %s)" % self._server.poll())
        self.display = ":" + number.strip().decode()

    def _start_window_manager(self):
        config = os.path.join(self._home, "rc.xml")
        with open(config, "w") as out:
            out.write(OPENBOX_CONFIG)
        env = self.environment({"HOME": self._home,
                                "XDG_CONFIG_HOME": os.path.join(self._home, "config"),
                                "XDG_CACHE_HOME": os.path.join(self._home, "cache")})
        self._manager = subprocess.Popen(["openbox", "--sm-disable", "--config-file", config],
                                         env=env, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)

        def announced():
            # A window manager that follows the desktop conventions names its check window
            # on the root window once it manages the screen.
            out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"])
            return "window id #" in out

        self.wait_for("window manager", announced, self._manager, 30)

    # --- programs on the display ------------------------------------------------------

    def environment(self, extra=None, path_prefix=None):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["QT_QPA_PLATFORM"] = "xcb"
        for name in ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                     "ALL_PROXY", "BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                     "XAUTHORITY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        env["no_proxy"] = "127.0.0.1,localhost"
        if path_prefix:
            env["PATH"] = path_prefix + os.pathsep + env.get("PATH", "")
        env.update(extra or {})
        return env

    def run(self, command, timeout=20):
        try:
            done = subprocess.run(command, capture_output=True, timeout=timeout,
                                  env=self.environment())
        except subprocess.TimeoutExpired:
            return ""
        return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else ""

    # --- windows ----------------------------------------------------------------------

    def windows(self, pid):
        found = []
        for wid in self.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)]).split():
            window = self.describe(wid)
            if window:
                found.append(window)
        return found

    def window_named(self, pid, title):
        return next((w for w in self.windows(pid) if w.name == title), None)

    def describe(self, wid):
        info = self.run(["xwininfo", "-id", wid])
        fields = dict(re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)",
                                 info, re.MULTILINE))
        if len(fields) != 4:
            return None  # gone meanwhile
        client = Rect(int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                      int(fields["Width"]), int(fields["Height"]))
        name = self.run(["xdotool", "getwindowname", wid]).rstrip("\n")
        extents = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)",
                            self.run(["xprop", "-id", wid, "_NET_FRAME_EXTENTS"]))
        if extents:
            left, right, top, bottom = (int(v) for v in extents.groups())
            frame = Rect(client.x - left, client.y - top, client.width + left + right,
                         client.height + top + bottom)
        else:
            frame = Rect(client.x, client.y, client.width, client.height)
        return Window(wid, name, client, frame, extents is not None)

    # --- input and output -------------------------------------------------------------

    def press(self, window, key):
        self.run(["xdotool", "windowactivate", "--sync", window.wid])
        self.run(["xdotool", "key", key])

    def click(self, window, x, y, button=1):
        self.run(["xdotool", "windowactivate", "--sync", window.wid])
        self.run(["xdotool", "mousemove", "--sync", str(window.client.x + x),
                  str(window.client.y + y)])
        self.run(["xdotool", "click", str(button)])

    def screenshot(self, path):
        self.run(["import", "-window", "root", path], timeout=60)

    def wait_for(self, what, predicate, process=None, seconds=30):
        return wait_until(what, predicate, process, seconds)


def wait_until(what, predicate, process=None, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = predicate()
        if result:
            return result
        if process is not None:
            check(process.poll() is None, "the program ended (code %s) while waiting for %s"
                  % (process.returncode, what))
        time.sleep(0.05)
    raise Failure("no %s within %d s" % (what, seconds))


def rerun_in_own_session():
    """Runs this script again, as it was started, on a session bus of its own, with a runtime
    folder of its own: the accessibility bus that starts on that session keeps its socket there,
    where no other test's can take its place or remove it."""
    runtime = tempfile.mkdtemp(prefix="tomeferry-runtime-")
    try:
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        return subprocess.run(["dbus-run-session", "--", sys.executable] + sys.argv, env=env).returncode
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def make_program_dir(root, program, skin, catalogue, ini=None):
    """A program folder in `root` as an unpacked one: the program, the theme library beside it,
    `catalogue` as data/db1.mdb and, when given, `ini` (bytes) as its version file. Returns the
    program's path."""
    program_dir = os.path.join(root, "program")
    os.makedirs(os.path.join(program_dir, "data"))
    target = os.path.join(program_dir, "tomeferry")
    shutil.copyfile(program, target)
    os.chmod(target, 0o755)
    shutil.copyfile(skin, os.path.join(program_dir, os.path.basename(skin)))
    shutil.copyfile(catalogue, os.path.join(program_dir, "data", "db1.mdb"))
    if ini is not None:
        with open(os.path.join(program_dir, "ini.ini"), "wb") as f:
            f.write(ini)
    return target


def fake_opener(bin_dir, log):
    os.makedirs(bin_dir)
    script = os.path.join(bin_dir, "xdg-open")
    with open(script, "w") as out:
        out.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % log)
    os.chmod(script, 0o755)
    return bin_dir


def end_program(process, output):
    if process.poll() is None:
        process.kill()
        process.wait()
    output.seek(0)
    text = output.read().decode("utf-8", "replace").strip()
    if text:
        print("program output:\n" + text)


def _read_with_timeout(fd, seconds):
    import select
    ready, _, _ = select.select([fd], [], [], max(0.0, seconds))
    return os.read(fd, 64) if ready else b""


def main():
    parser = argparse.ArgumentParser(description="Runs a command on a desktop of its own.")
    parser.add_argument("--size", default="1024x768", help="screen size, WIDTHxHEIGHT")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    width, height = (int(v) for v in args.size.split("x"))
    with Desktop((width, height)) as desk:
        return subprocess.run(command, env=desk.environment()).returncode


if __name__ == "__main__":
    sys.exit(main())
