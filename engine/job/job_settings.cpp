/*
 * Device-and-inode records of protected files, JobSettings picking its method's transforms when
 * built, and the key material's sizing and clearing.
 */
#include "engine/job/job_settings.h"

#include <sys/stat.h>

#include <algorithm>

#include "engine/job/key_material.h"
#include "engine/job/select_method.h"
#include "platform/secure_zero.h"

namespace kv {

void ProtectedPaths::add(const std::string& path) {
  struct stat st;
  // A path that cannot be stat'ed is not recorded, so a file created there later is not protected.
  if (::stat(path.c_str(), &st) == 0) ids_.emplace_back(st.st_dev, st.st_ino);
}

bool ProtectedPaths::contains(const std::string& path) const {
  struct stat st;
  // A missing path matches nothing.
  if (::stat(path.c_str(), &st) != 0) return false;
  return std::find(ids_.begin(), ids_.end(), std::make_pair(st.st_dev, st.st_ino)) != ids_.end();
}

JobSettings::JobSettings(uint8_t methodNumber) : method(methodNumber) { SelectMethod(*this); }

// Both digests start at the 20 bytes the format reads from.
KeyMaterial::KeyMaterial() : saltDigest(20), checkDigest(20) {}

KeyMaterial::~KeyMaterial() { secureZeroObject(keyId); }

}  // namespace kv
