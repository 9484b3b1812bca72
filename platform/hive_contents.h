#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The text format of a registry hive (platform/registry.h keeps the files).
//
// The file looks like a registry export:
//
//   Korvessan Registry Hive 1
//
//   [Software\Tolbrek\Korvessan 1.2]
//   "Mode"=hex:02
//   "Mash iterations"=dword:000000c8
//   @="default value text"
//   "Name"="text with \\ and \" escaped"
//
// Key paths are relative to the hive and use '\' between their parts. Key
// and value names compare without regard to ASCII letter case and keep the
// spelling they were first written with. The reader is forgiving: the header
// is optional, lines that do not parse (and values under a section that does
// not parse) are ignored, "\r\n" line ends, a UTF-8 byte order mark, ';'
// comments and hex lists continued over several lines with a final '\' are
// accepted. At most kMaxHiveFileSize bytes of a hive are read (a longer file
// is cut after its last whole line within that size), values longer than
// kMaxRegValueSize and entries beyond kMaxHiveEntries are dropped.

enum class RegType : uint8_t { Binary, Dword, String };

enum class RegStatus {
  Ok,
  NotFound,         // the key or the value does not exist
  MoreData,         // the value is larger than the caller's buffer
  InvalidArgument,  // a name or value the file format cannot hold
  Failed,           // the hive could not be read, locked or written
};

struct RegValue {
  RegType type = RegType::Binary;
  // Binary: the bytes; Dword: 4 bytes, little-endian; String: the text's
  // bytes, without a terminator.
  std::vector<uint8_t> data;

  static RegValue binary(const uint8_t* bytes, size_t size);
  static RegValue dword(uint32_t value);
  static RegValue string(std::string_view text);
  bool operator==(const RegValue&) const = default;
};

inline constexpr size_t kMaxHiveFileSize = 1u << 20;
inline constexpr size_t kMaxRegValueSize = 64u << 10;
inline constexpr size_t kMaxHiveEntries = 65536;  // keys plus values

// The contents of one hive in memory, as parsed from and written to its
// file. No file access.
class HiveContents {
 public:
  static HiveContents parse(std::string_view text);
  std::string serialize() const;

  // A key exists when it was created or any key below it exists.
  bool keyExists(std::string_view keyPath) const;
  const RegValue* findValue(std::string_view keyPath, std::string_view name) const;

  RegStatus createKey(std::string_view keyPath);
  RegStatus setValue(std::string_view keyPath, std::string_view name, const RegValue& value, bool createKey);
  RegStatus deleteValue(std::string_view keyPath, std::string_view name);
  RegStatus deleteKey(std::string_view keyPath);

  // Checks that a key path, value name or value can be stored: key paths
  // are non-empty parts joined by single '\'; no control characters in
  // paths, names or string values; dwords are 4 bytes; no value is longer
  // than kMaxRegValueSize.
  static bool isValidKeyPath(std::string_view keyPath);
  static bool isValidValueName(std::string_view name);
  static bool isValidValue(const RegValue& value);

 private:
  struct NamedValue {
    std::string name;
    RegValue value;
  };
  struct Key {
    std::string path;
    std::map<std::string, NamedValue> values;  // by folded name
  };
  Key* addKey(std::string_view keyPath);
  Key* findKey(std::string_view keyPath);
  const Key* findKey(std::string_view keyPath) const;

  std::map<std::string, Key> keys_;  // by folded path
  size_t entries_ = 0;
};

}  // namespace kv
