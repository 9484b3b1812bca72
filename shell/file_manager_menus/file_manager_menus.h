#pragma once

#include <string>
#include <vector>

#include "shell/handler_menu.h"

namespace kv::shell {

// The program a file manager's menu item runs: for the command with offset N
// the item runs
//   HOSTPATH --handler HANDLERNAME --command N -- FILE...
// with the selected files as full paths (or, where the file manager only
// gives names, as names relative to the current directory).
struct ShellHostCommand {
  std::string hostPath;     // absolute path of the shell host program
  std::string handlerName;  // the handler's name in the registry ("Korvessan")
};

// Where the user's desktop files live, without trailing '/'.
struct DesktopFolders {
  std::string configHome;  // $XDG_CONFIG_HOME, or $HOME/.config
  std::string dataHome;    // $XDG_DATA_HOME, or $HOME/.local/share
  // The system configuration folders searched after configHome
  // ($XDG_CONFIG_DIRS, or /etc/xdg), most important first. Thunar's default
  // actions come from the first of them that has Thunar/uca.xml.
  std::vector<std::string> configDirs;
  // From the environment; false (folders empty) when neither the XDG
  // variable nor HOME gives an absolute path.
  static bool fromEnvironment(DesktopFolders& folders);
};

// Writes the handler's menu for every supported file manager (Dolphin,
// Thunar, the freedesktop file-manager actions read by PCManFM-Qt and Caja,
// Nautilus scripts, Nemo actions), replacing what an earlier call wrote.
// Each file manager is written on its own: when one fails, what was written
// for it is put back and the others still get their menus. Returns 0 on
// success; 1 with `message` holding one line "FILE MANAGER: FILE: REASON"
// per file manager that failed. A failure that concerns them all (the
// folders, the menu, the list of what was written) has no name in front,
// and then nothing is left changed.
int installFileManagerMenus(const HandlerMenu& menu, const ShellHostCommand& host,
                            const DesktopFolders& folders, std::string& message);

// Removes exactly what installFileManagerMenus wrote (nothing else of the
// user's). Returns 0 when nothing of ours is left (also when nothing was
// installed); 1 with `message` holding one line per failure, named like
// the install's.
int removeFileManagerMenus(const DesktopFolders& folders, std::string& message);

}  // namespace kv::shell
