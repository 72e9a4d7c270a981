// The windows the start-up check opens, driven the way a user answers them.
#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include "window_tests.h"
#include "main_window_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>

#include "ui/fatal_error.h"
#include "ui/qt_translation.h"
#include "ui/refresh_dialog.h"
#include "ui/startup_ui.h"
#include "update/refresh_flag.h"

using tomeferry::ui::QtStartupUi;
namespace update = tomeferry::update;

namespace {

// Calls `answer` with the first application-modal window that comes up, from the event loop
// that the window runs; gives up after `limitMs`.
class ModalAnswerer {
 public:
  // Polls every 20 ms from a timer on the calling thread. A modal window's own exec loop keeps
  // delivering these timeouts, so the answer runs while the call that opened the window is still
  // blocked; construct the answerer before that call.
  ModalAnswerer(std::function<void(QWidget*)> answer, int limitMs) : answer_(std::move(answer)) {
    QObject::connect(&poll_, &QTimer::timeout, [this, limitMs] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        poll_.stop();
        // Set before answer_ runs, so answered() is true even when the answer ignores a window of
        // another kind.
        answered_ = true;
        answer_(modal);
      } else if ((waited_ += poll_.interval()) > limitMs) {
        poll_.stop();
      }
    });
    poll_.start(20);
  }
  bool answered() const { return answered_; }

 private:
  std::function<void(QWidget*)> answer_;
  QTimer poll_;
  int waited_ = 0;
  bool answered_ = false;
};

// A loopback address where nothing listens: connections are refused at once.
std::string unreachableUrl() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Value-initialised, so sin_port is 0 and bind lets the system pick a free port, which
  // getsockname then reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // The socket is already closed when the address is built, so nothing listens on that port.
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/notice.html";
}

}  // namespace

// Each slot runs a start-up window to its end with a ModalAnswerer playing the user, then compares
// what the answerer recorded. The class is registered under its name by TOMEFERRY_WINDOW_TEST at
// the end of the file.
class StartupUiTest : public QObject {
  Q_OBJECT

 private slots:
  // As the program does at its start, whatever the locale the tests run in.
  void initTestCase() { QVERIFY(tomeferry::ui::installChineseQtTranslation(*qApp)); }

