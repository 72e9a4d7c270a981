#!/usr/bin/env python3
"""The installed program, end to end: `cmake --install` into a temporary DESTDIR, then the
installed bin/tomeferry started by an unprivileged user with a fresh home, under Xvfb with a
window manager.

  1. No notice page: the window lists 玄幻 from the installed sample catalogue, which is now
     copied into the user's folder ~/.local/share/tomeferry.
  2. A notice page with a new catalogue: the refresh replaces the user's copy; the window
     lists 玄幻 from the new catalogue.
  3. As root (when the test runs as root): root's own start, as `sudo tomeferry` makes it,
     refreshes root's own copy in its data folder, although root could write the installation.
  Throughout, nothing under the installation changes (a digest of the whole tree).

The installed program is the one built with the loopback notice address (tomeferry_e2e),
put in place of the shipped program after the install, so the shipped package stays free of
test addresses. As root the user is "nobody"; as anyone else it is that user, and the
installed tree is made read-only.

The window is read over the accessibility bus (AT-SPI) in a D-Bus session of the user's own.
"""
import argparse
import hashlib
import json
import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile

from desktop import Desktop, Failure, check, end_program, fake_opener, wait_until
from loopback_site import LoopbackSite

MAIN_TITLE = "Tomeferry V4.0"  # the window's fixed caption, not the program's version
SEPARATOR = b"aaaaaxxxx"
CATEGORY = "玄幻"
NEW_CATALOGUE_VERSION = "20261212"
SYSTEM_PATH = "/usr/bin:/bin"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def gbk(text):
    return text.encode("gbk")


