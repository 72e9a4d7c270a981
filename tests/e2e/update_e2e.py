#!/usr/bin/env python3
"""The update at start-up, end to end: the real program in a fresh program directory on a
virtual display, reading its notice page and package from a loopback HTTP server.

  refresh         a new catalogue version: the wait dialog comes first, its frame centred, with a
                  progress bar under its text while the package comes slowly; the catalogue file
                  and the recorded catalogue version are replaced, then the main window shows.
  program-update  a new program version: the information message comes first, its frame
                  centred, and once it is answered the program's download address goes to the
                  desktop opener.
  published       the refresh again, from the page and package that tomeferry-publish pack wrote,
                  served as plain files; the window then lists the new catalogue's books, read
                  over the accessibility bus as a screen reader reads them.
  built           the same from a book list: tomeferry-publish build writes the catalogue from a
                  TSV list, pack packs it; the window then lists the list's books.
  give-up-esc     a package that comes 16 bytes every 5 ms, above the floor rate: Esc in the wait
                  dialog gives the refresh up; the main window comes at once, the catalogue and
                  the recorded versions stay exactly as they were, no temporary file is left.
  give-up-close   the same with the close button of the dialog's frame.

Each run has a display of its own with a window manager (desktop.py); keys reach the windows
as a user's do.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from access_e2e import READ_TREE, READER_PYTHON
from desktop import (Desktop, Failure, check, end_program, fake_opener, make_program_dir, rerun_in_own_session,
                     wait_until)
from loopback_site import LoopbackSite

MAIN_TITLE = "Tomeferry V4.0"
SCREEN_SIZE = (1024, 768)
DIALOG_SIZE = (374, 61)
# Where the dialog's progress bar lies in its client area, and how slowly the package comes:
# about 3 s for the whole of it, so that the window manager has framed the dialog and the bar
# is seen on its way even on a busy machine.
PROGRESS_BAR = (112, 46, 200, 6)
SLOW_PACKAGE = (8192, 0.2)
# About 3 KiB/s and never silent: above the floor rate, so only the reader ends the wait.
DRIPPING_PACKAGE = (16, 0.005)
SEPARATOR = b"aaaaaxxxx"
INSTALLED_PROGRAM_VERSION = "4.0"
INSTALLED_CATALOGUE_VERSION = "15"
LEFTOVER_FILE = "db1.mdb.tf-new-Kq3x9Z"
KEPT_FILE = "db1.mdb.tf-new-keep"


def gbk(text):
    return text.encode("gbk")


# --- the notice page ----------------------------------------------------------------------


def notice_page(program_version, program_address, catalogue_version, package_address):
    # Free text, line breaks and GBK words around the four fields, as a real page has them.
    return (gbk("<html><head><title>Tomeferry 更新</title></head><body>\r\n<p>最新版本 qwer")
            + program_version + gbk("qwer</p>\r\n<p>下载 qwer") + program_address
            + gbk("qwer</p>\r\n<p>书库 qwer") + catalogue_version
            + gbk("qwer</p>\r\n<p>书库包 qwer") + package_address + gbk("qwer</p></body></html>\r\n"))


# --- the program directory ----------------------------------------------------------------


def recorded_value(program_dir, key):
    with open(os.path.join(program_dir, "ini.ini"), "rb") as ini:
        for line in ini.read().splitlines():
            name, sep, value = line.partition(b"=")
            if sep and name.strip() == gbk(key):
                return value.strip()
    return None


def read(path):
    with open(path, "rb") as f:
        return f.read()


# --- the display --------------------------------------------------------------------------


def screenshot(desk, directory, name):
    if directory:
        desk.screenshot(os.path.join(directory, name + ".png"))


def main_window_of(windows):
    return next((w for w in windows if w.name == MAIN_TITLE), None)


def close_main_window(desk, process, main_window):
    desk.press(main_window, "Escape")
    try:
        code = process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise Failure("Esc on the main window did not end the program")
    check(code == 0, "exit code %d after Esc, expected 0" % code)


# --- the cases ----------------------------------------------------------------------------


def case_refresh(args, desk, site, program_dir, process, opened_log):
    new_catalogue = args.new_catalogue
    # Seen on the screen before the main window: the wait dialog, and nothing else of ours.
    seen_before_main = []
    bar_drawn = []
    first_seen = {}

    def look_at_bar(dialog):
        # The bar's area holds the bar's frame and what is filled or moving: more than one colour.
        shot = os.path.join(tempfile.gettempdir(), "tomeferry-e2e-%d-dialog.png" % os.getpid())
        desk.screenshot(shot)
        x, y, width, height = PROGRESS_BAR
        colours = desk.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (
            width, height, dialog.client.x + x, dialog.client.y + y), "+repage",
            "-format", "%k", "info:"]).strip()
        if args.screenshots:
            shutil.copyfile(shot, os.path.join(args.screenshots, "refresh-dialog.png"))
        os.remove(shot)
        bar_drawn.append(colours.isdigit() and int(colours) > 1)

    def dialog_or_main():
        windows = desk.windows(process.pid)
        main_window = main_window_of(windows)
        if main_window:
            return main_window
        for w in windows:
            known = next((s for s in seen_before_main if s.wid == w.wid), None)
            if known is None:
                seen_before_main.append(w)
                first_seen[w.wid] = time.monotonic()
            elif w.framed:
                # The window manager frames a window a moment after it is mapped, and the
                # program may then move it: the last look counts.
                seen_before_main[seen_before_main.index(known)] = w
                if (w.size == DIALOG_SIZE and not bar_drawn
                        and time.monotonic() - first_seen[w.wid] > 0.7):
                    look_at_bar(w)
        return None

    main_window = desk.wait_for("main window", dialog_or_main, process, 60)
    dialogs = [w for w in seen_before_main if w.size == DIALOG_SIZE]
    check(dialogs, "no wait dialog (%dx%d) before the main window; seen: %s"
          % (*DIALOG_SIZE, seen_before_main))
    check(all(w.framed for w in dialogs), "the wait dialog was gone before it was seen framed: %s" % dialogs)
    check(all(frame_centred_on_screen(w) for w in dialogs),
          "the wait dialog's frame is not centred: %s" % dialogs)
    check(bar_drawn, "no progress bar drawn under the wait dialog's text while the package came")
    check(not any(w.size == DIALOG_SIZE for w in desk.windows(process.pid)),
          "the wait dialog is still on the screen beside the main window")
    time.sleep(0.5)
    screenshot(desk, args.screenshots, "main-window-after-refresh")
    if args.screenshots:
        # The window lists the new catalogue once the refresh is done; a click on the first
        # category lists it once more (for the eye only: the place is the layout's).
        desk.click(main_window, 23, 105)
        time.sleep(0.5)
        screenshot(desk, args.screenshots, "main-window-relisted")

    installed = read(os.path.join(program_dir, "data", "db1.mdb"))
    check(installed == new_catalogue, "data/db1.mdb is not the package's catalogue (%d bytes, "
          "expected %d)" % (len(installed), len(new_catalogue)))
    version = recorded_value(program_dir, "库版本")
    check(version == args.catalogue_version,
          "recorded catalogue version %r, expected %r" % (version, args.catalogue_version))
    check(recorded_value(program_dir, "版本") == gbk(INSTALLED_PROGRAM_VERSION),
          "the recorded program version changed")
    check_leftovers_and_requests(args, site, program_dir)
    check(not os.path.exists(opened_log), "something was opened: %s"
          % (read(opened_log) if os.path.exists(opened_log) else ""))
    if args.case in ("published", "built"):
        check_new_books_listed(args, desk, process)
    close_main_window(desk, process, main_window)


def check_leftovers_and_requests(args, site, program_dir):
    """Only the planted leftover stays in data/, and the program asked for exactly what a
    refresh asks for: the check's page, the worker's page, the package, the program check's page."""
    leftovers = sorted(set(os.listdir(os.path.join(program_dir, "data"))) - {"db1.mdb"})
    check(leftovers == [KEPT_FILE], "files left in data/: %s" % leftovers)
    requests = site.requests()
    check(requests == ["/notice.html", "/notice.html", args.package_path, "/notice.html"],
          "requests in this order expected: check, worker, package, program check; got %s"
          % requests)


