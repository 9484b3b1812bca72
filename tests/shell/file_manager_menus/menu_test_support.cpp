/*
 * Shared helpers for the menu tests: a standard HandlerMenu, a scratch folder removed on
 * destruction, tree snapshots with a diff, a strict key-file reader, and a model of how launchers
 * turn an Exec line plus selected files into argv. launchArguments chains three steps:
 * quotedAsSpecified checks the raw Exec quoting, expandFieldCodes inserts single-quoted files for
 * %F and "%" for "%%", and splitShellWords splits the result as sh would. writeRecordingHost
 * writes a script that dumps $0 and its arguments, NUL-terminated, into the file named by
 * KV_ARGV_RECORD. recordedArguments reads that file back after runProgram has waited for the
 * child.
 */
#include "menu_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/whole_files.h"

namespace kv::test {

namespace fs = std::filesystem;

shell::HandlerMenu normalMenu() {
  shell::HandlerMenu menu;
  menu.title = "Korvessan";
  // Separators carry offset -1; the other entries are numbered 0 to 4 in order, and these are the
  // "--command" values the host expects.
  menu.entries = {{false, "Encrypt with password", 0},
                  {false, "Decrypt with password", 1},
                  {true, "", -1},
                  {false, "Encrypt with user key", 2},
                  {false, "Decrypt with user key", 3},
                  {true, "", -1},
                  {false, "Wipe", 4}};
  return menu;
}

ScratchFolder::ScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR is used only when it is absolute. mkdtemp replaces the X's in place, so pattern becomes
  // the created path.
  std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/kvfmmenus-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ignored);
}

// Keys are paths with the root prefix stripped. Each entry stores its kind, its permission bits
// including the setuid, setgid and sticky bits, and its content or link target. lstat keeps links
// from being followed, and entries that vanish are skipped.
TreeSnapshot snapshot(const std::string& root) {
  TreeSnapshot tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st;
    const std::string path = entry.path().string();
    if (::lstat(path.c_str(), &st) != 0) continue;
    TreeEntry item{'f', static_cast<mode_t>(st.st_mode & 07777), std::string()};
    if (S_ISDIR(st.st_mode)) {
      item.kind = 'd';
    } else if (S_ISLNK(st.st_mode)) {
      item.kind = 'l';
      item.content = fs::read_symlink(entry.path()).string();
    } else {
      item.content = readFile(path);
    }
    tree[path.substr(root.size())] = item;
  }
  return tree;
}

// Reports entries that are missing, changed in kind, mode or content, and added; an empty result
// means identical trees.
std::string describeDifferences(const TreeSnapshot& before, const TreeSnapshot& after) {
  std::ostringstream out;
  for (const auto& [path, entry] : before) {
    const auto it = after.find(path);
    if (it == after.end()) {
      out << "missing: " << path << "\n";
    } else if (!(it->second == entry)) {
      out << "changed: " << path << "\n";
    }
  }
  for (const auto& [path, entry] : after) {
    if (before.find(path) == before.end()) out << "added: " << path << "\n";
  }
  return out.str();
}

void writeFile(const std::string& path, const std::string& content, mode_t mode) {
  // The temporary stream is closed at the end of this statement, so chmod sees the full content.
  // chmod sets the mode regardless of umask.
  std::ofstream(path, std::ios::binary) << content;
  ::chmod(path.c_str(), mode);
}

std::string readFile(const std::string& path) { return readWhole(path); }

void makeFolder(const std::string& path) { fs::create_directories(path); }

namespace {

std::string unescapeValue(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      out += raw[i];
      continue;
    }
    // A lone trailing backslash reads as '\0' and falls into the failing default case.
    const char next = i + 1 < raw.size() ? raw[++i] : '\0';
    switch (next) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: ADD_FAILURE() << "invalid key-file escape in: " << raw;
    }
  }
  return out;
}

}  // namespace

// Blank and '#' lines are skipped, and group headers are registered even when empty. Repeated
// groups or keys, lines without '=', and keys outside a group fail the test.
KeyFile parseKeyFile(const std::string& text) {
  KeyFile file;
  std::string group;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      EXPECT_EQ(line.back(), ']') << line;
      group = line.substr(1, line.size() - 2);
      EXPECT_EQ(file.count(group), 0u) << "group twice: " << group;
      file[group];
      continue;
    }
    const size_t eq = line.find('=');
    EXPECT_NE(eq, std::string::npos) << line;
    EXPECT_FALSE(group.empty()) << "key outside a group: " << line;
    const std::string key = line.substr(0, eq);
    EXPECT_EQ(file[group].count(key), 0u) << "key twice: " << key;
    // Readers ignore spaces around the value, so kept ones must be escaped.
    std::string value = line.substr(eq + 1);
    // An all-space value is cleared by the first erase, since npos erases everything; the second
    // erase then starts at 0 on an empty string.
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    file[group][key] = unescapeValue(value);
  }
  return file;
}

