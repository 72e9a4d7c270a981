#!/usr/bin/env python3
"""What a blind reader hears: Orca, Debian's screen reader, runs beside the real program on a
display of its own with a window manager (desktop.py), on a session bus and accessibility bus of
its own. Orca speaks through speech-dispatcher, whose one output module (sd_generic) writes each
text it is given to a file instead of a sound card; the test reads that file.

  main     Start (the search field's name), Tab through the window, Down in the category list (the
           category and its count), Tab and Down in the book list (its first row), the menu key
           ("下载" active at once) and Enter (the address goes to the desktop opener), back to the
           search field, a search (its outcome).
  refresh  A start whose notice page names a new catalogue, sent slowly by a loopback server with
           or without its size: the refresh dialog's progress is heard with the megabytes.

Every step prints what Orca said, so a run by hand shows it all:

  dbus-run-session -- python3 tests/e2e/orca_e2e.py --case main --program build/bin/tomeferry \\
      --skin build/bin/SkinH_EL.so --data tests/data
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from desktop import (Desktop, Failure, check, end_program, fake_opener, make_program_dir, rerun_in_own_session,
                     wait_until)
from loopback_site import LoopbackSite

MAIN_TITLE = "Tomeferry V4.0"
ORCA = "/usr/bin/orca"
SEPARATOR = b"aaaaaxxxx"
FIRST_FANTASY_BOOK = ("冰与火之歌", b"http://dl.example.com/qihuan/bingyuhuo.zip")

# No sound card: libao's null driver (HOME/.libao) takes what little audio the module opens.
SPEECHD_CONF = """AddModule "capture" "sd_generic" "capture.conf"
DefaultModule capture
AudioOutputMethod "libao"
"""
# $DATA comes quoted by the module; each text goes on a line of its own.
CAPTURE_CONF = """GenericExecuteSynth "printf '%%s\\\\n' \\'$DATA\\' >> %s"
GenericLanguage "en" "english" "utf-8"
GenericLanguage "zh" "chinese" "utf-8"
AddVoice "en" "male1" "capture"
AddVoice "zh" "male1" "capture"
"""


def said(text):
    """Speech-dispatcher turns CJK punctuation into its ASCII form before the module gets it."""
    return text.replace("，", ",").replace("：", ":")


class Orca:
    """Orca with its own preferences, speech-dispatcher set up to write speech to `speech`."""

    def __init__(self, root, desk):
        self.root = root
        self.speech = os.path.join(root, "speech.txt")
        config = os.path.join(root, "config")
        modules = os.path.join(config, "speech-dispatcher", "modules")
        os.makedirs(modules)
        with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as out:
            out.write(SPEECHD_CONF)
        with open(os.path.join(modules, "capture.conf"), "w") as out:
            out.write(CAPTURE_CONF % self.speech)
        self.runtime = os.path.join(root, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        open(self.speech, "w").close()
        with open(os.path.join(root, ".libao"), "w") as out:
            out.write("default_driver=null\n")
        self.env = desk.environment({"HOME": root, "XDG_CONFIG_HOME": config,
                                     "XDG_RUNTIME_DIR": self.runtime, "XDG_DATA_HOME":
                                     os.path.join(root, "data"), "LANG": "C.UTF-8",
                                     "LANGUAGE": "", "LC_ALL": "C.UTF-8"})
        self.log = open(os.path.join(root, "orca-output.txt"), "w+b")
        self.process = subprocess.Popen(
            [ORCA, "-u", os.path.join(root, "orca-prefs"), "--debug-file",
             os.path.join(root, "orca-debug.txt")],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        self.read_up_to = 0

    def lines(self):
        with open(self.speech, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f]

    def mark(self):
        self.read_up_to = len(self.lines())

    def heard_since_mark(self):
        return self.lines()[self.read_up_to:]

    def wait_for(self, text, seconds=15):
        """Waits until Orca has said something containing `text` since the mark."""
        check(self.process.poll() is None, "Orca ended (code %s)" % self.process.returncode)
        try:
            return wait_until("Orca saying %r" % text,
                              lambda: any(said(text) in line for line in self.heard_since_mark()),
                              self.process, seconds)
        except Failure:
            raise Failure("Orca did not say %r; it said %r" % (said(text), self.heard_since_mark()))

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        # Orca started speech-dispatcher on our runtime folder; it ends with us.
        pid_file = os.path.join(self.runtime, "speech-dispatcher", "pid", "speech-dispatcher.pid")
        try:
            with open(pid_file) as f:
                os.kill(int(f.read().strip()), signal.SIGTERM)
        except (OSError, ValueError):
            pass


def step(orca, desk, what, keys, expected, seconds=15):
    """Presses `keys` (xdotool names) and waits for each of `expected` to be said."""
    orca.mark()
    for name in keys:
        desk.run(["xdotool", "key", name])
        time.sleep(0.15)
    for text in expected:
        orca.wait_for(text, seconds)
    time.sleep(0.25)  # what follows the awaited words
    print("%-28s %s" % (what, " | ".join(orca.heard_since_mark())), flush=True)


def start_program(desk, root, program, opened_log):
    fake_bin = fake_opener(os.path.join(root, "fakebin"), opened_log)
    output = open(os.path.join(root, "program-output.txt"), "w+b")
    # The program finds the accessibility bus as a desktop's program does: Orca says it runs.
    process = subprocess.Popen([program], cwd=root, env=desk.environment(path_prefix=fake_bin),
                               stdout=output, stderr=subprocess.STDOUT)
    return process, output


def case_main(args, desk, orca, root):
    program = make_program_dir(root, args.program, args.skin, os.path.join(args.data, "catalogue.mdb"))
    opened_log = os.path.join(root, "opened.txt")
    orca.mark()
    process, output = start_program(desk, root, program, opened_log)
    try:
        window = desk.wait_for("main window", lambda: desk.window_named(process.pid, MAIN_TITLE),
                               process, 30)
        desk.run(["xdotool", "windowactivate", "--sync", window.wid])
        orca.wait_for("书名或作者 text", 30)
        orca.wait_for("输入完整的书名或作者名")
        print("%-28s %s" % ("start", " | ".join(orca.heard_since_mark())), flush=True)
        step(orca, desk, "Tab", ["Tab"], ["搜小说 push button"])
        step(orca, desk, "Tab", ["Tab"], ["搜作者 push button"])
        step(orca, desk, "Tab", ["Tab"], ["书库 page tab list"])
        step(orca, desk, "Tab", ["Tab"], ["小说分类", "table with 16 rows"])
        step(orca, desk, "Down in 小说分类", ["Down"], ["奇幻", "notification 奇幻，1 本"])
        step(orca, desk, "Tab", ["Tab"], ["分类书目", "table with 1 row"])
        step(orca, desk, "Down in 分类书目", ["Down"], [FIRST_FANTASY_BOOK[0]])
        step(orca, desk, "Menu", ["Menu"], ["下载"])
        orca.mark()
        desk.run(["xdotool", "key", "Return"])
        opened = wait_until("call of the desktop opener",
                            lambda: os.path.exists(opened_log) and open(opened_log, "rb").read(),
                            process, 10)
        check(opened == FIRST_FANTASY_BOOK[1] + b"\n", "the opener got %r" % opened)
        step(orca, desk, "Shift+Tab x5", ["shift+Tab"] * 5, ["书名或作者 text"])
        orca.mark()
        desk.run(["xdotool", "type", "--delay", "80", "dpcq"])
        step(orca, desk, "dpcq, Tab", ["Tab"], ["搜小说 push button"])
        step(orca, desk, "Space on 搜小说", ["space"],
             ["notification 搜索列表，按拼音“dpcq”找到 1 本"])
        step(orca, desk, "Tab x3, Down in 搜索结果", ["Tab", "Tab", "Tab", "Down"], ["斗破苍穹"])
    finally:
        end_program(process, output)


PROGRESS = re.compile(r"notification 已下载 (?:(\d+)%,)?(\d+\.\d) MB")


def progress_heard(orca):
    """The progress announcements said since the mark: (line, percent or None, megabytes)."""
    found = []
    for line in orca.heard_since_mark():
        match = PROGRESS.search(line)
        if match:
            found.append((line, int(match.group(1)) if match.group(1) else None, float(match.group(2))))
    return found


def notice_page(port, package_path):
    return ("<html><body>qwer4.0qwer qwerhttp://127.0.0.1:%d/download/qwer "
            "qwer20240601qwer qwerhttp://127.0.0.1:%d%sqwer</body></html>\r\n"
            % (port, port, package_path)).encode()


def case_refresh(args, desk, orca, root):
    with open(os.path.join(args.data, "catalogue-new.mdb"), "rb") as f:
        catalogue = f.read()
    package = b"header " + SEPARATOR + catalogue + SEPARATOR
    for sized in (True, False):
        folder = os.path.join(root, "sized" if sized else "unsized")
        os.makedirs(folder)
        program = make_program_dir(folder, args.refresh_program, args.skin,
                                   os.path.join(args.data, "catalogue.mdb"),
                                   ini="[配置]\r\n版本=4.0\r\n库版本=15\r\n".encode("gbk"))
        # About 6 s for the package (23 s without its size, past twice the 10 s between
        # two announcements): the progress is heard on the way.
        files = {"/notice.html": notice_page(args.port, "/package.bin"), "/package.bin": package}
        with LoopbackSite(args.port, files, slow={"/package.bin": (2048, 0.1) if sized else (1024, 0.2)},
                          unsized=set() if sized else {"/package.bin"}):
            orca.mark()
            process, output = start_program(desk, folder, program, os.path.join(folder, "opened.txt"))
            try:
                what = "refresh, size %s" % ("known" if sized else "not known")
                # At its start, then at each tenth of the package (size known) or every 10 s.
                try:
                    wait_until("two announcements of the progress", lambda: len(progress_heard(orca)) >= 2,
                               process, 40)
                except Failure as failure:
                    raise Failure("%s (%s); Orca said %r" % (failure, what, orca.heard_since_mark()))
                heard = progress_heard(orca)
                check(all(a[1] < b[1] for a, b in zip(heard, heard[1:])) if sized
                      else all(a[2] <= b[2] for a, b in zip(heard, heard[1:])),
                      "the progress went backwards: %r" % heard)
                desk.wait_for("main window", lambda: desk.window_named(process.pid, MAIN_TITLE),
                              process, 60)
                orca.wait_for("书名或作者 text", 30)
                print("%-28s %s" % (what, " | ".join(orca.heard_since_mark())), flush=True)
            finally:
                end_program(process, output)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--case", choices=["main", "refresh"], required=True)
    parser.add_argument("--program", help="the program without a notice page (main)")
    parser.add_argument("--refresh-program", help="the program reading its notice page from --port")
    parser.add_argument("--skin", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--port", type=int, default=45874)
    parser.add_argument("--screenshots", help="folder for a screenshot when a step fails")
    args = parser.parse_args()
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        # A session bus of its own, on which the accessibility bus starts when Orca asks for it.
        return rerun_in_own_session()

    with Desktop((1024, 768)) as desk, tempfile.TemporaryDirectory(prefix="tomeferry-orca-") as root:
        orca = None
        try:
            orca = Orca(os.path.join(root, "orca"), desk)
            orca.wait_for("Screen reader on", 60)
            {"main": case_main, "refresh": case_refresh}[args.case](args, desk, orca, root)
            print("%s: passed" % args.case)
            return 0
        except Failure as failure:
            print("%s: FAILED: %s" % (args.case, failure))
            if args.screenshots:
                desk.screenshot(os.path.join(args.screenshots, "orca-failure.png"))
            if orca:
                orca.log.seek(0)
                print("Orca's output:\n" + orca.log.read().decode("utf-8", "replace")[-3000:])
            return 1
        finally:
            if orca:
                orca.close()
            # Orca's own account of the events it got and what it made of them.
            debug = os.path.join(root, "orca", "orca-debug.txt")
            if os.environ.get("TOMEFERRY_KEEP_ORCA_LOG") and os.path.exists(debug):
                shutil.copyfile(debug, os.environ["TOMEFERRY_KEEP_ORCA_LOG"])


if __name__ == "__main__":
    sys.exit(main())
