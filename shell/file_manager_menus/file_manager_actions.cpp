// The freedesktop file-manager actions (PCManFM-Qt, Caja): a menu entry
// listing one action entry per command.
#include <algorithm>
#include <cstring>

#include "shell/file_manager_menus/menu_common.h"
#include "shell/file_manager_menus/menu_quoting.h"

namespace kv::shell {

namespace {

// kMenuId names both the menu's file and its entry in Caja's level-zero list. Command ids share
// kCommandIdPrefix, so isOurId recognizes every id written here.
constexpr char kMenuId[] = "korvessan";
constexpr char kCommandIdPrefix[] = "korvessan-command-";
constexpr char kRuntimeGroup[] = "[runtime]";
constexpr char kLevelZeroKey[] = "items-level-zero-order";

std::string commandId(int commandOffset) { return kCommandIdPrefix + std::to_string(commandOffset); }

// rfind(prefix, 0) is a starts-with test: "korvessan-command-3" matches, and "korvessan2" does
// not.
bool isOurId(const std::string& id) { return id == kMenuId || id.rfind(kCommandIdPrefix, 0) == 0; }

std::string trimmed(const std::string& text) {
  // Empty or whitespace-only text gives an empty string.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A key file as lines, each with its own line end.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  // Each line keeps its own '\n', and a last line without one is kept as is, so joined(linesOf(t))
  // reproduces t exactly.
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, next - at));
    at = next;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// The [runtime] header's index and the end of its group; npos when absent.
struct RuntimeGroup {
  // header is the index of the [runtime] line, end is one past the group's last line, and key is
  // the index of the level-zero line.
  size_t header = std::string::npos;
  size_t end = 0;
  size_t key = std::string::npos;
};

RuntimeGroup findRuntimeGroup(const std::vector<std::string>& lines) {
  RuntimeGroup group;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (trimmed(lines[i]) == kRuntimeGroup) {
      group.header = i;
      break;
    }
  }
  if (group.header == std::string::npos) return group;
  group.end = group.header + 1;
  // The group ends at the next line that starts with '[' after trimming, or at the end of the
  // text. When the key appears more than once, the last one wins.
  while (group.end < lines.size() && trimmed(lines[group.end]).rfind('[', 0) != 0) {
    const std::string line = trimmed(lines[group.end]);
    // The key name must be followed, after optional spaces, by '=', so "items-level-zero-order-x="
    // is not taken.
    if (line.rfind(kLevelZeroKey, 0) == 0 &&
        trimmed(line.substr(std::strlen(kLevelZeroKey))).rfind('=', 0) == 0) {
      group.key = group.end;
    }
    ++group.end;
  }
  return group;
}

std::vector<std::string> keyIds(const std::string& line) {
  std::vector<std::string> ids;
  // The value is split at ';' and each piece trimmed; empty pieces are dropped, so "a; b;" gives a
  // and b.
  const std::string value = trimmed(line.substr(line.find('=') + 1));
  for (size_t at = 0; at <= value.size();) {
    const size_t semi = std::min(value.find(';', at), value.size());
    const std::string id = trimmed(value.substr(at, semi - at));
    if (!id.empty()) ids.push_back(id);
    at = semi + 1;
  }
  return ids;
}

std::string lineEnd(const std::string& line) {
  // A CRLF ending is reproduced so rewritten lines match the rest of the file.
  if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) return "\r\n";
  return "\n";
}

std::string keyLine(const std::vector<std::string>& ids, const std::string& end) {
  std::string line = std::string(kLevelZeroKey) + "=";
  for (const std::string& id : ids) line += id + ";";
  return line + end;
}

}  // namespace

std::string cajaActionsConfPath(const DesktopFolders& folders) {
  return folders.configHome + "/caja-actions/caja-actions.conf";
}

