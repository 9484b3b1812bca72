// Nautilus scripts: a folder named after the menu (shown as a submenu) with
// one executable script per command, named after the item.
#include "shell/file_manager_menus/menu_common.h"
#include "shell/file_manager_menus/menu_quoting.h"

namespace kv::shell {

void planNautilusScripts(const HandlerMenu& menu, const ShellHostCommand& host, const DesktopFolders& folders,
                         std::vector<PlannedFile>& files) {
  const std::string folder = folders.dataHome + "/nautilus/scripts/" + fileNameForText(menu.title) + "/";
  for (const HandlerMenuEntry& entry : menu.entries) {
    if (entry.separator) continue;
    std::string content = "#!/bin/sh\n";
    content += kMarkerLine;
    content += "exec";
    for (const std::string& argument : commandArguments(host, entry.commandOffset)) {
      content += ' ' + shellWord(argument);
    }
    // Nautilus passes the selection as arguments, relative to the folder shown.
    content += " \"$@\"\n";
    files.push_back({folder + fileNameForText(entry.text), content, 0755});
  }
}

}  // namespace kv::shell
