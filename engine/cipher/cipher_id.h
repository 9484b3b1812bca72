#pragma once

#include <cstdint>

namespace kv {

// The five block ciphers; every one has 8-byte blocks.
enum class CipherId : uint8_t { Blowfish = 1, Cast128 = 2, Gost = 3, Idea = 4, Rc5 = 5 };

enum class ChainingMode : uint8_t { Ecb = 1, Cbc = 2, Ofb = 3, Cfb = 4 };

constexpr uint8_t kFirstMethod = 1;
constexpr uint8_t kLastMethod = 20;
constexpr uint32_t kCipherBlockLength = 8;

constexpr bool isValidMethod(int method) { return method >= kFirstMethod && method <= kLastMethod; }

// method = 4 * (cipher - 1) + mode
constexpr uint8_t methodNumber(CipherId cipher, ChainingMode mode) {
  return static_cast<uint8_t>(4 * (static_cast<int>(cipher) - 1) + static_cast<int>(mode));
}
constexpr CipherId cipherOf(uint8_t method) { return static_cast<CipherId>((method - 1) / 4 + 1); }
constexpr ChainingMode modeOf(uint8_t method) { return static_cast<ChainingMode>((method - 1) % 4 + 1); }
// ECB and CBC work on whole blocks: their output is padded to 8 bytes; the
// stream modes (OFB, CFB) give as many bytes as they take.
constexpr bool padsToBlocks(uint8_t method) {
  return modeOf(method) == ChainingMode::Ecb || modeOf(method) == ChainingMode::Cbc;
}

// The OFB method of the cipher of `method`; header fields use it.
constexpr uint8_t ofbMethodOf(uint8_t method) { return methodNumber(cipherOf(method), ChainingMode::Ofb); }

// Key length used by passphrase derivation and offered by the key dialogs.
constexpr uint32_t keyLengthOf(CipherId cipher) {
  switch (cipher) {
    case CipherId::Blowfish: return 56;
    case CipherId::Cast128: return 16;
    case CipherId::Gost: return 32;
    case CipherId::Idea: return 16;
    case CipherId::Rc5: return 32;
  }
  return 0;
}

// Names shown to the user.
constexpr const char* cipherName(CipherId cipher) {
  switch (cipher) {
    case CipherId::Blowfish: return "Blowfish";
    case CipherId::Cast128: return "CAST";
    case CipherId::Gost: return "GOST";
    case CipherId::Idea: return "IDEA";
    case CipherId::Rc5: return "RC-5";
  }
  return "";
}

}  // namespace kv
