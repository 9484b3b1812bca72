/*
 * Writes one setting per call into the current user's settings key. Each writer returns true only
 * on an Ok status. A count is stored as its unsigned 32-bit bit pattern.
 */
#include "engine/settings/setting_writer.h"

#include "engine/settings/settings.h"
#include "platform/registry.h"

namespace kv {

bool writeByteSetting(const char* name, uint8_t value) {
  return registrySetValue(Hive::CurrentUser, setting::kKeyPath, name, RegValue::binary(&value, 1), true) ==
         RegStatus::Ok;
}

bool writeCountSetting(const char* name, int32_t value) {
  return registrySetValue(Hive::CurrentUser, setting::kKeyPath, name,
                          RegValue::dword(static_cast<uint32_t>(value)), true) == RegStatus::Ok;
}

}  // namespace kv
