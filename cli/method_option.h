#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kv::cli {

// A METHOD argument: a method number 1..20, or CIPHER-MODE with CIPHER one
// of blowfish, cast, gost, idea, rc5 and MODE one of ecb, cbc, ofb, cfb
// (letter case ignored). Empty when it is neither.
std::optional<uint8_t> parseMethod(const std::string& text);

// "Blowfish, Cipher Block Chaining" for a valid method; "" otherwise.
std::string methodText(uint8_t method);
// "blowfish-cbc"
std::string methodName(uint8_t method);
// The chaining mode as the encryption dialog names it ("Electronic
// Codebook", "Cipher Block Chaining", "Output Feedback", "Cipher Feedback").
const char* modeText(uint8_t method);

}  // namespace kv::cli
