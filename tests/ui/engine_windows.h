#pragma once

#include <QWidget>
#include <functional>
#include <string>

namespace kv::test {

// Builds every window of the engine library in turn (the operation dialogs,
// each page of the preferences sheet, the progress window), filled as a
// person would see it in use, and hands each to `visit` while it exists.
// The windows are prepared but not shown; `scratchDir` receives the files
// they name.
void visitEngineWindows(const std::string& scratchDir,
                        const std::function<void(QWidget& window, const char* name)>& visit);

}  // namespace kv::test
