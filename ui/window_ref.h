#pragma once

#include <memory>

#include "engine/job/host.h"

class QWidget;
class QWindow;

namespace kv::ui {

// The engine's opaque window handles, as the Qt side gives them out: the
// address of one of this process's widgets. A handle that names no live
// widget of the application (a window of another process, a stale value)
// gives nullptr and is never dereferenced.
WindowRef refOf(const QWidget* widget);
QWidget* widgetOf(WindowRef ref);

// A handle that is not one of our widgets may be the native id of another
// process's window (a file manager that started us). On X11 it comes back
// wrapped as a foreign QWindow that the caller owns and deletes on the UI
// thread; nullptr for 0, for our own widgets, on platforms without windows
// shared between processes (offscreen, minimal, Wayland), and for an id that
// names no window, such as a stale or made-up value.
std::unique_ptr<QWindow> foreignWindowOf(WindowRef ref);

}  // namespace kv::ui
