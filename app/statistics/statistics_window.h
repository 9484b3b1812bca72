#pragma once

#include <QWidget>
#include <string>

namespace kv::app {

// Gathers the statistics of `path` and shows them in the modal statistics
// sheet over `parent`; returns when the sheet is closed.
void showFileStatistics(QWidget* parent, const std::string& path);

}  // namespace kv::app