def click_close_button(desk, window):
    """Clicks the close button at the right end of the window manager's title bar."""
    title = window.client.y - window.frame.y
    x = window.frame.x + window.frame.width - title // 2 - 1
    y = window.frame.y + title // 2
    desk.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
    desk.run(["xdotool", "click", "1"])


def case_give_up(args, desk, site, program_dir, process, opened_log):
    catalogue_before = read(os.path.join(program_dir, "data", "db1.mdb"))
    versions_before = read(os.path.join(program_dir, "ini.ini"))

    def framed_dialog():
        return next((w for w in desk.windows(process.pid) if w.size == DIALOG_SIZE and w.framed),
                    None)

    desk.wait_for("wait dialog", framed_dialog, process, 30)
    desk.wait_for("the package's download", lambda: args.package_path in site.requests(),
                  process, 20)
    time.sleep(1)  # the dialog settles where the program centres it
    dialog = framed_dialog()
    check(dialog, "the wait dialog went away by itself")
    if args.case == "give-up-esc":
        desk.press(dialog, "Escape")
    else:
        desk.run(["xdotool", "windowactivate", "--sync", dialog.wid])
        click_close_button(desk, dialog)
    # Whole, the package would take most of a minute: the window must come long before.
    main_window = desk.wait_for("main window", lambda: main_window_of(desk.windows(process.pid)),
                                process, 15)
    check(not any(w.size == DIALOG_SIZE for w in desk.windows(process.pid)),
          "the wait dialog is still on the screen beside the main window")
    screenshot(desk, args.screenshots, "main-window-after-giving-up")
    check(read(os.path.join(program_dir, "data", "db1.mdb")) == catalogue_before,
          "data/db1.mdb changed")
    check(read(os.path.join(program_dir, "ini.ini")) == versions_before, "ini.ini changed")
    check_leftovers_and_requests(args, site, program_dir)
    check(not os.path.exists(opened_log), "something was opened")
    close_main_window(desk, process, main_window)


