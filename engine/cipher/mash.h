#pragma once

#include <cstdint>

namespace kv {

// Stretches `input` into `outputLength` bytes by repeated SHA-1 over 20-byte
// segments tagged (0x00, offset mod 256). The first pass hashes the input;
// each further pass hashes the whole previous buffer. Both lengths are taken
// as 16-bit counts; passes below 2 mean one pass.
void Mash(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t outputLength, int passes);

}  // namespace kv
