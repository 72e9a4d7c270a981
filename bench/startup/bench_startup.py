#!/usr/bin/env python3
"""Time from spawning the program to its main window being mapped, on a virtual display.

  page      a loopback notice page naming the installed versions: two fetches, no dialog,
            no message
  no server nothing listens at the notice address: both fetches are refused at once

Runs alternate between the two so that drift of the machine hits both alike. Prints the
medians and their ratio, the program's peak memory, and beside them mdb-sql listing 玄幻 from
the same catalogue in the same run. --catalogue may be given several times (a .xz file is
unpacked first); each is timed in turn. The program runs on a display of its own with a window
manager (tests/e2e/desktop.py), as on a user's desktop.
"""
import argparse
import http.server
import lzma
import os
import queue
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from desktop import Desktop  # noqa: E402

MAIN_TITLE = "Tomeferry V4.0"
PROGRAM_VERSION, CATALOGUE_VERSION = "4.0", "15"


def gbk(text):
    return text.encode("gbk")


def notice_page(port):
    return gbk("<html><body>版本 qwer%sqwer 下载 qwerhttp://127.0.0.1:%d/download.htmlqwer "
               "书库 qwer%sqwer 包 qwerhttp://127.0.0.1:%d/package.binqwer</body></html>"
               % (PROGRAM_VERSION, port, CATALOGUE_VERSION, port))


class NoticeServer:
    def __init__(self, port):
        page = notice_page(port)
        self.fetches = 0
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.fetches += 1
                self.send_response(200)
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def make_program_dir(root, args, catalogue):
    os.makedirs(os.path.join(root, "data"))
    program = os.path.join(root, "tomeferry")
    shutil.copyfile(args.program, program)
    os.chmod(program, 0o755)
    shutil.copyfile(args.skin, os.path.join(root, os.path.basename(args.skin)))
    target = os.path.join(root, "data", "db1.mdb")
    if catalogue.endswith(".xz"):
        with lzma.open(catalogue) as packed, open(target, "wb") as out:
            shutil.copyfileobj(packed, out, 1 << 20)
    else:
        shutil.copyfile(catalogue, target)
    with open(os.path.join(root, "ini.ini"), "wb") as ini:
        ini.write(gbk("[配置]\r\n版本=%s\r\n库版本=%s\r\n" % (PROGRAM_VERSION, CATALOGUE_VERSION)))
    return program


def wait_with_usage(process, seconds):
    """The process's peak memory in KiB once it has ended; killed after `seconds`."""
    timer = threading.Timer(seconds, process.kill)
    timer.start()
    try:
        _, _, usage = os.wait4(process.pid, 0)
    finally:
        timer.cancel()
    process.returncode = 0
    return usage.ru_maxrss


