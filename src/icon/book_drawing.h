#pragma once
// The program's book picture, drawn with QPainter on any paint device: the window icon at run
// time, and the desktop's icon files (PNG sizes and SVG) at build time, from the same lines.
class QPainter;

namespace tomeferry::icon {

// Paints the book into the square (0, 0, size, size) of `painter`'s device. Below 32 pixels
// the text lines are left out and the page edges drawn thicker, so the book stays legible.
void paintBook(QPainter& painter, int size);

}  // namespace tomeferry::icon
