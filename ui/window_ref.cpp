#include "ui/window_ref.h"

#include <QApplication>
#include <QWidget>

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

}  // namespace kv::ui