def mdb_sql_listing(catalogue, root):
    """Seconds and peak KiB of mdb-sql listing 玄幻 from `catalogue`."""
    statement = os.path.join(root, "statement.sql")
    with open(statement, "wb") as sql:
        sql.write(gbk("select * from 书库 where 类型='玄幻'\n"))
    env = dict(os.environ, MDBICONV="GBK")
    start = time.monotonic()
    process = subprocess.Popen(["mdb-sql", "-P", "-i", statement, catalogue], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = wait_with_usage(process, 120)
    return time.monotonic() - start, peak


class ClientListSpy:
    """The window manager's list of the windows it manages, read as it changes: openbox adds a
    window when the program asks for it to be mapped, and maps it at once. Waiting on this costs
    the machine nothing while the program starts, where polling with a command every few
    milliseconds would take a good part of a core from it."""

    def __init__(self, env):
        self.lines = queue.Queue()
        self.process = subprocess.Popen(
            ["stdbuf", "-oL", "xprop", "-root", "-spy", "_NET_CLIENT_LIST"], env=env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        self.known = self._windows(self.lines.get(timeout=30)[1])

    def _read(self):
        for line in self.process.stdout:
            self.lines.put((time.monotonic(), line))

    @staticmethod
    def _windows(line):
        return set(word.strip(",") for word in line.split("#", 1)[-1].split())

    def next_new_window(self, timeout):
        """(time it appeared, window id) of the next window added to the list."""
        deadline = time.monotonic() + timeout
        while True:
            at, line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            windows = self._windows(line)
            added, self.known = windows - self.known, windows
            if added:
                return at, sorted(added)[0]

    def close(self):
        self.process.kill()
        self.process.wait()


def one_start(desk, program, env, output):
    """Seconds from spawn to the mapped main window and the program's peak KiB; the window is
    closed with Esc."""
    output.seek(0)
    output.truncate()
    spy = ClientListSpy(env)
    start = time.monotonic()
    process = subprocess.Popen([program], env=env, stdout=output, stderr=subprocess.STDOUT)
    try:
        while True:
            try:
                at, _ = spy.next_new_window(timeout=60 - (time.monotonic() - start))
            except queue.Empty:
                raise RuntimeError("no main window within 60 s:\n%s" % read_output(output))
            # Checked once the time is taken: the new window is the program's main window,
            # shown (the manager maps it right after listing it).
            window = None
            for _ in range(100):
                window = desk.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                   str(process.pid), "--name", "^%s$" % MAIN_TITLE]).split()
                if window or process.poll() is not None:
                    break
                time.sleep(0.02)
            if window:
                elapsed = at - start
                break
            if process.poll() is not None:
                raise RuntimeError("the program ended with code %d before its window showed:\n%s"
                                   % (process.returncode, read_output(output)))
        desk.press(desk.describe(window[0]), "Escape")
        return elapsed, wait_with_usage(process, 10)
    finally:
        spy.close()
        if process.poll() is None:
            process.kill()
            process.wait()


def read_output(output):
    output.seek(0)
    return output.read().decode("utf-8", "replace")


def run_one(args, desk, catalogue):
    env = desk.environment()
    with tempfile.TemporaryDirectory(prefix="tomeferry-bench-") as root:
        program = make_program_dir(root, args, catalogue)
        db = os.path.join(root, "data", "db1.mdb")
        output = open(os.path.join(root, "output.txt"), "w+b")
        one_start(desk, program, env, output)  # warm the file cache and the fonts
        times = {"page": [], "no server": []}
        peaks = []
        sql_times, sql_peaks = [], []
        fetches = 0
        for _ in range(args.runs):
            server = NoticeServer(args.port)
            try:
                elapsed, peak = one_start(desk, program, env, output)
            finally:
                server.close()
            times["page"].append(elapsed)
            peaks.append(peak)
            fetches += server.fetches
            elapsed, peak = one_start(desk, program, env, output)
            times["no server"].append(elapsed)
            peaks.append(peak)
            elapsed, peak = mdb_sql_listing(db, root)
            sql_times.append(elapsed)
            sql_peaks.append(peak)

    print("%s (%.0f MB)" % (catalogue, os.path.getsize(catalogue) / 1e6))
    print("  load average before: %.2f %.2f %.2f" % args.load)
    print("  start-up to the mapped main window, %d runs each (seconds)" % args.runs)
    for name, values in times.items():
        print("    %-10s median %.3f   min %.3f   max %.3f" % (
            name, statistics.median(values), min(values), max(values)))
    sql = statistics.median(sql_times)
    print("    mdb-sql listing 玄幻: median %.3f; start with page / mdb-sql %.2f" % (
        sql, statistics.median(times["page"]) / sql))
    print("    ratio page / no server: %.2f" % (
        statistics.median(times["page"]) / statistics.median(times["no server"])))
    # A child's peak counts this script's own memory from before it started the program, so
    # only a peak above that says something (mdb-sql's own stays far below it).
    print("  peak memory of the program: median %.1f MB, max %.1f MB (this script: %.1f MB)" % (
        statistics.median(peaks) / 1024, max(peaks) / 1024,
        resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
    print("  notice page fetched %d times in %d runs" % (fetches, args.runs))
    sys.stdout.flush()


def run(args, desk):
    for catalogue in args.catalogue:
        args.load = os.getloadavg()
        run_one(args, desk, catalogue)
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--skin", required=True)
    parser.add_argument("--catalogue", required=True, action="append")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    with Desktop((1024, 768)) as desk:
        return run(args, desk)


if __name__ == "__main__":
    sys.exit(main())
