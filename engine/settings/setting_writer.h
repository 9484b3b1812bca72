#pragma once

#include <cstdint>

namespace kv {

// Writes one of the seven settings by itself, in the type the preferences
// sheet stores it in (a byte as a 1-byte binary value, a count as a dword),
// creating the settings key when it is missing. The caller checks the
// value's range. False when nothing could be written.
bool writeByteSetting(const char* name, uint8_t value);
bool writeCountSetting(const char* name, int32_t value);

}  // namespace kv
