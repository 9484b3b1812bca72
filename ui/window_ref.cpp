#include "ui/window_ref.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace kv::ui {

WindowRef refOf(const QWidget* widget) { return reinterpret_cast<WindowRef>(widget); }

QWidget* widgetOf(WindowRef ref) {
  if (ref == 0) return nullptr;
  const QWidgetList widgets = QApplication::allWidgets();
  for (QWidget* widget : widgets) {
    if (refOf(widget) == ref) return widget;
  }
  return nullptr;
}

std::unique_ptr<QWindow> foreignWindowOf(WindowRef ref) {
  // X11 window ids are 29-bit resource ids; anything wider is no window.
  constexpr WindowRef kLargestXid = 0x1FFFFFFF;
  if (ref == 0 || ref > kLargestXid) return nullptr;
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  if (widgetOf(ref) != nullptr) return nullptr;
  // Qt wraps any id without asking the server whether the window exists.
  // Grabbing one pixel of it does ask (the xcb plugin fetches the window's
  // geometry first and gives a null picture for an unknown id), with
  // nothing but Qt's public interface. A window that goes away later only
  // costs an X error message.
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr || screen->grabWindow(static_cast<WId>(ref), 0, 0, 1, 1).isNull()) return nullptr;
  return std::unique_ptr<QWindow>(QWindow::fromWinId(static_cast<WId>(ref)));
}

}  // namespace kv::ui
