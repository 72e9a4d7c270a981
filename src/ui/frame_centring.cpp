#include "ui/frame_centring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "ui/xcb_functions.h"

namespace tomeferry::ui {
namespace {

// The frame the window manager says it has put around `window` (_NET_FRAME_EXTENTS). Qt learns
// it only when the window next moves, so a window that the manager framed where it stood would
// be placed from a frame of nothing.
std::optional<QMargins> announcedFrame(QWidget* window) {
#ifdef TOMEFERRY_HAVE_XCB
  if (!window->testAttribute(Qt::WA_WState_Created)) return std::nullopt;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return std::nullopt;
  const XcbFunctions& xcb = XcbFunctions::loaded();
  if (!xcb.complete()) return std::nullopt;
  xcb_connection_t* connection = x11->connection();
  const xcb_atom_t extents = xcb.atom(connection, "_NET_FRAME_EXTENTS");
  if (extents == XCB_ATOM_NONE) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window->winId());
  xcb_get_property_reply_t* reply =
      xcb.getPropertyReply(connection, xcb.getProperty(connection, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
  if (!reply) return std::nullopt;
  std::optional<QMargins> frame;
  if (reply->type == XCB_ATOM_CARDINAL && reply->format == 32 && xcb.getPropertyValueLength(reply) == 16) {
    const auto* v = static_cast<const quint32*>(xcb.getPropertyValue(reply));  // left, right, top, bottom
    const qreal ratio = window->devicePixelRatioF();
    frame = QMargins(qRound(v[0] / ratio), qRound(v[2] / ratio), qRound(v[1] / ratio), qRound(v[3] / ratio));
  }
  std::free(reply);
  return frame;
#else
  Q_UNUSED(window);
  return std::nullopt;
#endif
}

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
  // A frame larger than the area keeps its title bar on it, running off the far edges instead.
  return QPoint(std::max(area.x(), area.x() + (area.width() - outer.width()) / 2) + frame.left(),
                std::max(area.y(), area.y() + (area.height() - outer.height()) / 2) + frame.top());
}

void FrameCentring::centre() {
  QScreen* screen = window_->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect client = window_->geometry();
  const QRect outer = window_->frameGeometry();
  const QMargins frame =
      announcedFrame(window_).value_or(QMargins(client.left() - outer.left(), client.top() - outer.top(),
                                                outer.right() - client.right(), outer.bottom() - client.bottom()));
  const QPoint target = clientPosition(screen->availableGeometry(), client.size(), frame);
  if (!frame.isNull() && target == client.topLeft()) settling_.stop();  // framed and centred
  // The client area is placed: Qt's idea of the frame may lag behind the window manager's.
  if (target != client.topLeft()) window_->setGeometry(QRect(target, client.size()));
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
    case QEvent::Hide: settling_.stop(); break;
    default: break;
  }
  return false;
}

}  // namespace tomeferry::ui
