/*
 * Reads and writes a file's whole contents in binary mode, so bytes pass through unchanged; a file
 * that cannot be opened reads as empty.
 */
#include "support/whole_files.h"

#include <fstream>
#include <sstream>

namespace kv::test {

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool writeWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The stream's state after flush reports a failed open or write.
  return static_cast<bool>(out.flush());
}

}  // namespace kv::test