# 玄幻 in catalogue-new.mdb: three books, the first one this.
NEW_FIRST_BOOK = ["1", "大主宰", "天蚕土豆", "6.01MB"]

# The list the built case writes its catalogue from: columns in an order of the publisher's own,
# one more column that is no catalogue's; four books in 玄幻, the first one this.
BOOK_LIST = ("下载地址\t书名\t作者\t类型\t大小\t备注\n"
             "http://dl.example.com/xm.zip\t星门\t老鹰吃小鸡\t玄幻\t7.10MB\t新\n"
             "http://dl.example.com/jl.zip\t剑来\t烽火戏诸侯\t仙侠\t9.80MB\t\n"
             "http://dl.example.com/sj.zip\t深空彼岸\t辰东\t玄幻\t8.00MB\t\n"
             "http://dl.example.com/dz.zip\t大奉打更人\t卖报小郎君\t玄幻\t6.60MB\t\n"
             "http://dl.example.com/ys.zip\t夜的命名术\t会说话的肘子\t都市\t5.20MB\t\n"
             "http://dl.example.com/gm.zip\t诡秘之主\t爱潜水的乌贼\t玄幻\t12.3MB\t\n")
BUILT_FIRST_BOOK = ["1", "星门", "老鹰吃小鸡", "7.10MB"]


def check_new_books_listed(args, desk, process):
    """The book list as a screen reader reads it over the accessibility bus."""
    import json
    listed = {}

    def new_books():
        done = subprocess.run([READER_PYTHON, "-c", READ_TREE, str(process.pid)],
                              capture_output=True, timeout=30, env=args.reader_env)
        try:
            tree = json.loads(done.stdout.decode("utf-8") or "{}")
        except ValueError:
            return None
        tables = [e for e in tree.get("分类书目", []) if e["role"] == "table"]
        if len(tables) != 1:
            return None
        listed.update(tables[0])
        return tables[0]["rows"] == args.first_rows and tables[0]["cells"][:1] == [args.first_book]

    try:
        desk.wait_for("the new catalogue's books in the book list", new_books, process, 30)
    except Failure:
        raise Failure("the book list does not show the new catalogue; it reads %r" % listed)


def frame_centred_on_screen(window):
    """The window's frame, decorations included, stands in the middle of the screen."""
    if not window.framed:
        return False
    screen = (SCREEN_SIZE[0] / 2, SCREEN_SIZE[1] / 2)
    frame = window.frame.centre()
    return abs(frame[0] - screen[0]) <= 1 and abs(frame[1] - screen[1]) <= 1


