#!/usr/bin/env python3
"""The main window as a reader without a mouse, or with a screen reader, meets it: the real
program on a display of its own with a window manager (desktop.py).

  keyboard       Tab to the book list, Down twice to the second book, the menu key opens "菜单" at that
                 row (not at the pointer), Down and Enter choose "下载": the book's address goes
                 to the desktop opener. Shift+F10 opens the menu too; Esc closes the program.
  screen-reader  Over the accessibility bus (AT-SPI, as Orca reads it): the search field, the
                 search icon and the three lists are named in Chinese; the lists are tables whose
                 column headers and cells read as they are shown. A search that finds no exact title
                 says what it listed on the status bar's second panel: the panel's name changes, and
                 the bus tells a listener so.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

from desktop import Desktop, Failure, check, end_program, fake_opener, make_program_dir, rerun_in_own_session

MAIN_TITLE = "Tomeferry V4.0"
# pyatspi comes with Debian's own Python (python3-pyatspi), whichever Python runs this script.
READER_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
SECOND_BOOK_ADDRESS = b"http://dl.example.com/xuanhuan/xcb.zip"  # 星辰变, 我吃西红柿


def key(desk, name):
    """A key to whatever window has the focus now, a pop-up menu included."""
    desk.run(["xdotool", "key", name])
    time.sleep(0.15)


def popup_of(desk, process, main_window):
    return next((w for w in desk.windows(process.pid) if w.wid != main_window.wid), None)


def case_keyboard(args, desk, process, main_window, opened_log):
    desk.run(["xdotool", "windowactivate", "--sync", main_window.wid])
    desk.run(["xdotool", "mousemove", "--sync", "1000", "740"])  # far from the book list
    time.sleep(0.3)
    # The search field has the focus first; then come 搜小说, 搜作者, the tabs, the category
    # list and the book list.
    for _ in range(5):
        key(desk, "Tab")
    # The first Down selects the first book, the second the next one.
    key(desk, "Down")
    key(desk, "Down")
    key(desk, "Menu")
    popup = desk.wait_for("菜单 from the menu key", lambda: popup_of(desk, process, main_window),
                          process, 10)
    if args.screenshots:
        desk.screenshot(os.path.join(args.screenshots, "menu-from-keyboard.png"))
    # The book list lies at 109..633, 74..416 of the client area; the second row near its top.
    list_left, list_top = main_window.client.x + 109, main_window.client.y + 74
    check(list_left <= popup.client.x <= list_left + 40
          and list_top <= popup.client.y <= list_top + 80,
          "菜单 at %d,%d, not at the second row of the book list (%d,%d)"
          % (popup.client.x, popup.client.y, list_left, list_top))
    key(desk, "Down")
    key(desk, "Return")
    opened = desk.wait_for("call of the desktop opener",
                           lambda: os.path.exists(opened_log) and open(opened_log, "rb").read(),
                           process, 10)
    check(opened == SECOND_BOOK_ADDRESS + b"\n", "the opener got %r" % opened)

    # Shift+F10 opens it as well; Esc closes the menu, and then the program.
    desk.wait_for("菜单 gone", lambda: popup_of(desk, process, main_window) is None, process, 10)
    key(desk, "shift+F10")
    desk.wait_for("菜单 from Shift+F10", lambda: popup_of(desk, process, main_window), process, 10)
    key(desk, "Escape")
    desk.wait_for("菜单 gone", lambda: popup_of(desk, process, main_window) is None, process, 10)
    check(process.poll() is None, "Esc in the menu closed the program")
    key(desk, "Escape")
    try:
        code = process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise Failure("Esc on the main window did not end the program")
    check(code == 0, "exit code %d after Esc" % code)


READ_TREE = r'''
import json, sys, pyatspi
pid = int(sys.argv[1])
app = next((a for a in pyatspi.Registry.getDesktop(0) if a and a.get_process_id() == pid), None)
found = {}
def walk(node, depth):
    if node is None or depth > 30:
        return
    attrs = dict(a.split(":", 1) for a in node.getAttributes() if ":" in a)
    role = node.getRoleName()
    if node.name or role == "table":
        entry = {"role": role, "name": node.name, "description": node.description}
        if role == "table":
            table = node.queryTable()
            entry["rows"] = table.nRows
            # The table interface finds headers through the first row; an empty list has none,
            # but its header cells are there among its children all the same.
            entry["headers"] = [table.getColumnHeader(c).name if table.getColumnHeader(c) else None
                                for c in range(table.nColumns)] if table.nRows else \
                [child.name for child in node if child and child.getRoleName() == "table column header"]
            entry["cells"] = [[table.getAccessibleAt(r, c).name for c in range(table.nColumns)]
                              for r in range(min(table.nRows, 3))]
        found.setdefault(node.name or "(table)", []).append(entry)
    if role != "table":  # cells are read above
        for child in node:
            walk(child, depth + 1)
if app is not None:
    walk(app, 0)
print(json.dumps(found, ensure_ascii=False))
'''


# Waits for the program's status panel ("搜索说明") to change its name, as a screen reader hears
# it: prints the new name, or nothing after the timeout.
LISTEN_STATUS = r'''
import sys, pyatspi
from gi.repository import GLib
pid = int(sys.argv[1])
loop = GLib.MainLoop()
def heard(event):
    try:
        source = event.source
        if source.get_process_id() == pid and source.description == "搜索说明" and source.name:
            print(source.name, flush=True)
            loop.quit()
    except Exception:
        pass
pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-name")
print("listening", flush=True)
GLib.timeout_add_seconds(int(sys.argv[2]), loop.quit)
loop.run()
'''


def case_screen_reader(args, desk, process, main_window, opened_log):
    import json

    def read_tree():
        done = subprocess.run([READER_PYTHON, "-c", READ_TREE, str(process.pid)],
                              capture_output=True, timeout=30, env=args.reader_env)
        try:
            tree = json.loads(done.stdout.decode("utf-8") or "{}")
        except ValueError:
            return None
        return tree if "分类书目" in tree else None

    tree = desk.wait_for("the window on the accessibility bus", read_tree, process, 30)

    def one(name, role):
        entries = [e for e in tree.get(name, []) if e["role"] == role]
        check(len(entries) == 1, "no single %s named %r on the bus; found %r" % (role, name, tree.get(name)))
        return entries[0]

    one("书名或作者", "text")
    one("搜索", "image")
    books = ["ID", "书名", "作者", "压缩包大小"]
    for name, headers in (("小说分类", ["分类"]), ("分类书目", books), ("搜索结果", books)):
        table = one(name, "table")
        check(table["description"], "the list %r has no description" % name)
        check(table["headers"] == headers, "%r reads its headers as %r" % (name, table["headers"]))
    categories = one("小说分类", "table")
    check(categories["rows"] == 16 and categories["cells"][:2] == [["玄幻"], ["奇幻"]],
          "the category list reads %r rows: %r" % (categories["rows"], categories["cells"]))
    listed = one("分类书目", "table")
    check(listed["rows"] == 7 and listed["cells"][1] == ["2", "星辰变", "我吃西红柿", "3.80MB"],
          "the book list reads %r rows: %r" % (listed["rows"], listed["cells"]))

    # "dpcq" is no title: 搜小说 lists 斗破苍穹 by its pinyin initials and the status panel says so.
    listener = subprocess.Popen([READER_PYTHON, "-c", LISTEN_STATUS, str(process.pid), "20"],
                                stdout=subprocess.PIPE, env=args.reader_env)
    check(listener.stdout.readline().strip() == b"listening", "the listener did not start")
    desk.run(["xdotool", "windowactivate", "--sync", main_window.wid])
    time.sleep(0.3)
    desk.run(["xdotool", "type", "--delay", "50", "dpcq"])  # the search field has the focus first
    key(desk, "Tab")
    key(desk, "space")
    try:
        heard = listener.communicate(timeout=30)[0].decode("utf-8").strip()
    except subprocess.TimeoutExpired:
        listener.kill()
        heard = listener.communicate()[0].decode("utf-8").strip()
    status = "按拼音“dpcq”找到 1 本"
    check(heard == status, "the bus told of the status panel's name %r" % heard)
    tree = desk.wait_for("the search results on the bus",
                         lambda: (lambda t: t if t and status in t else None)(read_tree()), process, 30)
    panel = one(status, "label")
    check(panel["description"] == "搜索说明", "the status panel reads its description as %r" % panel["description"])
    results = one("搜索结果", "table")
    check(results["rows"] == 1 and results["cells"][0] == ["1", "斗破苍穹", "天蚕土豆", "5.12MB"],
          "the search list reads %r rows: %r" % (results["rows"], results["cells"]))
    process.terminate()
    process.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--case", choices=["keyboard", "screen-reader"], required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--skin", required=True)
    parser.add_argument("--catalogue", required=True)
    parser.add_argument("--screenshots", help="folder for screenshots of what was on the display")
    args = parser.parse_args()
    if args.case == "screen-reader" and "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        # A session bus of its own, on which the accessibility bus starts when asked for.
        return rerun_in_own_session()

    with Desktop((1024, 768)) as desk, tempfile.TemporaryDirectory(prefix="tomeferry-e2e-") as root:
        program = make_program_dir(root, args.program, args.skin, args.catalogue)
        opened_log = os.path.join(root, "opened.txt")  # what the stand-in xdg-open was given
        fake_bin = fake_opener(os.path.join(root, "fakebin"), opened_log)
        extra = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}  # served even without a screen reader
        args.reader_env = desk.environment(extra)
        output = open(os.path.join(root, "program-output.txt"), "w+b")
        process = subprocess.Popen([program], cwd=root,
                                   env=desk.environment(extra, path_prefix=fake_bin),
                                   stdout=output, stderr=subprocess.STDOUT)
        try:
            main_window = desk.wait_for("main window",
                                        lambda: desk.window_named(process.pid, MAIN_TITLE), process, 30)
            time.sleep(0.5)
            {"keyboard": case_keyboard, "screen-reader": case_screen_reader}[args.case](
                args, desk, process, main_window, opened_log)
            print("%s: passed" % args.case)
            return 0
        except Failure as failure:
            print("%s: FAILED: %s" % (args.case, failure))
            if args.screenshots:
                desk.screenshot(os.path.join(args.screenshots, "failure.png"))
            return 1
        finally:
            end_program(process, output)


if __name__ == "__main__":
    sys.exit(main())
