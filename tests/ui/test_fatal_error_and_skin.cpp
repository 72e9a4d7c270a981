// The fatal error report and the theme library bound at run time.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include "window_tests.h"

#include "platform/plugin_loader.h"
#include "platform/text_encoding.h"
#include "ui/fatal_error.h"
#include "ui/skin_engine.h"

using namespace tomeferry;

// Checks the program's fatal error texts, the fatal error box, and the run-time binding of the
// skin library's attach function. The message slot compares each text builder with GBK bytes
// converted from UTF-8. The box slots answer the modal box from a timer, since the tests expect
// showFatalError to return only after the box is accepted. The plugin slots copy a library named
// by the build into a temporary program directory and expect bindPluginFunction to return null
// whenever the library or the function cannot be bound. Each slot makes its own temporary
// directories, so no slot depends on another's files.
class FatalErrorAndSkinTest : public QObject {
  Q_OBJECT

 private slots:
  void messagesAreTheProgramsOwn();
  void reportIsAnOwnerlessCriticalBoxWithOk();
  void reportFromAnotherThreadIsShownByTheApplicationThread();
  void skinFunctionIsFoundBesideTheProgramFirst();
  void skinFunctionIsNotFoundWithoutTheLibraryOrTheFunction();
  void libraryIsFoundThroughTheSystemSearchToo();
  void attachGivesTheApplicationATheme();
};

void FatalErrorAndSkinTest::messagesAreTheProgramsOwn() {
  QCOMPARE(ui::missingPluginFunctionMessage(ui::kSkinLibrary, ui::kSkinAttach),
           platform::utf8ToGbk("无法找到指定DLL库文件“SkinH_EL.so”中的输出命令“SkinH_Attach”"));
  QCOMPARE(ui::windowCreationFailedMessage(), platform::utf8ToGbk("载入启动窗口失败"));
  QCOMPARE(ui::allocationFailedMessage(1048576), platform::utf8ToGbk("分配 1048576 字节内存失败!"));
  QCOMPARE(ui::fatalErrorText("x"), platform::utf8ToGbk("运行时出错!\r\n\r\n错误信息：x\r\n"));
}

void FatalErrorAndSkinTest::reportIsAnOwnerlessCriticalBoxWithOk() {
  bool answered = false;
  // The zero timer fires only once the box's own event loop is running, so the checks see the box
  // while showFatalError waits; a failing QVERIFY returns from the lambda only, leaving answered
  // false for the check after the call.
  QTimer::singleShot(0, this, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box != nullptr);
    QVERIFY(box->parentWidget() == nullptr);
    QCOMPARE(box->windowTitle(), QStringLiteral("错误"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box->text(), QStringLiteral("运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n"));
    answered = true;
    box->accept();
  });
  ui::showFatalError(ui::windowCreationFailedMessage());
  // answered is true only if the timer found and accepted the box before showFatalError returned.
  QVERIFY(answered);
}

void FatalErrorAndSkinTest::reportFromAnotherThreadIsShownByTheApplicationThread() {
  QThread* shownBy = nullptr;
  QTimer answer;
  connect(&answer, &QTimer::timeout, this, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shownBy = box->thread();
      box->accept();
    }
  });
  // Polls every 10 ms rather than firing once, because the box appears only after the worker has
  // handed the report on; a tick that finds no modal box does nothing.
  answer.start(10);
  bool returned = false;
  // The report is made off the application thread; returned shows the worker's call came back once
  // the box was accepted.
  std::unique_ptr<QThread> worker(QThread::create([&] {
    ui::showFatalError(ui::allocationFailedMessage(64));
    returned = true;
  }));
  worker->start();
  // QTRY_VERIFY keeps the application thread's event loop running while it waits, which is where
  // the box has to appear for the polling timer to find it.
  QTRY_VERIFY(worker->isFinished());
  QVERIFY(returned);
  // The box must belong to the application thread even though the worker made the report.
  QCOMPARE(shownBy, QApplication::instance()->thread());
}

void FatalErrorAndSkinTest::skinFunctionIsFoundBesideTheProgramFirst() {
  QTemporaryDir programDir;
  // The copy takes the name kSkinLibrary, so it is found beside the program.
  QVERIFY(QFile::copy(TOMEFERRY_SKIN_LIBRARY, programDir.filePath(ui::kSkinLibrary)));
  QVERIFY(platform::bindPluginFunction(programDir.path().toStdString(), ui::kSkinLibrary, ui::kSkinAttach) != nullptr);
}

void FatalErrorAndSkinTest::skinFunctionIsNotFoundWithoutTheLibraryOrTheFunction() {
  QTemporaryDir programDir;
  // An empty program directory: the library is found neither there nor through the system search
  // under this name.
  QVERIFY(platform::bindPluginFunction(programDir.path().toStdString(), ui::kSkinLibrary, ui::kSkinAttach) == nullptr);
  // A library of that name without the function.
  QVERIFY(QFile::copy(TOMEFERRY_LIBRARY_WITHOUT_ATTACH, programDir.filePath(ui::kSkinLibrary)));
  QVERIFY(platform::bindPluginFunction(programDir.path().toStdString(), ui::kSkinLibrary, ui::kSkinAttach) == nullptr);
  // A file that is no library at all.
  QTemporaryDir other;
  QFile junk(other.filePath(ui::kSkinLibrary));
  QVERIFY(junk.open(QIODevice::WriteOnly));
  junk.write("not a library");
  junk.close();
  QVERIFY(platform::bindPluginFunction(other.path().toStdString(), ui::kSkinLibrary, ui::kSkinAttach) == nullptr);
}

void FatalErrorAndSkinTest::libraryIsFoundThroughTheSystemSearchToo() {
  QTemporaryDir programDir;
  // libm.so.6 is not in the temporary directory, so a non-null result shows the lookup fell back
  // to the system library search.
  QVERIFY(platform::bindPluginFunction(programDir.path().toStdString(), "libm.so.6", "cos") != nullptr);
}

void FatalErrorAndSkinTest::attachGivesTheApplicationATheme() {
  QTemporaryDir programDir;
  QVERIFY(QFile::copy(TOMEFERRY_SKIN_LIBRARY, programDir.filePath(ui::kSkinLibrary)));
  // Cleared first so the check below sees only what attaching set.
  qApp->setStyleSheet(QString());
  ui::attachSkinEngine(programDir.path().toStdString());
  QVERIFY(qApp->styleSheet().contains(QStringLiteral("QPushButton")));
  ui::attachSkinEngine(programDir.path().toStdString());  // bound once, callable again
}

TOMEFERRY_WINDOW_TEST(FatalErrorAndSkinTest)
#include "test_fatal_error_and_skin.moc"
