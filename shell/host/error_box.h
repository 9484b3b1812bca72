#pragma once

#include <string>

namespace kv::shell {

// Tells the person what went wrong: on standard error always, and in a
// message box when a display is there (a file manager's menu item has no
// terminal to show standard error on).
void reportError(const std::string& message);

}  // namespace kv::shell
