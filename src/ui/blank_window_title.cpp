/*
 * On X11 builds, gives a window with an empty Qt title an empty _NET_WM_NAME property. It returns
 * without doing anything if the window is null or has a title, if the platform is not X11, if the
 * xcb functions did not load, or if either atom cannot be resolved.
 */
#include "ui/blank_window_title.h"

#include <QGuiApplication>
#include <QWidget>

#include "ui/xcb_functions.h"

namespace tomeferry::ui {

void blankNativeWindowTitle(QWidget* window) {
#ifdef TOMEFERRY_HAVE_XCB
  if (!window || !window->windowTitle().isEmpty()) return;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  const XcbFunctions& xcb = XcbFunctions::loaded();
  if (!xcb.complete()) return;
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window->winId());
  // The legacy WM_NAME is already empty; _NET_WM_NAME carries the substitute.
  const xcb_atom_t netWmName = xcb.atom(connection, "_NET_WM_NAME");
  const xcb_atom_t utf8String = xcb.atom(connection, "UTF8_STRING");
  if (netWmName == XCB_ATOM_NONE || utf8String == XCB_ATOM_NONE) return;
  // Format 8 with a length of 0 writes an empty UTF8_STRING value, and replace mode overwrites
  // whatever was there.
  xcb.changeProperty(connection, XCB_PROP_MODE_REPLACE, id, netWmName, utf8String, 8, 0, "");
  // Flushing sends the request now, instead of leaving it buffered until other xcb traffic.
  xcb.flush(connection);
#else
  Q_UNUSED(window);
#endif
}

}  // namespace tomeferry::ui
