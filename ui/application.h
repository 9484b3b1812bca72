#pragma once

namespace kv::ui {

// Makes sure a widget application exists for the library's windows: a
// caller without one gets one, made on the first call and kept for the
// life of the process. False when the caller runs a Qt application that
// cannot show widgets.
bool ensureApplication();

}  // namespace kv::ui
