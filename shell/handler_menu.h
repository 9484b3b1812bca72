#pragma once

#include <string>
#include <vector>

namespace kv::shell {

// One entry of the submenu a context-menu handler built, in its order.
struct HandlerMenuEntry {
  bool separator = false;
  std::string text;        // empty for a separator
  int commandOffset = -1;  // the command's offset from the first identifier; -1 for a separator
};

// The submenu a handler adds to a context menu: its title and entries.
struct HandlerMenu {
  std::string title;
  std::vector<HandlerMenuEntry> entries;
};

}  // namespace kv::shell
