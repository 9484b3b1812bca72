/*
 * Writes single preferences under the user's settings key: a byte as a one-byte binary value, a
 * count as a DWORD. Each returns true only when the store reports Ok.
 */
#include "engine/ui/setting_writer.h"

#include "engine/ui/settings.h"
#include "platform/registry.h"

namespace kv {

bool WriteByteSetting(const char* name, uint8_t value) {
  return registrySetValue(Hive::CurrentUser, setting::kKeyPath, name, RegValue::binary(&value, 1), true) ==
         RegStatus::Ok;
}

// The int32 is stored bit for bit as a DWORD, so a negative value keeps its two's-complement
// pattern.
bool WriteCountSetting(const char* name, int32_t value) {
  return registrySetValue(Hive::CurrentUser, setting::kKeyPath, name,
                          RegValue::dword(static_cast<uint32_t>(value)), true) == RegStatus::Ok;
}

}  // namespace kv