namespace {

// Each quote closes, escapes and reopens the quoting, so "it's" becomes 'it'\''s'.
std::string singleQuoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::optional<std::vector<std::string>> splitShellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\'') {
      const size_t close = line.find('\'', i + 1);
      if (close == std::string::npos) return std::nullopt;
      word += line.substr(i + 1, close - i - 1);
      i = close;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) return std::nullopt;
        if (line[i] == '"') break;
        if (line[i] == '\\' && i + 1 < line.size() &&
            std::string("\"\\`$\n").find(line[i + 1]) != std::string::npos) {
          if (line[++i] != '\n') word += line[i];
          continue;
        }
        word += line[i];
      }
    } else if (c == '\\') {
      if (++i >= line.size()) return std::nullopt;
      if (line[i] != '\n') word += line[i];
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace

// Only "%%" and "%F" are accepted; any other code, or a trailing "%", gives nullopt. For example,
// "run %F" with {"a b", "c"} becomes "run 'a b' 'c'".
std::optional<std::string> expandFieldCodes(const std::string& exec, const std::vector<std::string>& files) {
  std::string line;
  for (size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] != '%') {
      line += exec[i];
      continue;
    }
    const char code = i + 1 < exec.size() ? exec[++i] : '\0';
    if (code == '%') {
      line += '%';
    } else if (code == 'F') {
      for (size_t f = 0; f < files.size(); ++f) line += (f == 0 ? "" : " ") + singleQuoted(files[f]);
    } else {
      return std::nullopt;
    }
  }
  return line;
}

namespace {

// The desktop entry specification's quoting: an argument is either quoted
// in whole, with only " ` $ \ escaped inside, or has no reserved character.
bool quotedAsSpecified(const std::string& exec) {
  // Characters that force an argument into double quotes.
  const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  size_t i = 0;
  while (i < exec.size()) {
    if (exec[i] == ' ') {
      ++i;
      continue;
    }
    if (exec[i] == '"') {
      for (++i;; ++i) {
        if (i >= exec.size()) return false;
        if (exec[i] == '"') break;
        if (exec[i] == '\\') {
          // Inside quotes, a backslash may only precede " ` $ or \, and an unescaped ` or $ is
          // refused.
          if (++i >= exec.size() || std::string("\"`$\\").find(exec[i]) == std::string::npos) return false;
        } else if (exec[i] == '`' || exec[i] == '$') {
          return false;
        }
      }
      ++i;
      // The closing quote must end the argument, so "x"y is refused.
      if (i < exec.size() && exec[i] != ' ') return false;
      continue;
    }
    for (; i < exec.size() && exec[i] != ' '; ++i) {
      if (reserved.find(exec[i]) != std::string::npos) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> launchArguments(const std::string& exec,
                                                        const std::vector<std::string>& files) {
  // Quoting is checked on the raw Exec before %F inserts the single-quoted files, which the
  // specification's rule would not allow.
  if (!quotedAsSpecified(exec)) return std::nullopt;
  const auto line = expandFieldCodes(exec, files);
  if (!line) return std::nullopt;
  return splitShellWords(*line);
}

// execv does no PATH search, so argv[0] must be a path. A failed exec exits the child with 127.
// The result is -1 when fork or waitpid fails or the child dies from a signal, and otherwise its
// exit status.
int runProgram(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void writeRecordingHost(const std::string& path) {
  // Every argument is followed by a NUL, so arguments holding newlines or spaces read back intact.
  writeFile(
      path,
      "#!/bin/sh\n"
      "{ printf '%s\\0' \"$0\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$KV_ARGV_RECORD\"\n",
      0755);
}

// Splits on NUL; bytes after the last NUL are dropped. For example, "a\0b\0" gives {"a", "b"}.
std::vector<std::string> recordedArguments(const std::string& recordPath) {
  const std::string text = readFile(recordPath);
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nul = text.find('\0', start);
    if (nul == std::string::npos) break;
    out.push_back(text.substr(start, nul - start));
    start = nul + 1;
  }
  return out;
}

}  // namespace kv::test
