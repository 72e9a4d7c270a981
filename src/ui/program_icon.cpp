/*
 * Builds the program icon by painting the book drawing onto transparent square pixmaps of 16, 32,
 * 48 and 128 pixels.
 */
#include <QPainter>

#include "icon/book_drawing.h"
#include "ui/window_icons.h"

namespace tomeferry::ui {

QIcon programIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 128}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    icon::paintBook(painter, size);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace tomeferry::ui