// There are three cases. With no [runtime] group, a group holding only our menu is appended and
// groupAdded is set so the strip can remove it later. A group without the key gets the key
// inserted right after its header. When the key exists, every id of ours is dropped and kMenuId is
// put back once, where the first one stood.
std::string addCajaLevelZero(const std::string& text, bool& groupAdded) {
  std::vector<std::string> lines = linesOf(text);
  const RuntimeGroup group = findRuntimeGroup(lines);
  groupAdded = group.header == std::string::npos;
  if (groupAdded) {
    std::string out = text;
    // Makes the appended group start on its own line.
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out + kRuntimeGroup + "\n" + keyLine({kMenuId}, "\n");
  }
  if (group.key == std::string::npos) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(group.header) + 1,
                 keyLine({kMenuId}, lineEnd(lines[group.header])));
    return joined(lines);
  }
  std::vector<std::string> ids;
  size_t menuAt = std::string::npos;
  for (const std::string& id : keyIds(lines[group.key])) {
    if (!isOurId(id)) {
      ids.push_back(id);
    } else if (menuAt == std::string::npos) {
      menuAt = ids.size();
    }
  }
  // With none of ours listed, menuAt is npos and the menu goes to the end.
  // "a;korvessan-command-1;b;" becomes "a;korvessan;b;", and "a;b;" becomes "a;b;korvessan;".
  ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(std::min(menuAt, ids.size())), kMenuId);
  lines[group.key] = keyLine(ids, lineEnd(lines[group.key]));
  return joined(lines);
}

// Removes our ids from the key. If other ids remain, the key is kept with them. Otherwise the key
// line is deleted, and the whole group goes too, but only when groupAdded says it was appended and
// it now holds only blank lines.
std::string stripCajaLevelZero(const std::string& text, bool groupAdded) {
  std::vector<std::string> lines = linesOf(text);
  RuntimeGroup group = findRuntimeGroup(lines);
  // Text without the key comes back unchanged.
  if (group.key == std::string::npos) return text;
  std::vector<std::string> ids = keyIds(lines[group.key]);
  std::erase_if(ids, isOurId);
  if (!ids.empty()) {
    lines[group.key] = keyLine(ids, lineEnd(lines[group.key]));
    return joined(lines);
  }
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(group.key));
  // The group's end moves back one because a line inside it was removed.
  --group.end;
  bool groupEmpty = true;
  for (size_t i = group.header + 1; i < group.end; ++i) groupEmpty &= trimmed(lines[i]).empty();
  if (groupAdded && groupEmpty) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(group.header),
                lines.begin() + static_cast<std::ptrdiff_t>(group.end));
  }
  return joined(lines);
}

void planFileManagerActions(const HandlerMenu& menu, const ShellHostCommand& host,
                            const DesktopFolders& folders, std::vector<PlannedFile>& files) {
  // Writes one action file per command and one menu file listing them, all in the data home's
  // file-manager/actions folder.
  const std::string folder = folders.dataHome + "/file-manager/actions/";
  std::string items;
  for (const HandlerMenuEntry& entry : menu.entries) {
    if (entry.separator) {
      // A SEPARATOR in ItemsList places a line between the listed actions.
      items += "SEPARATOR;";
      continue;
    }
    const std::string id = commandId(entry.commandOffset);
    items += id + ";";
    std::string content = "[Desktop Entry]\n";
    content += kMarkerLine;
    content += "Type=Action\n";
    // Names are scanned for the same field codes as Exec.
    content += "Name=" + keyFileValue(doublePercents(entry.text)) + "\n";
    content += "Profiles=files;\n";
    content += "\n[X-Action-Profile files]\n";
    content += "MimeTypes=all/allfiles;inode/directory;\n";
    // The action shows only when at least one item is selected.
    content += "SelectionCount=>0\n";
    content += "Exec=" + keyFileValue(desktopExecLine(commandArguments(host, entry.commandOffset))) + "\n";
    // The file is named after its id, so ItemsList can refer to it.
    files.push_back({folder + id + ".desktop", content, 0644});
  }
  std::string content = "[Desktop Entry]\n";
  content += kMarkerLine;
  content += "Type=Menu\n";
  content += "Name=" + keyFileValue(doublePercents(menu.title)) + "\n";
  // Lists the action ids in the handler's order; each matches an action file name without
  // ".desktop".
  content += "ItemsList=" + items + "\n";
  files.push_back({folder + kMenuId + ".desktop", content, 0644});
}

}  // namespace kv::shell
