#pragma once

#include "engine/job/host.h"

class QWidget;

namespace kv::ui {

// The engine's opaque window handles, as the Qt side gives them out: the
// address of one of this process's widgets. A handle that names no live
// widget of the application (a window of another process, a stale value)
// gives nullptr and is never dereferenced.
WindowRef refOf(const QWidget* widget);
QWidget* widgetOf(WindowRef ref);

}  // namespace kv::ui
