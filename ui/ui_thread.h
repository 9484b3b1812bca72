#pragma once

#include <functional>

namespace kv::ui {

// Runs `work` on the application's UI thread and returns when it is done.
// Called on the UI thread itself it runs directly: a blocking queued call
// from a thread to itself would wait for ever. The UI thread must be
// dispatching events (the file loop's wait loop does) for a call from
// another thread to proceed.
void runOnUiThread(const std::function<void()>& work);

}  // namespace kv::ui