  // "信息：" and "错误" alike: one OK button reading "确定" without a pictogram, the frame
  // centred on the screen as the main window's is.
  void messageBoxesLookAlike_data() {
    QTest::addColumn<bool>("fatal");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    // The information row expects no icon and the fatal row expects Critical; the rows also differ
    // in title.
    QTest::newRow("信息：") << false << "信息：" << int(QMessageBox::NoIcon);
    QTest::newRow("错误") << true << "错误" << int(QMessageBox::Critical);
  }
  void messageBoxesLookAlike() {
    QFETCH(bool, fatal);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    QString seenCaption, okText;
    int seenIcon = -1;
    int buttons = 0;
    bool okWithoutPictogram = false;
    QRect frame, client, area;
    // The answer reads everything before clicking OK, because the click closes the box and returns
    // control to the call below.
    ModalAnswerer answerer(
        [&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          if (!box) return;
          seenCaption = box->windowTitle();
          seenIcon = box->icon();
          buttons = box->buttons().size();
          QAbstractButton* ok = box->button(QMessageBox::Ok);
          okText = ok->text();
          okWithoutPictogram = ok->icon().isNull();
          frame = box->frameGeometry();
          client = box->geometry();
          // availableGeometry leaves out reserved areas such as task bars, so centring is judged
          // on the usable part of the box's screen.
          area = box->screen()->availableGeometry();
          ok->click();
        },
        5000);
    if (fatal) {
      tomeferry::ui::showFatalError(tomeferry::ui::windowCreationFailedMessage());
    } else {
      QtStartupUi("", "").showInformation("\xbc\xec\xb2\xe2\xb5\xbd\xc8\xed\xbc\xfe\xd3\xd0\xb8\xfc\xd0\xc2!",
                                          "\xd0\xc5\xcf\xa2\xa3\xba");
    }
    QVERIFY(answerer.answered());
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenIcon, icon);
    QCOMPARE(buttons, 1);
    QCOMPARE(okText, QStringLiteral("确定"));
    QVERIFY(okWithoutPictogram);
    // One pixel is allowed each way because QRect::center rounds when a width or height is odd.
    const QPoint offset = frame.center() - area.center();
    QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2 off centre").arg(offset.x()).arg(offset.y())));
    QVERIFY(client.width() > 0);
  }

  // The edit box's own menu: every entry in Chinese (the accelerator letter in brackets aside).
  void editBoxMenuIsChinese() {
    QLineEdit edit;
    edit.setText(QStringLiteral("斗破苍穹"));
    edit.selectAll();
    // createStandardContextMenu hands the menu to the caller, so unique_ptr deletes it when the
    // test ends.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList entries;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      QString text = action->text();
      // Strips a bracketed accelerator, a bare & marker, and a tab with the shortcut after it; for
      // example "复制(&C)\tCtrl+C" becomes "复制".
      text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&|\\t.*$")));
      entries << text;
    }
    QVERIFY(entries.contains(QStringLiteral("复制")));
    QVERIFY(entries.contains(QStringLiteral("粘贴")));
    for (const QString& entry : entries) {
      // Any Latin letter left after stripping marks an entry that was not translated.
      QVERIFY2(!entry.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(entry));
    }
  }

  void informationBoxShowsGbkTextWithOneOkAndNoIcon() {
    QtStartupUi ui("", "");
    QString text, caption;
    // Starts at Critical, so NoIcon can only come from the box that was shown.
    QMessageBox::Icon icon = QMessageBox::Critical;
    int buttons = 0;
    bool ownerless = false;
    ModalAnswerer answerer(
        [&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          if (!box) return;
          text = box->text();
          caption = box->windowTitle();
          icon = box->icon();
          buttons = box->buttons().size();
          // No parent widget: the box is shown on its own, not over another window.
          ownerless = box->parentWidget() == nullptr;
          if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
        },
        5000);
    // Passes narrow byte strings; the comparisons below check the text and title they are turned
    // into.
    ui.showInformation("\xbc\xec\xb2\xe2\xb5\xbd\xc8\xed\xbc\xfe\xd3\xd0\xb8\xfc\xd0\xc2!", "\xd0\xc5\xcf\xa2\xa3\xba");
    QVERIFY(answerer.answered());
    QCOMPARE(text, QStringLiteral("检测到软件有更新!"));
    QCOMPARE(caption, QStringLiteral("信息："));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, 1);
    QVERIFY(ownerless);
  }

  // The real refresh worker, with no notice page to be had: the dialog still ends, one period
  // after it came up, and the catalogue is left alone.
  void refreshDialogRunsTheWorkerAndEndsWhenItFails() {
    QTemporaryDir programDir;
    QVERIFY(programDir.isValid());
    QVERIFY(QDir(programDir.path()).mkdir("data"));
    // The catalogue sits at data/db1.mdb under the program folder, where the refresh looks for it.
    const QString catalogue = programDir.filePath("data/db1.mdb");
    QVERIFY(QFile::copy(TOMEFERRY_TEST_DATA "/catalogue.mdb", catalogue));
    // Kept to show, byte for byte, that the failed refresh left the catalogue alone.
    const QByteArray before = tomeferry::test::fileBytes(catalogue);

    // The flag is one process-wide object that the dialog watches; storing running gives the
    // dialog a refresh in progress to wait on.
    update::refreshDoneFlag().store(update::kRefreshRunning);
    QWidget mainWindow;
    // The notice address is a loopback port with no listener, so the real worker fails at its
    // first fetch.
    QtStartupUi ui(unreachableUrl(), programDir.path().toStdString());
    bool sawDialog = false;
    bool mainDisabled = false;
    // The answer only records. It does not close the dialog, which must end by itself once the
    // worker's failure shows in the flag.
    ModalAnswerer answerer(
        [&](QWidget* modal) {
          sawDialog = qobject_cast<tomeferry::ui::RefreshDialog*>(modal) != nullptr;
          // Read while the dialog is up: the main window must be disabled then, and enabled again
          // after showRefreshDialog returns.
          mainDisabled = !mainWindow.isEnabled();
        },
        5000);
    ui.showRefreshDialog();
    QVERIFY(sawDialog);
    QVERIFY(mainDisabled);
    QVERIFY(mainWindow.isEnabled());
    QCOMPARE(update::refreshDoneFlag().load(), update::kRefreshFailed);
    QCOMPARE(tomeferry::test::fileBytes(catalogue), before);
    // No version file appears, so a failed refresh records no version.
    QVERIFY(!QFile::exists(programDir.filePath("ini.ini")));
  }
};

TOMEFERRY_WINDOW_TEST(StartupUiTest)
#include "test_startup_ui.moc"
