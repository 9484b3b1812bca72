#include "engine/cipher/gost.h"

#include "platform/secure_zero.h"

namespace kv {

namespace {

// Row 1 substitutes bits 31-28, row 2 bits 27-24, ..., row 8 bits 3-0.
// kTables[b] maps the byte at bits 8b..8b+7 to its substituted byte in
// place, already rotated left by 11.
constexpr std::array<std::array<uint32_t, 256>, 4> buildTables() {
  const auto& rows = Gost::kSBoxRows;
  std::array<std::array<uint32_t, 256>, 4> tables{};
  for (int b = 0; b < 4; ++b) {
    const int highRow = 6 - 2 * b;  // byte 3 (bits 31-24) uses rows 1 and 2
    for (int v = 0; v < 256; ++v) {
      uint32_t merged = static_cast<uint32_t>(rows[highRow][v >> 4] << 4 | rows[highRow + 1][v & 15]);
      tables[b][v] = std::rotl(merged << (8 * b), 11);
    }
  }
  return tables;
}

}  // namespace

const std::array<std::array<uint32_t, 256>, 4> Gost::kTables = buildTables();

uint32_t Gost::roundFunction(uint32_t x) { return f(x); }

Gost::~Gost() { secureZeroObject(k_); }

void Gost::SetKey(const uint8_t* key, uint32_t length) {
  uint8_t bytes[32] = {};
  for (uint32_t i = 0; i < length && i < kKeyLength; ++i) bytes[i] = key[i];
  for (int i = 0; i < 8; ++i) k_[i] = block::readBE32(bytes + 4 * i);
  secureZeroObject(bytes);
}

void Gost::EncryptBlock(const uint8_t in[8], uint8_t out[8]) const { store(out, encrypt(load(in))); }

void Gost::DecryptBlock(const uint8_t in[8], uint8_t out[8]) const { store(out, decrypt(load(in))); }

}  // namespace kv
