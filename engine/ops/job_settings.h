#pragma once

#include <cstdint>
#include <string>

#include "engine/cipher/mode_transform.h"

namespace kv {

// What to do with every file of one run.
struct JobSettings {
  // Runs SelectMethod for `method`; an invalid method leaves the transforms
  // empty and the lengths 0.
  explicit JobSettings(uint8_t method);

  std::string outputName;  // output file name, or full output path
  std::string outputDir;   // output directory with its trailing '/'
  ModeTransform encrypt = nullptr;
  ModeTransform decrypt = nullptr;
  uint8_t method = 0;        // method number 1..20
  uint32_t keyLength = 0;    // key length of the method's cipher
  uint32_t blockLength = 0;  // 8 for every method
  int32_t overwrite = 0;     // overwrite existing outputs
  int32_t saveKeyId = 0;     // store the key ID in user-key files
};

}  // namespace kv
