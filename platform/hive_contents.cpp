/*
 * Holds a registry hive in memory as keys indexed by lower-cased path, each with values indexed by
 * lower-cased name. It reads and writes the hive as text: "[path]" headers followed by `"Name"=`
 * or `@=` lines whose data is a quoted string, a dword: number or a hex: list. Every mutation
 * validates paths, names and values first. A shared entries_ counter of keys plus values, capped
 * at kMaxHiveEntries, is raised by addKey and setValue and lowered by the deletes. parse drops
 * malformed lines one at a time instead of failing the whole text.
 */
#include "platform/hive_contents.h"

#include <algorithm>
#include <cstring>

namespace kv {

namespace {

constexpr std::string_view kHeader = "Korvessan Registry Hive 1";
// A hex list holds at most about three characters per byte, plus spacing.
constexpr size_t kMaxJoinedLine = kMaxRegValueSize * 4 + 1024;

// Only ASCII letters fold; bytes above 0x7F are compared unchanged.
char foldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string fold(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = foldChar(c);
  return folded;
}

bool isControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

bool hasControl(std::string_view text) {
  for (char c : text) {
    if (isControl(c)) return true;
  }
  return false;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs; parse strips '\r' on its own.
std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only s is folded, so prefix must already be lower case; "HEX:" in the text matches "hex:".
bool startsWithFolded(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (foldChar(s[i]) != prefix[i]) return false;
  }
  return true;
}

// A quoted text at the start of `rest` (which starts with '"'), with \\ and
// \" escapes; `rest` is left after the closing quote.
bool parseQuoted(std::string_view& rest, std::string& out) {
  out.clear();
  // Starts at 1 to skip the opening quote the caller has checked.
  size_t i = 1;
  while (i < rest.size()) {
    const char c = rest[i];
    if (c == '"') {
      rest.remove_prefix(i + 1);
      return true;
    }
    if (isControl(c)) return false;
    if (c == '\\') {
      if (i + 1 >= rest.size() || (rest[i + 1] != '\\' && rest[i + 1] != '"')) return false;
      out.push_back(rest[i + 1]);
      i += 2;
    } else {
      out.push_back(c);
      ++i;
    }
    // Checked per character, so an overlong text fails without reading the rest.
    if (out.size() > kMaxRegValueSize) return false;
  }
  return false;  // no closing quote
}

bool parseDword(std::string_view digits, RegValue& value) {
  digits = trim(digits);
  // At most eight hex digits, so the shift never loses bits. Example: "0000001f" gives 31.
  if (digits.empty() || digits.size() > 8) return false;
  uint32_t number = 0;
  for (char c : digits) {
    const int d = hexDigit(c);
    if (d < 0) return false;
    number = number << 4 | static_cast<uint32_t>(d);
  }
  value = RegValue::dword(number);
  return true;
}

bool parseHexList(std::string_view list, RegValue& value) {
  value.type = RegType::Binary;
  value.data.clear();
  list = trim(list);
  // "hex:" with nothing after it is a valid empty binary value.
  if (list.empty()) return true;
  while (true) {
    const size_t comma = list.find(',');
    const std::string_view token = trim(list.substr(0, comma));
    // Empty tokens fail, so "01,,02" and the trailing comma of "01," are rejected, while one-digit
    // tokens such as "f" pass. Example: "01, ff" gives the bytes 0x01 and 0xFF.
    if (token.empty() || token.size() > 2) return false;
    int byte = 0;
    for (char c : token) {
      const int d = hexDigit(c);
      if (d < 0) return false;
      byte = byte << 4 | d;
    }
    if (value.data.size() >= kMaxRegValueSize) return false;
    value.data.push_back(static_cast<uint8_t>(byte));
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// The name of a value line and the text after its '='.
bool splitValueLine(std::string_view line, std::string& name, std::string_view& data) {
  std::string_view rest = line;
  // '@' names the default value, stored as the empty name; `""=` gives the same empty name.
  if (rest.front() == '@') {
    name.clear();
    rest.remove_prefix(1);
  } else if (!parseQuoted(rest, name)) {
    return false;
  }
  rest = trim(rest);
  if (rest.empty() || rest.front() != '=') return false;
  data = trim(rest.substr(1));
  // An empty data part fails here, so callers can read data.front().
  return !data.empty();
}

// A hex list that goes on in the next line: `"Name"=hex:01,02,\`.
bool continuesOnNextLine(std::string_view line) {
  std::string name;
  std::string_view data;
  // Only hex lists continue. A dword or string line ending in '\' is parsed on its own.
  return line.back() == '\\' && splitValueLine(line, name, data) && startsWithFolded(data, "hex:");
}

// `"Name"=data` or `@=data`.
bool parseValueLine(std::string_view line, std::string& name, RegValue& value) {
  std::string_view rest;
  if (!splitValueLine(line, name, rest)) return false;
  // A string must be the whole data part: anything but blanks after its closing quote fails the
  // line.
  if (rest.front() == '"') {
    std::string text;
    if (!parseQuoted(rest, text) || !trim(rest).empty()) return false;
    value = RegValue::string(text);
    return true;
  }
  // Prefixes match without case, so "DWORD:1F" parses too.
  if (startsWithFolded(rest, "dword:")) return parseDword(rest.substr(6), value);
  if (startsWithFolded(rest, "hex:")) return parseHexList(rest.substr(4), value);
  return false;
}

void appendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    // Escapes exactly the two characters parseQuoted unescapes, so the text reads back unchanged.
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

void appendValue(std::string& out, const RegValue& value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  switch (value.type) {
    case RegType::String:
      appendQuoted(out,
                   std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
      break;
    case RegType::Dword: {
      uint32_t number = 0;
      // Little-endian, as RegValue::dword stores it; isValidValue requires four bytes. Example:
      // {0x1f,0,0,0} writes dword:0000001f.
      for (size_t i = 0; i < 4; ++i) number |= static_cast<uint32_t>(value.data[i]) << (8 * i);
      out += "dword:";
      for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kDigits[(number >> shift) & 0xF]);
      break;
    }
    case RegType::Binary:
      out += "hex:";
      for (size_t i = 0; i < value.data.size(); ++i) {
        if (i != 0) out.push_back(',');
        // Two lower-case digits per byte, all on one line: {1,255} writes hex:01,ff.
        out.push_back(kDigits[value.data[i] >> 4]);
        out.push_back(kDigits[value.data[i] & 0xF]);
      }
      break;
  }
}

}  // namespace

// ---- RegValue ----

RegValue RegValue::binary(const uint8_t* bytes, size_t size) {
  RegValue value;
  value.type = RegType::Binary;
  // With size 0, bytes is never read, and the value stays empty.
  if (size != 0) value.data.assign(bytes, bytes + size);
  return value;
}

RegValue RegValue::dword(uint32_t number) {
  RegValue value;
  value.type = RegType::Dword;
  // Low byte first: 0x11223344 is stored as 44 33 22 11.
  value.data = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
  return value;
}

RegValue RegValue::string(std::string_view text) {
  RegValue value;
  value.type = RegType::String;
  value.data.assign(text.begin(), text.end());
  return value;
}

// ---- HiveContents ----

bool HiveContents::isValidKeyPath(std::string_view keyPath) {
  // Also rejected below: an empty segment, that is, two backslashes in a row.
  if (keyPath.empty() || keyPath.front() == '\\' || keyPath.back() == '\\') return false;
  if (keyPath.find("\\\\") != std::string_view::npos) return false;
  return !hasControl(keyPath);
}

bool HiveContents::isValidValueName(std::string_view name) { return !hasControl(name); }

bool HiveContents::isValidValue(const RegValue& value) {
  if (value.data.size() > kMaxRegValueSize) return false;
  switch (value.type) {
    case RegType::Binary: return true;
    // appendValue reads exactly four bytes of a dword, which this check guarantees for stored
    // values.
    case RegType::Dword: return value.data.size() == 4;
    case RegType::String:
      return !hasControl(
          std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
  }
  return false;
}

HiveContents::Key* HiveContents::findKey(std::string_view keyPath) {
  // Paths are looked up folded, so "Foo\Bar" and "foo\bar" are the same key.
  const auto it = keys_.find(fold(keyPath));
  return it == keys_.end() ? nullptr : &it->second;
}

const HiveContents::Key* HiveContents::findKey(std::string_view keyPath) const {
  const auto it = keys_.find(fold(keyPath));
  return it == keys_.end() ? nullptr : &it->second;
}

HiveContents::Key* HiveContents::addKey(std::string_view keyPath) {
  std::string folded = fold(keyPath);
  const auto it = keys_.find(folded);
  // An existing key is returned even at the cap; only new keys count toward entries_.
  if (it != keys_.end()) return &it->second;
  if (entries_ >= kMaxHiveEntries) return nullptr;
  ++entries_;
  Key& key = keys_[std::move(folded)];
  // The first spelling given is kept for serialize.
  key.path = std::string(keyPath);
  return &key;
}

bool HiveContents::keyExists(std::string_view keyPath) const {
  if (!isValidKeyPath(keyPath)) return false;
  const std::string folded = fold(keyPath);
  if (keys_.count(folded) != 0) return true;
  const std::string prefix = folded + "\\";
  const auto below = keys_.lower_bound(prefix);
  // A key also exists when only its subkeys are stored: with just "a\b" present, "A" exists.
  // lower_bound on "a\" lands on the first entry with that prefix.
  return below != keys_.end() && below->first.compare(0, prefix.size(), prefix) == 0;
}

const RegValue* HiveContents::findValue(std::string_view keyPath, std::string_view name) const {
  const Key* key = findKey(keyPath);
  if (key == nullptr) return nullptr;
  const auto it = key->values.find(fold(name));
  return it == key->values.end() ? nullptr : &it->second.value;
}

RegStatus HiveContents::createKey(std::string_view keyPath) {
  if (!isValidKeyPath(keyPath)) return RegStatus::InvalidArgument;
  return addKey(keyPath) != nullptr ? RegStatus::Ok : RegStatus::Failed;
}

RegStatus HiveContents::setValue(std::string_view keyPath, std::string_view name, const RegValue& value,
                                 bool createKey) {
  if (!isValidKeyPath(keyPath) || !isValidValueName(name) || !isValidValue(value))
    return RegStatus::InvalidArgument;
  Key* key = findKey(keyPath);
  if (key == nullptr) {
    // A key that exists only through its subkeys is still a key.
    if (!createKey && !keyExists(keyPath)) return RegStatus::NotFound;
    // Adding turns a key known only through its subkeys into a stored one that can hold values,
    // and it takes an entry.
    key = addKey(keyPath);
    if (key == nullptr) return RegStatus::Failed;
  }
  std::string folded = fold(name);
  const auto it = key->values.find(folded);
  if (it != key->values.end()) {
    // A replacement keeps the first spelling of the name and leaves entries_ unchanged, so it
    // succeeds even at the cap.
    it->second.value = value;
    return RegStatus::Ok;
  }
  if (entries_ >= kMaxHiveEntries) return RegStatus::Failed;
  ++entries_;
  key->values.emplace(std::move(folded), NamedValue{std::string(name), value});
  return RegStatus::Ok;
}

RegStatus HiveContents::deleteValue(std::string_view keyPath, std::string_view name) {
  Key* key = findKey(keyPath);
  // No validation here: an invalid path or name simply finds nothing.
  if (key == nullptr || key->values.erase(fold(name)) == 0) return RegStatus::NotFound;
  --entries_;
  return RegStatus::Ok;
}

RegStatus HiveContents::deleteKey(std::string_view keyPath) {
  if (!keyExists(keyPath)) return RegStatus::NotFound;
  const std::string folded = fold(keyPath);
  auto drop = [this](std::map<std::string, Key>::iterator it) {
    // Each dropped key gives back its own entry and one per value, keeping entries_ equal to keys
    // plus values.
    entries_ -= 1 + it->second.values.size();
    return keys_.erase(it);
  };
  if (const auto it = keys_.find(folded); it != keys_.end()) drop(it);
  // Subkeys sort together right after the prefix "path\".
  const std::string prefix = folded + "\\";
  // The prefix ends in a backslash, so deleting "a" removes "a\b" and "a\b\c" but not "ab".
  for (auto it = keys_.lower_bound(prefix);
       it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
    it = drop(it);
  }
  return RegStatus::Ok;
}

HiveContents HiveContents::parse(std::string_view text) {
  HiveContents contents;
  // A UTF-8 byte order mark at the start is skipped.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Key* current = nullptr;
  std::string joined, name;
  RegValue value;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // A last line without '\n' takes the rest of the text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // After a CRLF line the first trim leaves '\r' at the end. It is cut off here, and blanks
    // before it are trimmed again.
    if (!line.empty() && line.back() == '\r') line = trim(line.substr(0, line.size() - 1));
    if (line.empty() || line.front() == ';') continue;

    if (line.front() == '[') {
      // Every header resets current. Values after an unreadable header are then dropped until the
      // next valid one, instead of landing in the previous key.
      current = nullptr;
      if (line.size() >= 2 && line.back() == ']') {
        const std::string_view path = line.substr(1, line.size() - 2);
        if (isValidKeyPath(path)) current = contents.addKey(path);
      }
      continue;
    }
    // Any other line, including the header line serialize writes, is skipped.
    if (line.front() != '"' && line.front() != '@') continue;

    // A value continued on the next lines (hex lists) ends in '\'.
    if (continuesOnNextLine(line)) {
      // Example: `"b"=hex:01,\` followed by `  02` joins to `"b"=hex:01,02`. Each continuation
      // line is trimmed and loses its trailing backslash.
      joined.assign(line.substr(0, line.size() - 1));
      bool tooLong = false;
      while (!text.empty()) {
        end = text.find('\n');
        std::string_view next = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!next.empty() && next.back() == '\r') next = trim(next.substr(0, next.size() - 1));
        const bool more = !next.empty() && next.back() == '\\';
        if (more) next.remove_suffix(1);
        // Once the joined text is too long, the remaining continuation lines are still read, so
        // the whole value is dropped and parsing resumes after its last line.
        if (!tooLong) {
          joined.append(next);
          tooLong = joined.size() > kMaxJoinedLine;
        }
        if (!more) break;
      }
      if (tooLong) continue;
      // line now views joined, which stays unchanged until the next continued value reassigns it.
      line = joined;
    }
    if (current == nullptr || !parseValueLine(line, name, value)) continue;
    // The key was added at its header, so setValue finds it. A later line with the same name
    // replaces the earlier value, and new values beyond the cap are dropped.
    contents.setValue(current->path, name, value, false);
  }
  return contents;
}

std::string HiveContents::serialize() const {
  std::string out(kHeader);
  out += "\n\n";
  // Keys come out in folded-path order and values in folded-name order, each under its stored
  // spelling, with a blank line after each key.
  for (const auto& [folded, key] : keys_) {
    out += '[';
    out += key.path;
    out += "]\n";
    for (const auto& [foldedName, named] : key.values) {
      // The empty name is written as '@', which parse reads back as the empty name.
      if (named.name.empty()) {
        out += '@';
      } else {
        appendQuoted(out, named.name);
      }
      out += '=';
      appendValue(out, named.value);
      out += '\n';
    }
    out += '\n';
  }
  return out;
}

}  // namespace kv
