// The desktop opener: web addresses only, handed to xdg-open as UTF-8, detached, and
// holding none of our descriptors.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include "window_tests.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

#include "platform/opener.h"
#include "platform/text_encoding.h"

using namespace tomeferry;

namespace {

class RecordingOpener final : public platform::Opener {
 public:
  void open(const std::string& address) override { opened.push_back(address); }
  std::vector<std::string> opened;
};

// A stand-in xdg-open, first on the search path while this lives. Its shell `body` writes
// what it found to the file "$record.part", which is then moved to `record()` in one step.
class StandInXdgOpen {
 public:
  explicit StandInXdgOpen(const QString& body) : oldPath_(qgetenv("PATH")) {
    QFile script(bin_.filePath(QStringLiteral("xdg-open")));
    if (!script.open(QIODevice::WriteOnly)) qFatal("cannot write the stand-in xdg-open");
    script.write(
        QStringLiteral("#!/bin/sh\nrecord='%1'\n%2\nmv \"$record.part\" \"$record\"\n").arg(record(), body).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", bin_.path().toUtf8() + ":" + oldPath_);
  }
  ~StandInXdgOpen() { qputenv("PATH", oldPath_); }

  QString record() const { return bin_.filePath(QStringLiteral("record")); }
  // What the stand-in wrote, once it has run (empty if it never did).
  QString recorded() const {
    QFile file(record());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

 private:
  QTemporaryDir bin_;
  QByteArray oldPath_;
};

// Descriptors held without close-on-exec, as a library may hold them: a listening socket
// on the loopback, a file, a pipe.
class OpenDescriptors {
 public:
  OpenDescriptors() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0) {
      qFatal("no loopback socket");
    }
    fds_.push_back(listener);
    fds_.push_back(::open("/proc/self/exe", O_RDONLY));
    int pipeFds[2];
    if (::pipe(pipeFds) == 0) fds_.insert(fds_.end(), {pipeFds[0], pipeFds[1]});
  }
  ~OpenDescriptors() {
    for (const int fd : fds_) ::close(fd);
  }

 private:
  std::vector<int> fds_;
};

}  // namespace

class DesktopOpenerTest : public QObject {
  Q_OBJECT

 private slots:
  void onlyWebAddressesAreOpened_data();
  void onlyWebAddressesAreOpened();
  void xdgOpenGetsTheAddressAsItsOneArgument();
  void xdgOpenInheritsNoDescriptorOfOurs();
};

void DesktopOpenerTest::onlyWebAddressesAreOpened_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<bool>("web");
  QTest::newRow("http") << "http://dl.example.com/a.zip" << true;
  QTest::newRow("https") << "https://secure.example.org/b.zip" << true;
  QTest::newRow("ftp") << "ftp://files.example.net/c.zip" << true;
  QTest::newRow("upper case scheme") << "HTTP://DL.EXAMPLE.COM/A.ZIP" << true;
  QTest::newRow("mixed case") << "Https://x" << true;
  QTest::newRow("scheme alone") << "http://" << true;
  QTest::newRow("empty") << "" << false;
  QTest::newRow("file address") << "file:///etc/passwd" << false;
  QTest::newRow("path") << "/usr/bin/xterm" << false;
  QTest::newRow("relative path") << "data/db1.mdb" << false;
  QTest::newRow("blank before the scheme") << " http://x" << false;
  QTest::newRow("other scheme") << "javascript:alert(1)" << false;
  QTest::newRow("single slash") << "http:/x" << false;
  QTest::newRow("mail") << "mailto:a@example.com" << false;
}

void DesktopOpenerTest::onlyWebAddressesAreOpened() {
  QFETCH(QString, address);
  QFETCH(bool, web);
  const std::string bytes = address.toStdString();
  QCOMPARE(platform::isWebAddress(bytes), web);
  RecordingOpener opener;
  platform::openWebAddress(opener, bytes);
  QCOMPARE(opener.opened, web ? std::vector<std::string>{bytes} : std::vector<std::string>{});
}

void DesktopOpenerTest::xdgOpenGetsTheAddressAsItsOneArgument() {
  StandInXdgOpen xdgOpen(QStringLiteral("printf '%s|' \"$#\" \"$@\" > \"$record.part\""));
  platform::DesktopOpener opener;
  // A catalogue's address may hold characters GBK lacks, in GB18030's four bytes.
  const std::string address =
      platform::utf8ToGb18030("http://dl.example.com/言情/何以 笙箫默😀𠀀.zip?a=1&b='$(touch x)'");
  opener.open(address);

  QTRY_VERIFY(QFile::exists(xdgOpen.record()));
  QCOMPARE(xdgOpen.recorded(), QStringLiteral("1|http://dl.example.com/言情/何以 笙箫默😀𠀀.zip?a=1&b='$(touch x)'|"));
  // The launcher is nobody's child of ours: nothing is left to reap.
  QCOMPARE(waitpid(-1, nullptr, WNOHANG), -1);
  QCOMPARE(errno, ECHILD);
}

void DesktopOpenerTest::xdgOpenInheritsNoDescriptorOfOurs() {
  // The stand-in lists its open descriptors above 2 without opening any itself (no command,
  // no redirection until the list is complete); the one the shell reads the script from is
  // the shell's own.
  StandInXdgOpen xdgOpen(
      QStringLiteral("open=''\nfd=3\n"
                     "while [ $fd -lt 1024 ]; do\n"
                     "  if [ -e /proc/$$/fd/$fd ] && ! [ /proc/$$/fd/$fd -ef \"$0\" ]; then open=\"$open $fd\"; fi\n"
                     "  fd=$((fd + 1))\n"
                     "done\n"
                     "printf 'inherited:%s' \"$open\" > \"$record.part\""));
  OpenDescriptors held;
  platform::DesktopOpener().open("http://dl.example.com/a.zip");
  QTRY_VERIFY(QFile::exists(xdgOpen.record()));
  QCOMPARE(xdgOpen.recorded(), QStringLiteral("inherited:"));
}

TOMEFERRY_WINDOW_TEST(DesktopOpenerTest)
#include "test_desktop_opener.moc"
