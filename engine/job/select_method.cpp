/*
 * Derives a job's transform pair and key length from its method number through the mode and cipher
 * lookups; every method shares one block length.
 */
#include "engine/job/select_method.h"

#include "engine/cipher/cipher_id.h"
#include "engine/job/job_settings.h"
#include "engine/modes/mode_transform.h"

namespace kv {

void SelectMethod(JobSettings& settings) {
  if (!isValidMethod(settings.method)) return;
  settings.encrypt = encryptTransformOf(settings.method);
  settings.decrypt = decryptTransformOf(settings.method);
  settings.keyLength = keyLengthOf(cipherOf(settings.method));
  settings.blockLength = kCipherBlockLength;
}

}  // namespace kv
