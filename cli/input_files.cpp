/*
 * Checks paths before a command uses them, and turns text into forms the output can take. The
 * problem functions return an empty string when all is well, or a reason the caller puts after the
 * path. inputProblem and encryptedFileProblem both go through openRegularFile, and
 * encryptedFileProblem then reads only the header. validUtf8 walks the text with sequenceLength,
 * keeping each well-formed UTF-8 sequence and escaping every other byte.
 */
#include "cli/input_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "engine/cipher/cipher_id.h"
#include "engine/ops/file_format.h"
#include "engine/ops/file_info.h"
#include "platform/atomic_file.h"
#include "platform/file_descriptor.h"
#include "platform/regular_file.h"

namespace kv::cli {

namespace {

// Length of the UTF-8 sequence starting at `at`, or 0 when it is not a
// well-formed one (overlong forms, surrogates and values past U+10FFFF
// included).
size_t sequenceLength(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length;
  // Only the second byte gets a narrower range for some leads; every later byte must lie in the
  // continuation range 0x80..0xBF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 needs a second byte of A0 or more, else the form is overlong; ED needs 9F or less, which
    // shuts out surrogates (ED A0 80 would be U+D800).
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 below 90 would be overlong and F4 above 8F would pass U+10FFFF; leads C0, C1 and F5..FF
    // fall to the else branch.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off at the end of the text is not well formed, so validUtf8 escapes its bytes
  // one by one.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

int openRegularFile(const std::string& path, struct stat& status, std::string& problem) {
  int error = 0;
  const int fd = kv::openRegularFile(path, status, error);
  if (fd >= 0) return fd;
  // An error of 0 with no descriptor means the path opened but is not a regular file, so the file
  // kind is named from status.st_mode instead.
  problem = error != 0 ? std::string("cannot open it: ") + std::strerror(error)
                       : std::string("not a regular file (") + fileKindName(status.st_mode) + ")";
  return -1;
}

std::string inputProblem(const std::string& path) {
  struct stat st;
  std::string problem;
  const FileDescriptor fd(openRegularFile(path, st, problem));
  return problem;
}

std::string encryptedFileProblem(const std::string& path) {
  struct stat st;
  std::string problem;
  const FileDescriptor fd(openRegularFile(path, st, problem));
  if (fd.get() < 0) return problem;
  EncryptedFileInfo info;
  // The size from the status taken at opening lets the header check judge TooShort and TooLong;
  // errno is read right after the failure, before anything can change it.
  if (!describeEncryptedHeader(fd.get(), static_cast<uint64_t>(st.st_size), info))
    return std::string("cannot read it: ") + std::strerror(errno);
  switch (info.status) {
    case FileInfoStatus::Ok: return "";
    case FileInfoStatus::TooShort: return "not an encrypted file: too short";
    case FileInfoStatus::TooLong:
      return "not an encrypted file: 4 GiB or more, longer than any encrypted file";
    case FileInfoStatus::UnknownMethod: return "not an encrypted file: its first byte is no method 1..20";
    case FileInfoStatus::UnknownFlags:
      return "not an encrypted file: its flags byte is not one Korvessan writes";
  }
  return "";
}

std::string outputProblem(const std::string& path) {
  const std::string directory = directoryPart(path);
  const std::string name = namePart(path);
  if (name.empty()) return std::strerror(EISDIR);
  struct stat st;
  if (::stat(directory.empty() ? "." : directory.c_str(), &st) != 0) {
    return "cannot use the folder " + (directory.empty() ? std::string(".") : directory) + ": " +
           std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return directory + ": " + std::strerror(ENOTDIR);
  // pathconf gives -1 when there is no limit or it fails, so NAME_MAX is used for any value of 0
  // or less; PATH_MAX counts the terminating null, hence >=.
  const long nameMax = ::pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
  if (name.size() > static_cast<size_t>(nameMax > 0 ? nameMax : NAME_MAX) || path.size() >= PATH_MAX)
    return std::strerror(ENAMETOOLONG);
  // An existing directory at the path is refused; an existing file passes this check.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (::access(directory.empty() ? "." : directory.c_str(), W_OK | X_OK) != 0)
    return "cannot write in the folder " + (directory.empty() ? std::string(".") : directory) + ": " +
           std::strerror(errno);
  return "";
}

std::string validUtf8(const std::string& text) {
  std::string valid;
  valid.reserve(text.size());
  // Example: "caf\xE9" keeps "caf", and E9 opens a three-byte sequence with nothing after it, so
  // it is written as the four characters \xe9.
  for (size_t at = 0; at < text.size();) {
    const size_t length = sequenceLength(text, at);
    if (length == 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[at]));
      valid += hex;
      ++at;
    } else {
      valid.append(text, at, length);
      at += length;
    }
  }
  return valid;
}

std::string skippedKeyFileText(const std::string& path) {
  const std::string problem = inputProblem(path);
  return path + ": " + (problem.empty() ? std::string("cannot read it") : problem);
}

// Only ASCII letters are folded: ".KVK" or ".Kvk" gives true, the exact ".kvk" gives false, and so
// does any name shorter than four characters.
bool looksLikeKeyFileName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ending = path.substr(path.size() - 4);
  for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ending == ".kvk" && path.compare(path.size() - 4, 4, ".kvk") != 0;
}

}  // namespace kv::cli
