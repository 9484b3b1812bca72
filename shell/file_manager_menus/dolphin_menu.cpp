// Dolphin (KF5) service menu: one desktop file whose actions form a submenu.
#include "shell/file_manager_menus/menu_common.h"
#include "shell/file_manager_menus/menu_quoting.h"

namespace kv::shell {

void planDolphinMenu(const HandlerMenu& menu, const ShellHostCommand& host, const DesktopFolders& folders,
                     std::vector<PlannedFile>& files) {
  // actions lists the ids in menu order, separators included. groups holds one action group per
  // command and is appended after the entry group.
  std::string actions;
  std::string groups;
  for (const HandlerMenuEntry& entry : menu.entries) {
    if (entry.separator) {
      // A _SEPARATOR_ in the Actions list draws a line between the actions around it.
      actions += "_SEPARATOR_;";
      continue;
    }
    // The id comes from the command offset, so offset 2 gives the group "command2".
    const std::string id = "command" + std::to_string(entry.commandOffset);
    actions += id + ";";
    groups += "\n[Desktop Action " + id + "]\n";
    groups += "Name=" + keyFileValue(entry.text) + "\n";
    // The host's arguments for this offset, made into an Exec line and then into a key-file value.
    groups += "Exec=" + keyFileValue(desktopExecLine(commandArguments(host, entry.commandOffset))) + "\n";
  }
  std::string content = "[Desktop Entry]\n";
  content += kMarkerLine;
  content += "Type=Service\n";
  content += "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n";
  // These two types make the menu appear for files and folders alike.
  content += "MimeType=all/allfiles;inode/directory;\n";
  content += "Actions=" + actions + "\n";
  // All the actions appear under the handler's title.
  content += "X-KDE-Submenu=" + keyFileValue(menu.title) + "\n";
  content += groups;
  // Dolphin ignores a service menu that is not executable.
  files.push_back({folders.dataHome + "/kio/servicemenus/korvessan.desktop", content, 0755});
}

}  // namespace kv::shell
