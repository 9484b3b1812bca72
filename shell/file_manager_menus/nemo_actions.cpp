// Nemo actions: Nemo 5.6 has no submenus, so each command is a top-level
// action named "TITLE: TEXT".
#include "shell/file_manager_menus/menu_common.h"
#include "shell/file_manager_menus/menu_quoting.h"

namespace kv::shell {

void planNemoActions(const HandlerMenu& menu, const ShellHostCommand& host, const DesktopFolders& folders,
                     std::vector<PlannedFile>& files) {
  const std::string folder = folders.dataHome + "/nemo/actions/";
  for (const HandlerMenuEntry& entry : menu.entries) {
    if (entry.separator) continue;
    std::string content = "[Nemo Action]\n";
    content += kMarkerLine;
    // Nemo expands field codes in the name and the comment too.
    content += "Name=" + keyFileValue(doublePercents(menu.title + ": " + entry.text)) + "\n";
    content += "Comment=" + keyFileValue(doublePercents(entry.text)) + "\n";
    content += "Exec=" + keyFileValue(desktopExecLine(commandArguments(host, entry.commandOffset))) + "\n";
    content += "Selection=notnone\n";
    content += "Extensions=any;\n";
    // Without it Nemo splits selected paths at their spaces.
    content += "EscapeSpaces=true\n";
    files.push_back(
        {folder + "korvessan-" + std::to_string(entry.commandOffset) + ".nemo_action", content, 0644});
  }
}

}  // namespace kv::shell
