#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::test {

using Bytes = std::vector<uint8_t>;

// Hex digits to bytes; spaces are ignored.
Bytes fromHex(std::string_view hex);
std::string toHex(const Bytes& bytes);
std::string toHex(const uint8_t* data, size_t size);

// Deterministic pseudo-random bytes for tests.
Bytes randomBytes(size_t size, uint32_t seed);

}  // namespace kv::test
