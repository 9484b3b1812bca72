#pragma once

#include <string>
#include <vector>

#include "shell/file_manager_menus/file_manager_menus.h"
#include "shell/handler_menu.h"

namespace kv::shell {

// Thunar's custom actions file (uca.xml) is edited as text, so that every
// byte of the user's own actions stays as it was.

// Our <action> elements for the menu, one per command in the menu's order,
// each ending in a newline; `ids` receives their unique ids.
std::string thunarActions(const HandlerMenu& menu, const ShellHostCommand& host,
                          std::vector<std::string>& ids);

// `text` without our actions (each with the newline that follows it).
// Returns 1 with `reason` when `text` is not an <actions> document.
int stripThunarActions(const std::string& text, std::string& base, std::string& reason);

// `base` with `actions` inserted before the closing </actions>. Returns 1
// with `reason` when `base` is not an <actions> document.
int addThunarActions(const std::string& base, const std::string& actions, std::string& merged,
                     std::string& reason);

// What a new uca.xml holds when there is nothing to start from.
inline constexpr char kEmptyThunarActions[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";

}  // namespace kv::shell
