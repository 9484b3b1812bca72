/*
 * Fills DesktopFolders from the XDG base-directory variables. The config and data homes come from
 * their own variables when those are absolute, or else from HOME with the standard suffixes. The
 * config search list comes from XDG_CONFIG_DIRS, or "/etc/xdg" when that variable is unset or
 * empty. The function fails, leaving the folders empty, when either home cannot be derived.
 */
#include "shell/file_manager_menus/file_manager_menus.h"

#include <cstdlib>
#include <string>

namespace kv::shell {

namespace {

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

bool DesktopFolders::fromEnvironment(DesktopFolders& folders) {
  folders = DesktopFolders();
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* data = std::getenv("XDG_DATA_HOME");
  // Relative and empty values are ignored, as the base-directory rules require.
  if (isAbsolute(config)) {
    folders.configHome = withoutTrailingSlashes(config);
  } else if (isAbsolute(home)) {
    folders.configHome = withoutTrailingSlashes(home) + "/.config";
  }
  if (isAbsolute(data)) {
    folders.dataHome = withoutTrailingSlashes(data);
  } else if (isAbsolute(home)) {
    folders.dataHome = withoutTrailingSlashes(home) + "/.local/share";
  }
  // Reset so a half-filled record is never returned.
  if (folders.configHome.empty() || folders.dataHome.empty()) {
    folders = DesktopFolders();
    return false;
  }
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/etc/xdg";
  size_t start = 0;
  // The <= visits the empty piece after a trailing colon; empty and relative pieces are skipped,
  // so "/a::/b" yields /a and /b.
  while (start <= list.size()) {
    size_t colon = list.find(':', start);
    if (colon == std::string::npos) colon = list.size();
    const std::string dir = list.substr(start, colon - start);
    if (isAbsolute(dir.c_str())) folders.configDirs.push_back(withoutTrailingSlashes(dir));
    start = colon + 1;
  }
  return true;
}

}  // namespace kv::shell
