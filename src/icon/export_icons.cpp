// Writes the desktop's icon files from the book drawing, at build time:
//   export_icons <folder>  ->  <folder>/<n>x<n>/apps/tomeferry.png for each size of the
//                              hicolor theme, and <folder>/scalable/apps/tomeferry.svg
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "icon/book_drawing.h"

namespace {

// The PNG sizes written, in pixels; each gets a folder named like 48x48.
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The drawing's own square, used as the SVG's size and view box so that the vector file is drawn
// at scale 1.
constexpr int kDrawingUnits = 128;

bool writePng(const QString& folder, int size) {
  const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
  if (!QDir().mkpath(dir)) return false;
  // Premultiplied ARGB filled with transparent, so only the book is opaque and the corners stay
  // see-through.
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    tomeferry::icon::paintBook(painter, size);
  }
  return image.save(dir + QStringLiteral("/tomeferry.png"), "PNG");
}

bool writeSvg(const QString& folder) {
  const QString dir = folder + QStringLiteral("/scalable/apps");
  if (!QDir().mkpath(dir)) return false;
  QSvgGenerator svg;
  svg.setFileName(dir + QStringLiteral("/tomeferry.svg"));
  svg.setSize(QSize(kDrawingUnits, kDrawingUnits));
  svg.setViewBox(QRect(0, 0, kDrawingUnits, kDrawingUnits));
  svg.setTitle(QStringLiteral("Tomeferry"));
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  tomeferry::icon::paintBook(painter, kDrawingUnits);
  // The result of ending the painter is what reports whether the SVG was finished.
  return painter.end();
}

}  // namespace

int main(int argc, char* argv[]) {
  // Exit code 2 means wrong usage, and 1 means a file that could not be written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: export_icons <folder>\n");
    return 2;
  }
  // Image writers are plugins; they need an application, but no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int size : kSizes) {
    if (!writePng(folder, size)) {
      std::fprintf(stderr, "export_icons: cannot write the %d px icon\n", size);
      return 1;
    }
  }
  if (!writeSvg(folder)) {
    std::fprintf(stderr, "export_icons: cannot write the SVG icon\n");
    return 1;
  }
  return 0;
}
