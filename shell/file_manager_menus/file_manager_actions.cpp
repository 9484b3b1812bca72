// The freedesktop file-manager actions (PCManFM-Qt, Caja): a menu entry
// listing one action entry per command.
#include "shell/file_manager_menus/menu_common.h"
#include "shell/file_manager_menus/menu_quoting.h"

namespace kv::shell {

void planFileManagerActions(const HandlerMenu& menu, const ShellHostCommand& host,
                            const DesktopFolders& folders, std::vector<PlannedFile>& files) {
  const std::string folder = folders.dataHome + "/file-manager/actions/";
  std::string items;
  for (const HandlerMenuEntry& entry : menu.entries) {
    if (entry.separator) {
      items += "SEPARATOR;";
      continue;
    }
    const std::string id = "korvessan-command-" + std::to_string(entry.commandOffset);
    items += id + ";";
    std::string content = "[Desktop Entry]\n";
    content += kMarkerLine;
    content += "Type=Action\n";
    // Names are scanned for the same field codes as Exec.
    content += "Name=" + keyFileValue(doublePercents(entry.text)) + "\n";
    content += "Profiles=files;\n";
    content += "\n[X-Action-Profile files]\n";
    content += "MimeTypes=all/allfiles;\n";
    content += "SelectionCount=>0\n";
    content += "Exec=" + keyFileValue(desktopExecLine(commandArguments(host, entry.commandOffset))) + "\n";
    files.push_back({folder + id + ".desktop", content, 0644});
  }
  std::string content = "[Desktop Entry]\n";
  content += kMarkerLine;
  content += "Type=Menu\n";
  content += "Name=" + keyFileValue(doublePercents(menu.title)) + "\n";
  content += "ItemsList=" + items + "\n";
  files.push_back({folder + "korvessan.desktop", content, 0644});
}

}  // namespace kv::shell
