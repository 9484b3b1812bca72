/*
 * Shared helpers for the menu writers: the command line each menu item runs, the marker test that
 * decides ownership, and checkMenu, which validates the menu and host before any planner uses
 * them.
 */
#include "shell/file_manager_menus/menu_common.h"

#include <set>

#include "shell/file_manager_menus/menu_quoting.h"

namespace kv::shell {

std::vector<std::string> commandArguments(const ShellHostCommand& host, int commandOffset) {
  // The trailing "--" ends the options, so the selected files that follow are taken as files even
  // when a name begins with '-'.
  return {host.hostPath, "--handler", host.handlerName, "--command", std::to_string(commandOffset), "--"};
}

bool hasMarker(const std::string& content) { return content.find(kMarkerLine) != std::string::npos; }

namespace {

bool hasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

int checkMenu(const HandlerMenu& menu, const ShellHostCommand& host, std::string& message) {
  if (host.hostPath.empty() || host.hostPath[0] != '/' || hasNul(host.hostPath)) {
    message = "the shell host path \"" + host.hostPath + "\" is not an absolute path";
    return 1;
  }
  if (host.handlerName.empty() || hasNul(host.handlerName)) {
    message = "the handler has no usable name";
    return 1;
  }
  if (menu.title.empty() || hasNul(menu.title)) {
    message = "the handler's menu has no usable title";
    return 1;
  }
  // Separator entries are skipped, and every other entry needs a text, a command offset of 0 or
  // more, and no duplicate.
  std::set<std::string> texts;
  std::set<int> offsets;
  for (const HandlerMenuEntry& entry : menu.entries) {
    if (entry.separator) continue;
    if (entry.text.empty() || hasNul(entry.text)) {
      message = "the handler's menu has an item without a usable text";
      return 1;
    }
    if (entry.commandOffset < 0) {
      message = "the menu item \"" + entry.text + "\" has no command";
      return 1;
    }
    // Nautilus scripts are named by the text, Nemo actions by the offset.
    if (!texts.insert(fileNameForText(entry.text)).second || !offsets.insert(entry.commandOffset).second) {
      message = "the menu item \"" + entry.text + "\" repeats another item's text or command";
      return 1;
    }
  }
  // A menu made only of separators, or with no entries at all, fails here.
  if (offsets.empty()) {
    message = "the handler's menu has no commands";
    return 1;
  }
  return 0;
}

}  // namespace kv::shell
