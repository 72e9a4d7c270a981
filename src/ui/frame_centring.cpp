#include "ui/frame_centring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tomeferry::ui {
namespace {

// A window manager frames a new window within moments, or seconds on a busy machine; without
// one a window never gets a frame, and the looking must end some time.
constexpr qint64 kSettlingMilliseconds = 10000;
constexpr int kLookMilliseconds = 50;

}  // namespace

FrameCentring::FrameCentring(QWidget* window) : QObject(window), window_(window) {
  settling_.setInterval(kLookMilliseconds);
  connect(&settling_, &QTimer::timeout, this, &FrameCentring::settle);
  window_->installEventFilter(this);
}

QPoint FrameCentring::clientPosition(const QRect& area, const QSize& client, const QMargins& frame) {
  const QSize outer = client.grownBy(frame);
  return QPoint(area.x() + (area.width() - outer.width()) / 2 + frame.left(),
                area.y() + (area.height() - outer.height()) / 2 + frame.top());
}

void FrameCentring::centre() {
  QScreen* screen = window_->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect client = window_->geometry();
  const QRect outer = window_->frameGeometry();
  const QMargins frame(client.left() - outer.left(), client.top() - outer.top(),
                       outer.right() - client.right(), outer.bottom() - client.bottom());
  const QPoint target = clientPosition(screen->availableGeometry(), client.size(), frame);
  if (!frame.isNull() && target == client.topLeft()) settling_.stop();  // framed and centred
  if (target != client.topLeft()) {
    // move() places the frame, or the client area while the frame is not known yet.
    window_->move(target - QPoint(frame.left(), frame.top()));
  }
}

void FrameCentring::settle() {
  if (!window_->isVisible() || sinceShow_.elapsed() > kSettlingMilliseconds) {
    settling_.stop();
    return;
  }
  centre();
}

bool FrameCentring::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::Show:
      sinceShow_.start();
      settling_.start();
      centre();
      break;
    case QEvent::Resize:  // a message box takes its size while it is being shown
    case QEvent::Move:    // the window manager has put its frame around the window
      if (settling_.isActive()) centre();
      break;
    case QEvent::Hide:
      settling_.stop();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace tomeferry::ui
