// Tomeferry's entry: the program directory, the main window and its start order.
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <utility>

#include "access/catalogue_driver.h"
#include "app/data_folder.h"
#include "catalogue/catalogue_file.h"
#include "catalogue/index_read_ahead.h"
#include "platform/http_client.h"
#include "platform/opener.h"
#include "platform/program_directory.h"
#include "ui/fatal_error.h"
#include "ui/main_window.h"
#include "ui/qt_translation.h"
#include "ui/skin_engine.h"
#include "ui/startup_ui.h"
#include "ui/window_icons.h"
#include "update/refresh_flag.h"
#include "update/startup_check.h"

#ifndef TOMEFERRY_NOTICE_URL
#error "TOMEFERRY_NOTICE_URL must name the update notice page, or be empty for none"
#endif

// A failed allocation ends the program with a report that names the size asked for; the
// library's own operator new could only say that something failed.
void* operator new(std::size_t size) {
  for (;;) {
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    if (std::new_handler handler = std::get_new_handler()) {
      handler();
      continue;
    }
    tomeferry::ui::failFatally(tomeferry::ui::allocationFailedMessage(size));
  }
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

// Calls `then` once, when the window it watches is first painted: the window is on the screen.
class FirstPaint final : public QObject {
 public:
  explicit FirstPaint(std::function<void()> then) : then_(std::move(then)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && then_) std::exchange(then_, nullptr)();
    return false;
  }

 private:
  std::function<void()> then_;
};

}  // namespace

int main(int argc, char* argv[]) {
  using namespace tomeferry;
  // Before any thread: the read ahead below and Qt start threads of their own.
  access::prepareCatalogueReading();
  // Every file is named from the program's own folder, wherever it was started from.
  const std::string programDir = platform::programDirectory();
  if (chdir(programDir.c_str()) != 0) {
    // Files are addressed by full paths; a folder we cannot enter changes nothing else.
  }

  // The catalogue and the version file; the theme library stays with the program.
  const app::DataFolder data =
      app::chooseDataFolder(programDir, app::userDataHome(std::getenv("XDG_DATA_HOME"), app::currentHome().c_str()));
  if (!data.problem.empty()) {
    std::fprintf(stderr, "tomeferry: %s; the installed catalogue is used, without updates\n", data.problem.c_str());
  }

  // The catalogue is read while the display and the window are made; the first listing is
  // answered from that read.
  catalogue::IndexReadAhead readAhead(catalogue::catalogueFilePath(data.path));

  QApplication app(argc, argv);
  // The window's class and the desktop entry's name, whatever the program file is called.
  QApplication::setApplicationName(QStringLiteral("tomeferry"));
  QApplication::setDesktopFileName(QStringLiteral("tomeferry"));
  QApplication::setWindowIcon(ui::programIcon());
  ui::installChineseQtTranslation(app);

  const std::string noticeUrl = TOMEFERRY_NOTICE_URL;
  platform::DesktopOpener opener;
  ui::MainWindowContext context{
      data.path, opener, [&programDir] { ui::attachSkinEngine(programDir); },
      [&](QWidget&) {
        ui::QtStartupUi startupUi(noticeUrl, data.path);
        update::StartupCheckContext check{
            platform::processHttpClient(), opener, startupUi, noticeUrl, data.path, data.refreshAllowed};
        update::runStartupCheck(check);
        return update::refreshDoneFlag().load(std::memory_order_acquire) == update::kRefreshDone;
      }};

  std::optional<ui::MainWindow> window;
  try {
    window.emplace(std::move(context));
  } catch (const std::exception&) {
    ui::failFatally(ui::windowCreationFailedMessage());
  }
  window->handleCreated();
  FirstPaint firstPaint([&readAhead] { readAhead.mapsMayFollow(); });
  window->installEventFilter(&firstPaint);
  window->show();
  QApplication::exec();
  return 0;
}