def case_program_update(args, desk, site, program_dir, process, opened_log):
    def message_or_main():
        windows = desk.windows(process.pid)
        others = [w for w in windows if w.name != MAIN_TITLE]
        if others:
            return ("message", others[0])
        main_window = main_window_of(windows)
        return ("main", main_window) if main_window else None

    kind, window = desk.wait_for("information message", message_or_main, process, 30)
    check(kind == "message", "the main window came before the information message")
    check(window.size != DIALOG_SIZE, "a wait dialog instead of the information message")

    def framed():
        now = desk.describe(window.wid)
        return now if now and now.framed else None

    def centred():
        now = framed()
        return now is not None and frame_centred_on_screen(now)

    desk.wait_for("frame around the information message", framed, process, 10)
    # The program centres the frame once it knows it: on a busy machine, a moment later.
    try:
        wait_until("the information message's frame centred", centred, process, 5)
    except Failure:
        raise Failure("the information message's frame is not centred: %s" % framed())
    screenshot(desk, args.screenshots, "information-message")
    check(not os.path.exists(opened_log), "the address was opened before the message was answered")
    desk.press(window, "Return")

    def opened():
        if os.path.exists(opened_log):
            return read(opened_log)
        return None

    log = desk.wait_for("call of the desktop opener", opened, process, 10)
    check(log == args.program_address + b"\n",
          "the opener got %r, expected %r" % (log, args.program_address))
    main_window = desk.wait_for("main window",
                                lambda: main_window_of(desk.windows(process.pid)), process, 10)
    check(read(os.path.join(program_dir, "data", "db1.mdb"))
          == read(os.path.join(args.data, "catalogue.mdb")), "the catalogue changed")
    check(recorded_value(program_dir, "库版本") == gbk(INSTALLED_CATALOGUE_VERSION),
          "the recorded catalogue version changed")
    leftovers = sorted(set(os.listdir(os.path.join(program_dir, "data"))) - {"db1.mdb"})
    check(leftovers == [KEPT_FILE], "a start without refresh left %s in data/, expected only %s"
          % (leftovers, KEPT_FILE))
    requests = site.requests()
    check(requests == ["/notice.html", "/notice.html"],
          "two fetches of the notice page expected, got %s" % requests)
    time.sleep(0.3)
    screenshot(desk, args.screenshots, "main-window-after-message")
    close_main_window(desk, process, main_window)


def built_catalogue(args, folder):
    """The catalogue tomeferry-publish build writes from BOOK_LIST."""
    books, catalogue = os.path.join(folder, "books.tsv"), os.path.join(folder, "built.mdb")
    with open(books, "w", encoding="utf-8") as f:
        f.write(BOOK_LIST)
    result = subprocess.run([args.publish, "build", books, "-o", catalogue], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=60)
    check(result.returncode == 0, "tomeferry-publish build failed:\n%s" % result.stdout.decode("utf-8", "replace"))
    args.new_catalogue = read(catalogue)
    args.first_book, args.first_rows = BUILT_FIRST_BOOK, 4
    return catalogue


