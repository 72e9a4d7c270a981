#pragma once
// Keeps a top-level window's outer frame centred on its screen: at every show, and again once
// the window manager has put its frame around it, since the frame's size is only known then.
#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

class QWidget;

namespace tomeferry::ui {

class FrameCentring final : public QObject {
 public:
  // Watches `window` (a top-level widget) for as long as it exists.
  explicit FrameCentring(QWidget* window);

  // Where the client area goes so that a frame of `frame` around `client` is centred in `area`.
  static QPoint clientPosition(const QRect& area, const QSize& client, const QMargins& frame);

  // Centres the window's frame as far as it is known now.
  void centre();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void settle();

  QWidget* window_;
  // From a show until the frame is known and centred (or for a few seconds when it never is),
  // the window is centred again and again: no event tells when the window manager framed it.
  QTimer settling_;
  QElapsedTimer sinceShow_;
};

}  // namespace tomeferry::ui
