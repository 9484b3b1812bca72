/*
 * Constructors and destructor of the run's settings and key material.
 */
#include "engine/ops/job_settings.h"

#include "engine/cipher/select_method.h"
#include "engine/ops/key_material.h"
#include "platform/secure_zero.h"

namespace kv {

JobSettings::JobSettings(uint8_t methodNumber) : method(methodNumber) { SelectMethod(*this); }

KeyMaterial::KeyMaterial() : saltDigest(20), checkDigest(20) {}

// The key ID is wiped when the material goes away.
KeyMaterial::~KeyMaterial() { secureZeroObject(keyId); }

}  // namespace kv