def published_site(args, base, folder, catalogue):
    """The files tomeferry-publish pack writes for the catalogue, by the URL path they are
    served under."""
    args.catalogue_version = gbk("20261212-新")
    args.package_path = "/tf/cat.pkg"
    site = os.path.join(folder, "site")
    result = subprocess.run(
        [args.publish, "pack", catalogue,
         "--catalogue-version", "20261212-新", "--package-url", base + args.package_path,
         "--program-version", INSTALLED_PROGRAM_VERSION, "--program-url", base + "/download/",
         "-o", site], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    check(result.returncode == 0, "tomeferry-publish pack failed:\n%s" % result.stdout.decode("utf-8", "replace"))
    check(sorted(os.listdir(site)) == ["cat.pkg", "notice.html"], "pack wrote %s" % os.listdir(site))
    return {"/notice.html": read(os.path.join(site, "notice.html")),
            args.package_path: read(os.path.join(site, "cat.pkg"))}


def run_case(args, desk):
    base = "http://127.0.0.1:%d" % args.port
    args.catalogue_version = gbk("20240601-春")
    args.package_path = "/package.bin"
    args.program_address = (base + "/download/tomeferry-4.1.html?from=notice&v=4.1").encode()
    package = (b"TFPK\x00\x01 header " + SEPARATOR + read(os.path.join(args.data, "catalogue-new.mdb"))
               + SEPARATOR + b" tail, ignored\x00")
    files = None
    args.new_catalogue = read(os.path.join(args.data, "catalogue-new.mdb"))
    args.first_book, args.first_rows = NEW_FIRST_BOOK, 3
    if args.case in ("published", "built"):
        with tempfile.TemporaryDirectory(prefix="tomeferry-site-") as folder:
            try:
                catalogue = os.path.join(args.data, "catalogue-new.mdb")
                if args.case == "built":
                    catalogue = built_catalogue(args, folder)
                files = published_site(args, base, folder, catalogue)
            except Failure as failure:
                print("%s: FAILED: %s" % (args.case, failure))
                return 1
        case = case_refresh
    elif args.case in ("refresh", "give-up-esc", "give-up-close"):
        page = notice_page(gbk(INSTALLED_PROGRAM_VERSION), args.program_address,
                           args.catalogue_version, (base + "/package.bin").encode())
        case = case_refresh if args.case == "refresh" else case_give_up
    else:
        page = notice_page(b"4.1", args.program_address, gbk(INSTALLED_CATALOGUE_VERSION),
                           (base + "/package.bin").encode())
        case = case_program_update

    if files is None:
        files = {"/notice.html": page, "/package.bin": package}
    slow = DRIPPING_PACKAGE if args.case.startswith("give-up") else SLOW_PACKAGE
    with LoopbackSite(args.port, files, slow={args.package_path: slow}) as site, \
            tempfile.TemporaryDirectory(prefix="tomeferry-e2e-") as root:
        program = make_program_dir(root, args.program, args.skin, os.path.join(args.data, "catalogue.mdb"),
                                   ini=gbk("[配置]\r\n版本=%s\r\n库版本=%s\r\n"
                                           % (INSTALLED_PROGRAM_VERSION, INSTALLED_CATALOGUE_VERSION)))
        program_dir = os.path.dirname(program)
        # What a refresh killed earlier left behind goes at the next start, refresh or not;
        # a file that only looks alike stays.
        for name in (LEFTOVER_FILE, KEPT_FILE):
            with open(os.path.join(program_dir, "data", name), "wb") as f:
                f.write(b"\0" * 65536)
        opened_log = os.path.join(root, "opened.txt")  # what the stand-in xdg-open was given
        fake_bin = fake_opener(os.path.join(root, "fakebin"), opened_log)
        output = open(os.path.join(root, "program-output.txt"), "w+b")
        # The accessibility bus serves the window even without a screen reader.
        extra = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"} if args.case in ("published", "built") else {}
        args.reader_env = desk.environment(extra)
        process = subprocess.Popen([program], cwd=root, env=desk.environment(extra, path_prefix=fake_bin),
                                   stdout=output, stderr=subprocess.STDOUT)
        try:
            case(args, desk, site, program_dir, process, opened_log)
            print("%s: passed" % args.case)
            return 0
        except Failure as failure:
            print("%s: FAILED: %s" % (args.case, failure))
            screenshot(desk, args.screenshots, "failure")
            return 1
        finally:
            end_program(process, output)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--case", required=True, choices=["refresh", "program-update", "published", "built",
                                                          "give-up-esc", "give-up-close"])
    parser.add_argument("--publish", help="tomeferry-publish, for the published and built cases")
    parser.add_argument("--program", required=True, help="the program built with the loopback notice address")
    parser.add_argument("--skin", required=True, help="SkinH_EL.so")
    parser.add_argument("--data", required=True, help="folder with catalogue.mdb and catalogue-new.mdb")
    parser.add_argument("--port", type=int, required=True, help="port of the built-in notice address")
    parser.add_argument("--screenshots", help="folder for screenshots of what was on the display")
    args = parser.parse_args()
    if args.case in ("published", "built") and "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        # A session bus of its own, on which the accessibility bus starts when asked for.
        return rerun_in_own_session()
    with Desktop(SCREEN_SIZE) as desk:
        return run_case(args, desk)


if __name__ == "__main__":
    sys.exit(main())
