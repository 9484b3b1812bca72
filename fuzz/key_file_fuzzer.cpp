// The key-file reader: the search for the key file of an encrypted file in
// a directory of candidates, the reading of n + 24 bytes and both layouts'
// parsers, on arbitrary files.
//
// Input: n (the key length), a flags byte, then files as [length][bytes]:
// the first is the file to decrypt, the others are key files k1.kvk, k2.kvk
// and so on. Flags add a subdirectory, a dangling link and a FIFO that
// match the pattern, search with a name prefix instead of a bare directory,
// and read the last file as a raw key file.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/keys/key_file.h"
#include "fuzz_support.h"
#include "platform/byte_buffer.h"
#include "silent_host.h"

using namespace kv;

namespace {

constexpr uint8_t kNamePrefix = 1, kSubdirectory = 2, kDanglingLink = 4, kFifo = 8, kMissingInput = 16,
                  kRawLast = 32;

// The first `count` bytes of `bytes`, zero-filled where it is shorter.
std::vector<uint8_t> head(const std::string& bytes, size_t offset, size_t count) {
  std::vector<uint8_t> out(count, 0);
  for (size_t i = 0; i < count && offset + i < bytes.size(); ++i)
    out[i] = static_cast<uint8_t>(bytes[offset + i]);
  return out;
}

void checkParsed(const ByteBuffer& bytes, uint32_t n, bool withKeyId) {
  const LoadedKey loaded = withKeyId ? parseKeyFile(bytes, n) : parseRawKeyFile(bytes, n);
  const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.length());
  size_t offset = 0;
  if (withKeyId) {
    KV_FUZZ_CHECK(head(text, 0, 16) == std::vector<uint8_t>(loaded.keyId, loaded.keyId + 16));
    offset = 16;
  }
  KV_FUZZ_CHECK(loaded.key.length() == n);
  KV_FUZZ_CHECK(head(text, offset, n) == std::vector<uint8_t>(loaded.key.data(), loaded.key.data() + n));
  KV_FUZZ_CHECK(head(text, offset + n, 8) == std::vector<uint8_t>(loaded.iv, loaded.iv + 8));
}

// ReadKeyFile gives n + 24 bytes: the file's first bytes, then zeros.
ByteBuffer checkedRead(Host& host, const std::string& path, const std::string& content, uint32_t n) {
  bool opened = false;
  ByteBuffer bytes = ReadKeyFile(host, path, n, opened);
  KV_FUZZ_CHECK(opened);
  KV_FUZZ_CHECK(bytes.length() == n + 24);
  KV_FUZZ_CHECK(head(content, 0, n + 24) ==
                std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.length()));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::isolateSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t n = data[0];
  const uint8_t flags = data[1];
  std::vector<std::string> files;
  for (size_t pos = 2; pos < size && files.size() < 8;) {
    const size_t length = std::min<size_t>(data[pos], size - pos - 1);
    files.emplace_back(reinterpret_cast<const char*>(data + pos + 1), length);
    pos += 1 + length;
  }
  if (files.empty()) return 0;

  const std::string dir = fuzz::makeScratchDir();
  KV_FUZZ_CHECK(!dir.empty());
  const std::string input = dir + "/input.kvp";
  auto write = [](const std::string& path, const std::string& bytes) {
    KV_FUZZ_CHECK(fuzz::writeWholeFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  };
  if ((flags & kMissingInput) == 0) write(input, files[0]);
  const bool rawLast = (flags & kRawLast) != 0 && files.size() >= 2;
  const size_t keyFiles = files.size() - 1 - (rawLast ? 1 : 0);
  for (size_t i = 1; i <= keyFiles; ++i) write(dir + "/k" + std::to_string(i) + ".kvk", files[i]);
  if ((flags & kSubdirectory) != 0) KV_FUZZ_CHECK(::mkdir((dir + "/ksub.kvk").c_str(), 0700) == 0);
  if ((flags & kDanglingLink) != 0) KV_FUZZ_CHECK(::symlink("nothing", (dir + "/kgone.kvk").c_str()) == 0);
  if ((flags & kFifo) != 0) KV_FUZZ_CHECK(::mkfifo((dir + "/kpipe.kvk").c_str(), 0600) == 0);

  fuzz::SilentHost host;
  const std::vector<uint8_t> wanted = head((flags & kMissingInput) == 0 ? files[0] : std::string(), 2, 16);
  std::string found;
  const std::string directoryText = dir + ((flags & kNamePrefix) != 0 ? "/k" : "/");
  std::vector<std::string> skipped;
  const KeySearch search = FindKeyFile(directoryText, input, found, skipped);
  const bool anyCandidate = keyFiles != 0 || (flags & (kSubdirectory | kDanglingLink | kFifo)) != 0;
  KV_FUZZ_CHECK((search == KeySearch::NoKeyFiles) == !anyCandidate);
  if (search == KeySearch::Found) {
    KV_FUZZ_CHECK(found.rfind(dir + "/k", 0) == 0 && found.size() > 4 &&
                  found.compare(found.size() - 4, 4, ".kvk") == 0);
    std::string content;
    KV_FUZZ_CHECK(fuzz::readWholeFileInto(found, content));
    KV_FUZZ_CHECK(head(content, 0, 16) == wanted);
    checkParsed(checkedRead(host, found, content, n), n, true);
  } else if (search == KeySearch::NoMatch) {
    for (size_t i = 1; i <= keyFiles; ++i) KV_FUZZ_CHECK(head(files[i], 0, 16) != wanted);
  } else if (search == KeySearch::Unreadable) {
    KV_FUZZ_CHECK((flags & kMissingInput) != 0);
  }
  // Only the entries that cannot be read as regular files are skipped.
  for (const std::string& path : skipped)
    KV_FUZZ_CHECK(path == dir + "/kgone.kvk" || path == dir + "/kpipe.kvk");

  if (rawLast) {
    const std::string raw = dir + "/raw.bin";
    write(raw, files.back());
    checkParsed(checkedRead(host, raw, files.back(), n), n, false);
  }
  // Buffers of any length, shorter or longer than the layout needs.
  const ByteBuffer loose(reinterpret_cast<const uint8_t*>(files[0].data()),
                         static_cast<uint32_t>(files[0].size()));
  checkParsed(loose, n, true);
  checkParsed(loose, n, false);
  KV_FUZZ_CHECK(host.messageCount == 0);

  fuzz::removeTree(dir);
  return 0;
}
