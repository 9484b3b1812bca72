#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hive_contents.h"

namespace kv {

// A small registry: hives of keys holding typed, named values, kept as text
// files under $XDG_CONFIG_HOME/korvessan/ ($HOME/.config/korvessan/ when
// XDG_CONFIG_HOME is unset or not absolute).
//
// Every operation reads the hive file at the moment it is called, so a value
// written by one process counts in every other process at its next read.
// Changes are read-modify-write under an advisory lock (flock on a lock file
// beside the hive) and replace the hive atomically: a temporary file in the
// same directory, synced, then renamed over the old one, with mode 0600.
// The directory is created with mode 0700 when missing. The text of a hive
// file is HiveContents' business (platform/hive_contents.h).
enum class Hive { CurrentUser, ClassesRoot, LocalMachine };

// The directory of the hive files without a trailing '/', or "" when
// neither XDG_CONFIG_HOME nor HOME is an absolute path.
std::string registryDirectory();
// The file of a hive: user.reg, classes.reg or machine.reg in that
// directory ("" when there is none).
std::string hiveFilePath(Hive hive);

// Readers. A missing hive file is an empty hive.
bool registryKeyExists(Hive hive, std::string_view keyPath);
RegStatus registryGetValue(Hive hive, std::string_view keyPath, std::string_view name, RegValue& value);
// Copies the value's bytes into `buffer`, whatever its type. On entry `size`
// is the buffer's capacity; on return the value's length. MoreData (buffer
// untouched) when the value does not fit.
RegStatus registryQueryValue(Hive hive, std::string_view keyPath, std::string_view name, uint8_t* buffer,
                             uint32_t& size);

// Writers. Each is one locked read-modify-write of the hive file.
struct RegWrite {
  std::string name;  // "" is the key's default value
  RegValue value;
};
RegStatus registryCreateKey(Hive hive, std::string_view keyPath);
// Sets the values in one rewrite. Without `createKey` a missing key gives
// NotFound and nothing is written.
RegStatus registrySetValues(Hive hive, std::string_view keyPath, const std::vector<RegWrite>& values,
                            bool createKey);
RegStatus registrySetValue(Hive hive, std::string_view keyPath, std::string_view name, const RegValue& value,
                           bool createKey);
RegStatus registryDeleteValue(Hive hive, std::string_view keyPath, std::string_view name);
// Deletes the key with all its subkeys.
RegStatus registryDeleteKey(Hive hive, std::string_view keyPath);

}  // namespace kv
