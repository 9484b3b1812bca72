#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "shell/file_manager_menus/file_manager_menus.h"
#include "shell/handler_menu.h"

namespace kv::shell {

// A file one of the menu formats consists of, before it is written.
struct PlannedFile {
  std::string path;
  std::string content;
  mode_t mode = 0644;
};

// The comment line every file we write carries; removal deletes a listed
// file only while it still has it.
inline constexpr char kMarkerLine[] = "# korvessan-file-manager-menu\n";

// Thunar action ids that mark an action as ours.
inline constexpr char kThunarIdPrefix[] = "korvessan-menu-";

// HOSTPATH --handler NAME --command N -- (the files follow).
std::vector<std::string> commandArguments(const ShellHostCommand& host, int commandOffset);

// Whether `content` carries kMarkerLine.
bool hasMarker(const std::string& content);

// Checks what the writers rely on: a title, at least one command, texts
// without NUL, unique texts and offsets, an absolute host path and a
// handler name. Returns 0, or 1 with `message`.
int checkMenu(const HandlerMenu& menu, const ShellHostCommand& host, std::string& message);

// The files of each format (the writers only plan; nothing is touched).
void planDolphinMenu(const HandlerMenu& menu, const ShellHostCommand& host, const DesktopFolders& folders,
                     std::vector<PlannedFile>& files);
void planFileManagerActions(const HandlerMenu& menu, const ShellHostCommand& host,
                            const DesktopFolders& folders, std::vector<PlannedFile>& files);
void planNautilusScripts(const HandlerMenu& menu, const ShellHostCommand& host, const DesktopFolders& folders,
                         std::vector<PlannedFile>& files);
// caja-actions keeps the order of the top level in its own preferences
// ($configHome/caja-actions/caja-actions.conf, [runtime]
// items-level-zero-order=ID;ID;...). On its first start it writes there every
// action it finds, our commands included, and whatever is listed there shows
// at the top level, outside our submenu. Our menu's id takes our commands'
// places (or comes last); `groupAdded` tells whether [runtime] had to be
// added.
std::string cajaActionsConfPath(const DesktopFolders& folders);
std::string addCajaLevelZero(const std::string& text, bool& groupAdded);
// Takes our ids out again; a key left empty goes, and so does the group when
// we added it and nothing else is in it.
std::string stripCajaLevelZero(const std::string& text, bool groupAdded);

void planNemoActions(const HandlerMenu& menu, const ShellHostCommand& host, const DesktopFolders& folders,
                     std::vector<PlannedFile>& files);

}  // namespace kv::shell
