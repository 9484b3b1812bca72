#pragma once

#include <string>

namespace kv::test {

// A file's bytes (empty when it cannot be read), and a file made of
// `bytes` (false when it could not be written whole).
std::string readWhole(const std::string& path);
bool writeWhole(const std::string& path, const std::string& bytes);

}  // namespace kv::test
