/*
 * Converts GUIDs to and from the braced registry text form. guidToString prints fixed-width
 * upper-case hex fields, while guidFromString first checks the length, braces and hyphen positions
 * and then reads each field with readHex, failing at the first non-hex character.
 */
#include "platform/com/com_types.h"

#include <cstdio>

namespace kv::com {

std::string guidToString(const GUID& guid) {
  // 38 characters of the braced form plus the terminating null.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// `digits` hexadecimal digits from `text` at `at`.
bool readHex(std::string_view text, size_t at, int digits, uint32_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    const int v = hexValue(text[at + i]);
    if (v < 0) return false;
    // Shifts in one digit per step, most significant first: "1F" gives 1, then (1 << 4) | 15 = 31.
    value = (value << 4) | static_cast<uint32_t>(v);
  }
  return true;
}

}  // namespace

std::optional<GUID> guidFromString(std::string_view text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-') {
    return std::nullopt;
  }
  GUID guid;
  uint32_t value = 0;
  if (!readHex(text, 1, 8, value)) return std::nullopt;
  guid.Data1 = value;
  if (!readHex(text, 10, 4, value)) return std::nullopt;
  guid.Data2 = static_cast<uint16_t>(value);
  if (!readHex(text, 15, 4, value)) return std::nullopt;
  guid.Data3 = static_cast<uint16_t>(value);
  // Start of each two-digit byte of Data4; the jump from 22 to 25 skips the hyphen at 24.
  static constexpr size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!readHex(text, kByteAt[i], 2, value)) return std::nullopt;
    guid.Data4[i] = static_cast<uint8_t>(value);
  }
  return guid;
}

}  // namespace kv::com
