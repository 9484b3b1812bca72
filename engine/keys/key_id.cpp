#include "engine/keys/key_id.h"

#include <uuid/uuid.h>

#include <cstdio>

#include "platform/secure_zero.h"

namespace kv {

void storeKeyId(const KeyId& id, uint8_t stored[16]) {
  stored[0] = static_cast<uint8_t>(id.data1 >> 24);
  stored[1] = static_cast<uint8_t>(id.data1 >> 16);
  stored[2] = static_cast<uint8_t>(id.data1 >> 8);
  stored[3] = static_cast<uint8_t>(id.data1);
  stored[4] = static_cast<uint8_t>(id.data2 >> 8);
  stored[5] = static_cast<uint8_t>(id.data2);
  stored[6] = static_cast<uint8_t>(id.data3 >> 8);
  stored[7] = static_cast<uint8_t>(id.data3);
  for (int i = 0; i < 8; ++i) stored[8 + i] = id.data4[i];
}

KeyId loadKeyId(const uint8_t stored[16]) {
  KeyId id;
  id.data1 = static_cast<uint32_t>(stored[0]) << 24 | static_cast<uint32_t>(stored[1]) << 16 |
             static_cast<uint32_t>(stored[2]) << 8 | stored[3];
  id.data2 = static_cast<uint16_t>(stored[4] << 8 | stored[5]);
  id.data3 = static_cast<uint16_t>(stored[6] << 8 | stored[7]);
  for (int i = 0; i < 8; ++i) id.data4[i] = stored[8 + i];
  return id;
}

bool isZeroKeyId(const KeyId& id) {
  uint8_t any = 0;
  for (uint8_t b : id.data4) any |= b;
  return id.data1 == 0 && id.data2 == 0 && id.data3 == 0 && any == 0;
}

std::string FormatKeyId(const KeyId& id) {
  char text[33];
  std::snprintf(text, sizeof text, "%08lX%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned long>(id.data1), static_cast<unsigned>(id.data2),
                static_cast<unsigned>(id.data3), id.data4[0], id.data4[1], id.data4[2], id.data4[3],
                id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
  return text;
}

bool newKeyId(KeyId& id) {
  // The 16 bytes of an RFC 4122 UUID are its fields most significant byte
  // first (time_low, time_mid, time_hi_and_version, then clock sequence and
  // node), which is the key ID's stored form: data1 = bytes 0..3, data2 =
  // bytes 4..5, data3 = bytes 6..7, data4 = bytes 8..15. The key ID text is
  // therefore the UUID's usual text without the dashes.
  uuid_t uuid;
  uuid_clear(uuid);
  uuid_generate_random(uuid);
  id = loadKeyId(uuid);
  secureZero(uuid, sizeof uuid);
  return !isZeroKeyId(id);
}

}  // namespace kv