def titles_of(tsv, category):
    """Titles of one category, in storage order, from a fixture's UTF-8 table."""
    with open(tsv, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    title, kind = header.index("书名"), header.index("类型")
    return [row[title] for row in rows if row[kind] == category]


# --- the user's side: runs as the unprivileged user, inside its own D-Bus session ----------


def xdotool(*args):
    done = subprocess.run(["xdotool", *args], capture_output=True, timeout=10)
    return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else ""


def book_titles(pid):
    """The titles in the main window's book list, read over AT-SPI; None before it is there."""
    import pyatspi

    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        tables = []

        def walk(node, depth):
            if node is None or depth > 12:
                return
            if node.getRoleName() in ("table", "tree"):
                tables.append(node)
                return
            for k in range(node.childCount):
                walk(node.getChildAtIndex(k), depth + 1)

        walk(app, 0)
        for table in tables:
            cells = [table.getChildAtIndex(k) for k in range(table.childCount)]
            headers = [c.name for c in cells if c.getRoleName() == "table column header"]
            if "书名" not in headers:
                continue
            values = [c.name for c in cells if c.getRoleName() == "table cell"]
            width = len(headers)
            column = headers.index("书名")
            return [values[r + column] for r in range(0, len(values), width)]
    return None


def observe(args):
    """Starts the installed program, checks its window and closes it with Esc."""
    expected = json.loads(args.expect)
    env = {
        "HOME": os.environ["HOME"],
        "PATH": args.fake_bin + ":" + SYSTEM_PATH,
        "DISPLAY": os.environ["DISPLAY"],
        "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "no_proxy": "127.0.0.1,localhost",
        "LANG": "C.UTF-8",
    }
    output = open(os.path.join(os.environ["HOME"], "program-output.txt"), "w+b")
    process = subprocess.Popen([args.program], cwd=os.environ["HOME"], env=env,
                               stdout=output, stderr=subprocess.STDOUT)
    try:
        def main_window():
            for wid in xdotool("search", "--onlyvisible", "--pid", str(process.pid)).split():
                if xdotool("getwindowname", wid).rstrip("\n") == MAIN_TITLE:
                    return wid
            return None

        wid = wait_until("main window", main_window, process, 60)
        last = []

        def listed():
            last[:] = [book_titles(process.pid)]
            return last[0] == expected["titles"]

        try:
            wait_until("book list %s" % expected["titles"], listed, process, 20)
        except Failure as failure:
            raise Failure("%s; the list shows %s" % (failure, last[0] if last else None))
        wm_class = subprocess.run(["xprop", "-id", wid, "WM_CLASS"], capture_output=True,
                                  text=True, timeout=10).stdout
        classes = [part.strip().strip('"') for part in wm_class.split("=", 1)[-1].split(",")]
        check(len(classes) == 2 and classes[1] == expected["wm_class"],
              "WM_CLASS %r, the desktop entry expects the class %r"
              % (wm_class.strip(), expected["wm_class"]))
        if args.screenshot:
            subprocess.run(["import", "-window", "root", args.screenshot], timeout=20)
        xdotool("windowactivate", "--sync", wid)
        xdotool("key", "Escape")
        try:
            code = process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("Esc on the main window did not end the program")
        check(code == 0, "exit code %d after Esc, expected 0" % code)
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        end_program(process, output)


# --- the installer's side --------------------------------------------------------------------


def tree_digest(root):
    """Every name under `root` with its type, mode, owner and content (or link target)."""
    entries = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(dirs + files):
            path = os.path.join(folder, name)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                content = os.readlink(path).encode()
            elif stat.S_ISREG(st.st_mode):
                content = hashlib.sha256(read(path)).hexdigest().encode()
            else:
                content = b""
            entries.append((os.path.relpath(path, root), st.st_mode, st.st_uid, content))
    return entries


def notice_page(program_version, catalogue_version, package_address):
    return (gbk("<p>版本 qwer") + program_version + gbk("qwer 下载 qwer")
            + b"http://127.0.0.1/download/" + gbk("qwer</p><p>书库 qwer") + catalogue_version
            + gbk("qwer 书库包 qwer") + package_address + gbk("qwer</p>\r\n"))


def recorded(ini, key):
    for line in read(ini).splitlines():
        name, sep, value = line.partition(b"=")
        if sep and name.strip() == gbk(key):
            return value.strip()
    return None


class Installation:
    def __init__(self, args, root):
        self.args = args
        self.root = root
        self.as_root = os.geteuid() == 0
        user = pwd.getpwnam("nobody") if self.as_root else pwd.getpwuid(os.geteuid())
        self.uid, self.gid = user.pw_uid, user.pw_gid
        self.destdir = os.path.join(root, "destdir")
        self.prefix = self.destdir + "/usr"
        self.program_dir = self.prefix + "/lib/tomeferry"
        self.home = os.path.join(root, "home")
        self.user_dir = os.path.join(self.home, ".local", "share", "tomeferry")

    def install(self):
        env = dict(os.environ, DESTDIR=self.destdir)
        done = subprocess.run([self.args.cmake, "--install", self.args.build, "--prefix", "/usr"],
                              env=env, capture_output=True, text=True, timeout=120)
        check(done.returncode == 0, "cmake --install failed:\n" + done.stdout + done.stderr)
        link = self.prefix + "/bin/tomeferry"
        check(os.path.islink(link) and os.readlink(link) == "../lib/tomeferry/tomeferry",
              "bin/tomeferry is not a link to ../lib/tomeferry/tomeferry")
        check(read(self.program_dir + "/ini.ini")
              == gbk("[配置]\r\n版本=%s\r\n库版本=15\r\n" % self.args.version),
              "the installed ini.ini differs")
        check(os.path.isfile(self.program_dir + "/installed"),
              "the installed program folder is not marked as installed")
        check(read(self.program_dir + "/data/db1.mdb")
              == read(os.path.join(self.args.data, "catalogue.mdb")),
              "the installed catalogue is not the sample")
        check(os.path.exists(self.program_dir + "/SkinH_EL.so"), "no theme library installed")
        program = self.program_dir + "/tomeferry"
        shutil.copyfile(self.args.program, program)
        os.chmod(program, 0o755)
        if not self.as_root:
            for folder, dirs, files in os.walk(self.destdir):
                for name in dirs + files:
                    path = os.path.join(folder, name)
                    if not os.path.islink(path):
                        os.chmod(path, os.lstat(path).st_mode & ~0o222)
        self.wm_class = None
        with open(self.prefix + "/share/applications/tomeferry.desktop", encoding="utf-8") as f:
            for line in f:
                if line.startswith("StartupWMClass="):
                    self.wm_class = line.split("=", 1)[1].strip()
        check(self.wm_class, "the desktop entry names no StartupWMClass")

    def make_user_side(self):
        os.makedirs(self.home)
        self.opened_log = os.path.join(self.home, "opened.txt")
        self.fake_bin = fake_opener(os.path.join(self.root, "fakebin"), self.opened_log)
        # The user's side of this script runs from a copy the user can read, beside the
        # modules it imports.
        here = os.path.dirname(os.path.abspath(__file__))
        for name in ("install_e2e.py", "desktop.py", "loopback_site.py"):
            shutil.copyfile(os.path.join(here, name), os.path.join(self.root, name))
            os.chmod(os.path.join(self.root, name), 0o644)
        self.observer = os.path.join(self.root, "install_e2e.py")
        if self.as_root:
            os.chown(self.home, self.uid, self.gid)
            self.root_home = os.path.join(self.root, "root-home")
            os.makedirs(self.root_home, mode=0o700)

    def run_as_user(self, display, titles, screenshot, as_root_itself=False):
        """Runs the installed program as the user, or as root itself with a home of its own."""
        expect = json.dumps({"titles": titles, "wm_class": self.wm_class})
        home = self.root_home if as_root_itself else self.home
        command = ["env", "-i", "HOME=" + home, "PATH=" + SYSTEM_PATH,
                   "DISPLAY=" + display, "LANG=C.UTF-8",
                   "dbus-run-session", "--", "/usr/bin/python3", self.observer, "--observe",
                   "--program", self.prefix + "/bin/tomeferry", "--fake-bin", self.fake_bin,
                   "--expect", expect]
        if screenshot:
            command += ["--screenshot", screenshot]
        if self.as_root and not as_root_itself:
            command = ["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.gid,
                       "--clear-groups", *command]
        done = subprocess.run(command, capture_output=True, text=True, timeout=150)
        report = "\n".join(line for line in (done.stdout + done.stderr).splitlines()
                           if "dbus-daemon" not in line and "SpiRegistry" not in line)
        check(done.returncode == 0, "the run as the user failed:\n" + report)


def run_install(args):
    root = tempfile.mkdtemp(prefix="tomeferry-install-")
    os.chmod(root, 0o755)
    inst = Installation(args, root)
    try:
        inst.install()
        inst.make_user_side()
        before = tree_digest(inst.destdir)
        with Desktop((1024, 768), open_to_all_users=True) as desk:
            return check_runs(args, inst, before, desk.display)
    except Failure as failure:
        print("installed program: FAILED: %s" % failure)
        return 1
    finally:
        subprocess.run(["chmod", "-R", "u+w", root])
        shutil.rmtree(root, ignore_errors=True)


def check_runs(args, inst, before, display):
    shots = args.screenshots

    # 1. No notice page (nothing listens on the port): the installed sample, copied.
    inst.run_as_user(display, titles_of(os.path.join(args.data, "catalogue.tsv"), CATEGORY),
                     shots and os.path.join(shots, "installed-first-start.png"))
    check(read(inst.user_dir + "/data/db1.mdb") == read(inst.program_dir + "/data/db1.mdb"),
          "the user's catalogue is not a copy of the installed one")
    check(read(inst.user_dir + "/ini.ini") == read(inst.program_dir + "/ini.ini"),
          "the user's version file is not a copy of the installed one")
    check(tree_digest(inst.destdir) == before, "the first start changed the installation")

    # 2. A new catalogue on the notice page: the refresh writes the user's folder only.
    base = "http://127.0.0.1:%d" % args.port
    files = {
        "/notice.html": notice_page(args.version.encode(), NEW_CATALOGUE_VERSION.encode(),
                                    (base + "/package.bin").encode()),
        "/package.bin": (b"header " + SEPARATOR
                         + read(os.path.join(args.data, "catalogue-new.mdb"))
                         + SEPARATOR + b" tail")}
    with LoopbackSite(args.port, files) as site:
        inst.run_as_user(display, titles_of(os.path.join(args.data, "catalogue-new.tsv"), CATEGORY),
                         shots and os.path.join(shots, "installed-after-refresh.png"))
        requests = site.requests()
        if inst.as_root:
            # 3. Root's own start: root may write the installation, but the mark says it is one.
            inst.run_as_user(display, titles_of(os.path.join(args.data, "catalogue-new.tsv"),
                                                CATEGORY), None, as_root_itself=True)
            root_dir = os.path.join(inst.root_home, ".local", "share", "tomeferry")
            check(os.path.exists(root_dir + "/data/db1.mdb") and read(root_dir + "/data/db1.mdb")
                  == read(os.path.join(args.data, "catalogue-new.mdb")),
                  "root's start did not refresh a catalogue in root's own data folder")
            check(tree_digest(inst.destdir) == before, "root's start changed the installation")
    check("/package.bin" in requests, "the package was never fetched: %s" % requests)
    check(read(inst.user_dir + "/data/db1.mdb")
          == read(os.path.join(args.data, "catalogue-new.mdb")),
          "the user's catalogue was not refreshed")
    check(recorded(inst.user_dir + "/ini.ini", "库版本") == NEW_CATALOGUE_VERSION.encode(),
          "the user's recorded catalogue version was not updated")
    check(recorded(inst.user_dir + "/ini.ini", "版本") == args.version.encode(),
          "the user's recorded program version changed")
    check(sorted(os.listdir(inst.user_dir + "/data")) == ["db1.mdb"],
          "files left in the user's data folder: %s" % os.listdir(inst.user_dir + "/data"))
    check(tree_digest(inst.destdir) == before, "the refresh changed the installation")
    check(not os.path.exists(inst.opened_log), "something was opened")
    print("installed program: passed")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--observe", action="store_true", help="(the user's side)")
    parser.add_argument("--program", required=True,
                        help="the program built with the loopback notice address; with "
                             "--observe, the installed bin/tomeferry")
    parser.add_argument("--build", help="the build folder to install from")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--data", help="folder with the catalogue fixtures and their tables")
    parser.add_argument("--port", type=int, help="port of the built-in notice address")
    parser.add_argument("--version", help="the program's version, project()'s VERSION")
    parser.add_argument("--screenshots", help="folder for screenshots")
    parser.add_argument("--fake-bin")
    parser.add_argument("--expect")
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    if args.observe:
        return observe(args)
    return run_install(args)


if __name__ == "__main__":
    sys.exit(main())
