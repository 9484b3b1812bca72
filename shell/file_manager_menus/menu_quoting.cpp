/*
 * Escapes text for each place a file-manager menu is written: desktop-entry Exec arguments,
 * key-file values, shell words, XML text and file names. Each function is one pass over the bytes
 * with no shared state, so callers layer them; the Nemo writer, for one, passes desktopExecLine's
 * result through keyFileValue.
 */
#include "shell/file_manager_menus/menu_quoting.h"

#include <cstring>

namespace kv::shell {

namespace {

// Characters the desktop entry specification reserves in Exec arguments.
bool isReserved(char c) { return c != '\0' && std::strchr(" \t\n\"'\\><~|&;$*?#()`", c) != nullptr; }

}  // namespace

std::string desktopExecArgument(const std::string& argument) {
  // An empty argument is quoted so it still stands as one argument, written as "".
  bool quote = argument.empty();
  for (char c : argument) quote = quote || isReserved(c);
  std::string out;
  if (quote) out += '"';
  for (char c : argument) {
    // '%' is doubled whether or not the argument is quoted, while backslash escapes are added only
    // inside quotes: a$b%c becomes "a\$b%%c".
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::string desktopExecLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    line += desktopExecArgument(argument);
    line += ' ';
  }
  // Each argument is followed by a space, so %F is always set apart; with no arguments the line is
  // just %F.
  return line + "%F";
}

std::string keyFileValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      // Only a space at either end becomes \s, so " a b" gives \sa b; a lone " " is both first and
      // last and gives \s.
      case ' ': out += (i == 0 || i + 1 == value.size()) ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

std::string doublePercents(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

std::string shellWord(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      // Closes the quote, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string xmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string fileNameForText(const std::string& text) {
  static const char kOneDotLeader[] = "\xE2\x80\xA4";
  if (text == ".") return kOneDotLeader;
  if (text == "..") return std::string(kOneDotLeader) + kOneDotLeader;
  std::string out;
  for (char c : text) {
    if (c == '/') {
      out += "\xE2\x88\x95";  // DIVISION SLASH
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace kv::shell
