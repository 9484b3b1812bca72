/*
 * Checks the key file layer: writing a key file, reading it back for a given key length, finding
 * the key file whose ID matches an encrypted file, reading only regular files, and deciding when
 * two key IDs conflict. ScriptedHost records every message the code shows, so each test checks
 * both the result and whether a warning appeared. TempDir gives a scratch directory whose listing
 * exposes leftover temporary files. A key file here is the 16-byte ID, the n-byte key, then the
 * 8-byte IV, and an encrypted file holds its ID in bytes 2..17.
 */
#include "engine/keys/key_file.h"
#include "platform/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::Bytes;
using test::ScriptedHost;
using test::TempDir;

// The key ID's spacing follows its 4 + 2 + 2 + 8 byte fields and adds no bytes.
const Bytes kKeyId = test::fromHex("01020304 0506 0708 090A0B0C0D0E0F10");
const Bytes kIv = test::fromHex("A1A2A3A4A5A6A7A8");

// Copies a buffer's bytes into a vector so EXPECT_EQ can compare them and print any difference.
Bytes bytesOf(const ByteBuffer& buffer) { return Bytes(buffer.data(), buffer.data() + buffer.length()); }
Bytes bytesOf(const uint8_t* data, size_t size) { return Bytes(data, data + size); }

// Joins byte vectors in order, for building expected file contents such as ID, key and IV.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Requires exactly one message, and that it is the open-failure warning with a single OK button
// and no owner window.
void expectCannotOpen(const ScriptedHost& host) {
  const auto messages = host.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Cannot open file.");
  EXPECT_EQ(messages[0].caption, "Korvessan");
  EXPECT_EQ(messages[0].buttons, MessageButtons::Ok);
  EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(messages[0].owner, 0u);
}

// Only the exact lower-case suffix counts. A name that is just ".kvk" passes, while other cases, a
// longer extension, a trailing separator, the bare word and the empty name fail.
TEST(KeyFile, NamesEndingInDotKvkAreKeyFiles) {
  for (const char* name : {"a.kvk", ".kvk", "/d/x.y.kvk"}) EXPECT_TRUE(isKeyFileName(name)) << name;
  for (const char* name : {"KEY.KVK", "a.Kvk", "a.kvk.bak", "kvk", "a.kvk/", ""})
    EXPECT_FALSE(isKeyFileName(name)) << name;
}

// For n = 56, 10 and 1 the file is exactly ID, key and IV, so n = 10 gives 34 bytes.
TEST(KeyFile, HoldsKeyIdKeyAndIvInNPlus24Bytes) {
  for (uint32_t n : {56u, 10u, 1u}) {
    SCOPED_TRACE(n);
    TempDir dir;
    ScriptedHost host;
    const std::string path = dir.file("user.kvk");
    test::writeFile(path, Bytes(200, 0xEE));  // an older, longer file is replaced
    const Bytes key = test::randomBytes(n, n);
    ASSERT_TRUE(WriteKeyFile(host, path, kKeyId.data(), key.data(), n, kIv.data()));
    EXPECT_TRUE(host.messages().empty());

    const Bytes file = test::readFile(path);
    EXPECT_EQ(file, concat({kKeyId, key, kIv}));
    EXPECT_EQ(file.size(), n + 24);
    EXPECT_EQ(Bytes(file.begin() + 16 + n, file.end()), kIv);  // n = 10: the IV at 26
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The written file has mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"user.kvk"});  // no temporary file left

    bool opened = false;
    // Reading with the same n that wrote the file returns the same ID, key and IV through
    // parseKeyFile.
    const LoadedKey loaded = parseKeyFile(ReadKeyFile(host, path, n, opened), n);
    EXPECT_TRUE(opened);
    EXPECT_EQ(bytesOf(loaded.keyId, 16), kKeyId);
    EXPECT_EQ(bytesOf(loaded.key), key);
    EXPECT_EQ(bytesOf(loaded.iv, 8), kIv);
  }
}

// Each failure returns false and shows the single open-failure warning.
TEST(KeyFile, WriteFailuresAreReported) {
  TempDir dir;
  const Bytes key(16, 0x11);
  {
    SCOPED_TRACE("directory missing");
    ScriptedHost host;
    EXPECT_FALSE(WriteKeyFile(host, dir.file("missing/user.kvk"), kKeyId.data(), key.data(), 16, kIv.data()));
    expectCannotOpen(host);
  }
  {
    // The temporary file is written, but cannot take the place of a directory.
    SCOPED_TRACE("target is a directory");
    ScriptedHost host;
    // Only the directory remains afterwards, so the temporary file is removed when the replace
    // step fails.
    ASSERT_EQ(::mkdir(dir.file("taken.kvk").c_str(), 0700), 0);
    EXPECT_FALSE(WriteKeyFile(host, dir.file("taken.kvk"), kKeyId.data(), key.data(), 16, kIv.data()));
    expectCannotOpen(host);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken.kvk"});
  }
}

// The reader does not check the file against n: it returns n + 24 bytes padded with zeros, and the
// parser assigns the regions.
TEST(KeyFile, ReadsTheLayoutItIsToldAndZeroFillsTheRest) {
  TempDir dir;
  ScriptedHost host;
  const Bytes key10 = test::randomBytes(10, 3);
  const Bytes file34 = concat({kKeyId, key10, kIv});
  test::writeFile(dir.file("short.kvk"), file34);
  test::writeFile(dir.file("KEY.KVK"), file34);

  // A 34-byte key file read with n = 56: 10 key bytes, the 8 IV bytes and 38
  // zeros make the key; the IV is all zero.
  bool opened = false;
  // n = 56 asks for 80 bytes: the file's 34 bytes followed by 46 zeros.
  const ByteBuffer read = ReadKeyFile(host, dir.file("short.kvk"), 56, opened);
  EXPECT_TRUE(opened);
  EXPECT_EQ(read.length(), 80u);
  const LoadedKey asKeyFile = parseKeyFile(read, 56);
  EXPECT_EQ(bytesOf(asKeyFile.key), concat({key10, kIv, Bytes(38, 0)}));
  EXPECT_EQ(bytesOf(asKeyFile.iv, 8), Bytes(8, 0));

  // KEY.KVK is not a ".kvk" name: read raw, the key is the file's first n bytes.
  ASSERT_FALSE(isKeyFileName(dir.file("KEY.KVK")));
  // The raw layout has no ID: with n = 10 the key is file bytes 0..9, the IV is bytes 10..17, and
  // the key ID comes back zero.
  const LoadedKey raw = parseRawKeyFile(ReadKeyFile(host, dir.file("KEY.KVK"), 10, opened), 10);
  EXPECT_EQ(bytesOf(raw.key), Bytes(file34.begin(), file34.begin() + 10));
  EXPECT_EQ(bytesOf(raw.iv, 8), Bytes(file34.begin() + 10, file34.begin() + 18));
  EXPECT_EQ(bytesOf(raw.keyId, 16), Bytes(16, 0));

  // An endless file yields just the n + 24 bytes that are used.
  const ByteBuffer endless = ReadKeyFile(host, "/dev/zero", 10, opened);
  EXPECT_TRUE(opened);
  // /dev/zero never ends, yet the read stops at 10 + 24 = 34 bytes.
  EXPECT_EQ(endless.length(), 34u);
  EXPECT_TRUE(host.messages().empty());
}

// A missing path and a directory both clear opened and give n + 24 zero bytes (40 for n = 16),
// with no message, unlike a failed write.
TEST(KeyFile, UnopenableFilesLoadZerosSilently) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("folder.kvk").c_str(), 0700), 0);
  for (const std::string& path : {dir.file("missing.kvk"), dir.file("folder.kvk")}) {
    SCOPED_TRACE(path);
    ScriptedHost host;
    // Starts as true so the test can see ReadKeyFile clear it.
    bool opened = true;
    const ByteBuffer read = ReadKeyFile(host, path, 16, opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(bytesOf(read), Bytes(40, 0));
    EXPECT_TRUE(host.messages().empty());
  }
}

// ---- Key search ----

// An encrypted file whose bytes 2..17 hold `keyId`.
void writeEncrypted(const std::string& path, const Bytes& keyId) {
  // Two header bytes, the ID at offsets 2..17, then 40 filler bytes.
  test::writeFile(path, concat({Bytes{0x05, 0x03}, keyId, Bytes(40, 0x77)}));
}
void writeKeyFile(const std::string& path, const Bytes& keyId) {
  // Key file in the written layout: ID, a 16-byte key, then the shared IV.
  test::writeFile(path, concat({keyId, Bytes(16, 0x42), kIv}));
}

// Only d.kvk qualifies: a.kvk and e.kvk hold another ID, b.txt has the wrong suffix, and c.kvk is
// a directory.
TEST(KeySearch, FindsTheKeyFileWithTheSameKeyId) {
  TempDir dir;
  const Bytes otherId = test::fromHex("FFEEDDCCBBAA99887766554433221100");
  writeEncrypted(dir.file("report.kvp"), kKeyId);
  writeKeyFile(dir.file("a.kvk"), otherId);
  writeKeyFile(dir.file("b.txt"), kKeyId);  // right ID, not a ".kvk" name
  ASSERT_EQ(::mkdir(dir.file("c.kvk").c_str(), 0700), 0);
  writeKeyFile(dir.file("d.kvk"), kKeyId);
  writeKeyFile(dir.file("e.kvk"), otherId);

  std::string found;
  std::vector<std::string> skipped;
  // The directory is given with a trailing separator, and found receives the full path of the
  // match.
  EXPECT_EQ(FindKeyFile(dir.path() + "/", dir.file("report.kvp"), found, skipped), KeySearch::Found);
  EXPECT_EQ(found, dir.file("d.kvk"));
}

// The IDs are equal only if all 16 bytes match, so an ID that differs only in its last byte is no
// match, even with a zero byte at index 7.
TEST(KeySearch, KeyIdsMustMatchInAllSixteenBytes) {
  TempDir dir;
  Bytes wanted = kKeyId;
  wanted[7] = 0;  // a zero byte before the difference must not end the comparison
  Bytes lastDiffers = wanted;
  lastDiffers[15] ^= 1;
  writeEncrypted(dir.file("report.kvp"), wanted);
  writeKeyFile(dir.file("near.kvk"), lastDiffers);
  std::string found;
  std::vector<std::string> skipped;
  EXPECT_EQ(FindKeyFile(dir.path() + "/", dir.file("report.kvp"), found, skipped), KeySearch::NoMatch);
  // found stays empty on NoMatch.
  EXPECT_TRUE(found.empty());
}

// The directory text is prefixed to names as written. "keys" matches names in the parent that
// start with keys, so keys-old.kvk is found but other.kvk is not. "keys/" searches inside the
// directory.
TEST(KeySearch, DirectoryTextWithoutSeparatorIsANamePrefix) {
  TempDir dir;
  writeEncrypted(dir.file("report.kvp"), kKeyId);
  ASSERT_EQ(::mkdir(dir.file("keys").c_str(), 0700), 0);
  writeKeyFile(dir.file("keys/inside.kvk"), kKeyId);
  writeKeyFile(dir.file("keys-old.kvk"), kKeyId);
  writeKeyFile(dir.file("other.kvk"), kKeyId);

  std::string found;
  std::vector<std::string> skipped;
  EXPECT_EQ(FindKeyFile(dir.file("keys"), dir.file("report.kvp"), found, skipped), KeySearch::Found);
  EXPECT_EQ(found, dir.file("keys-old.kvk"));
  EXPECT_EQ(FindKeyFile(dir.file("keys/"), dir.file("report.kvp"), found, skipped), KeySearch::Found);
  EXPECT_EQ(found, dir.file("keys/inside.kvk"));
}

// NoKeyFiles means no .kvk entry, or no directory at all. NoMatch means .kvk entries exist but
// none matches. Unreadable means key files exist but the encrypted file cannot be read.
TEST(KeySearch, TellsNoKeyFilesFromNoMatchAndUnreadable) {
  TempDir dir;
  const std::string encrypted = dir.file("report.kvp");
  writeEncrypted(encrypted, kKeyId);
  ASSERT_EQ(::mkdir(dir.file("empty").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.file("dirs-only").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.file("dirs-only/sub.kvk").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.file("other").c_str(), 0700), 0);
  writeKeyFile(dir.file("other/x.kvk"), test::fromHex("00000000000000000000000000000001"));
  ASSERT_EQ(::mkdir(dir.file("dangling").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("nowhere", dir.file("dangling/gone.kvk").c_str()), 0);

  struct Case {
    std::string directory, fileToDecrypt;
    KeySearch expected;
    std::vector<std::string> skipped;
  };
  // A .kvk-named directory or dangling link turns NoKeyFiles into NoMatch, and only the link is
  // listed as skipped.
  const std::vector<Case> cases = {
      {dir.file("empty/"), encrypted, KeySearch::NoKeyFiles, {}},
      {dir.file("no-such-dir/"), encrypted, KeySearch::NoKeyFiles, {}},
      // Key files are looked for first.
      {dir.file("empty/"), dir.file("missing.kvp"), KeySearch::NoKeyFiles, {}},
      {dir.file("dirs-only/"), encrypted, KeySearch::NoMatch, {}},
      {dir.file("other/"), encrypted, KeySearch::NoMatch, {}},
      {dir.file("other/"), dir.file("missing.kvp"), KeySearch::Unreadable, {}},
      {dir.file("dangling/"), encrypted, KeySearch::NoMatch, {dir.file("dangling/gone.kvk")}},
  };
  // Each case gets a fresh skipped list, so only that search's skips are compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory + " " + c.fileToDecrypt);
    std::string found;
    std::vector<std::string> skipped;
    EXPECT_EQ(FindKeyFile(c.directory, c.fileToDecrypt, found, skipped), c.expected);
    EXPECT_EQ(skipped, c.skipped);
  }
}

// A dangling link and a FIFO named .kvk are listed in skipped, and the search continues past them.
TEST(KeySearch, KeyFilesThatCannotBeReadAreSkippedAndNamed) {
  TempDir dir;
  writeEncrypted(dir.file("report.kvp"), kKeyId);
  ASSERT_EQ(::symlink("nowhere", dir.file("gone.kvk").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("pipe.kvk").c_str(), 0600), 0);
  writeKeyFile(dir.file("other.kvk"), test::fromHex("00000000000000000000000000000001"));

  std::string found;
  std::vector<std::string> skipped;
  EXPECT_EQ(FindKeyFile(dir.path() + "/", dir.file("report.kvp"), found, skipped), KeySearch::NoMatch);
  // Sorted so the check does not depend on the directory's listing order.
  std::sort(skipped.begin(), skipped.end());
  EXPECT_EQ(skipped, (std::vector<std::string>{dir.file("gone.kvk"), dir.file("pipe.kvk")}));

  // Whatever the listing order, the right key file is still found.
  writeKeyFile(dir.file("right.kvk"), kKeyId);
  skipped.clear();
  EXPECT_EQ(FindKeyFile(dir.path() + "/", dir.file("report.kvp"), found, skipped), KeySearch::Found);
  EXPECT_EQ(found, dir.file("right.kvk"));
}

// Missing bytes read as zeros on both sides. The encrypted file gives eight ID bytes followed by
// eight zeros, and the 8-byte key file reads the same way, so the IDs match.
TEST(KeySearch, MissingBytesOfShortFilesCountAsZero) {
  TempDir dir;
  // Bytes 2..9 of the file to decrypt exist, 10..17 are missing.
  test::writeFile(dir.file("short.kvp"), test::fromHex("0503 1112131415161718"));
  test::writeFile(dir.file("short.kvk"), test::fromHex("1112131415161718"));
  std::string found;
  std::vector<std::string> skipped;
  EXPECT_EQ(FindKeyFile(dir.path() + "/", dir.file("short.kvp"), found, skipped), KeySearch::Found);
  EXPECT_EQ(found, dir.file("short.kvk"));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

using test::Bytes;
using test::TempDir;

// What the prefix reader makes of each kind of path: regular files of any
// length give their bytes; FIFOs (with or without a writer), devices,
// folders and missing names are refused at once, never waited on.
TEST(ReadRegularFilePrefix, ReadsRegularFilesAndRefusesEverythingElseWithoutBlocking) {
  TempDir dir;
  test::writeFile(dir.file("long"), Bytes{1, 2, 3, 4, 5});
  test::writeFile(dir.file("one"), Bytes{9});
  test::writeFile(dir.file("empty"), Bytes{});
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
  // A link to a FIFO is refused like the FIFO itself, so the type check follows the link.
  ASSERT_EQ(::symlink(dir.file("fifo").c_str(), dir.file("link-to-fifo").c_str()), 0);
  // A regular file fills at most the 3-byte buffer and returns the count. Any other type returns
  // -1 with EINVAL, and a missing or empty path returns -1 with ENOENT.
  const struct {
    std::string path;
    ssize_t result;
    Bytes bytes;  // the 3-byte buffer afterwards
    int error;
  } cases[] = {
      {dir.file("long"), 3, {1, 2, 3}, 0},
      {dir.file("one"), 1, {9, 0, 0}, 0},
      {dir.file("empty"), 0, {0, 0, 0}, 0},
      {dir.file("fifo"), -1, {0, 0, 0}, EINVAL},
      {dir.file("link-to-fifo"), -1, {0, 0, 0}, EINVAL},
      {"/dev/null", -1, {0, 0, 0}, EINVAL},
      {dir.file("folder"), -1, {0, 0, 0}, EINVAL},
      {dir.file("missing"), -1, {0, 0, 0}, ENOENT},
      {"", -1, {0, 0, 0}, ENOENT},
  };
  for (const auto& c : cases) {
    // Starts as 0xEE, so the expected zeros show that the whole buffer is cleared on failure and
    // on short reads.
    uint8_t buffer[3] = {0xEE, 0xEE, 0xEE};
    errno = 0;
    EXPECT_EQ(readRegularFilePrefix(c.path, buffer, sizeof buffer), c.result) << c.path;
    EXPECT_EQ(Bytes(buffer, buffer + 3), c.bytes) << c.path;
    if (c.result < 0) {
      EXPECT_EQ(errno, c.error) << c.path;
    }
  }
  // A FIFO with a writer that never writes: still refused, not read.
  const int writer = ::open(dir.file("fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  uint8_t buffer[3];
  EXPECT_EQ(readRegularFilePrefix(dir.file("fifo"), buffer, sizeof buffer), -1);
  ::close(writer);
}

// The key ID an encrypted file carries, and when a key file's ID counts as
// the wrong one.
TEST(KeyIdMismatch, OnlyTwoKnownDifferentIdsAreAMismatch) {
  TempDir dir;
  const Bytes fileId = test::fromHex("A0A1A2A3 A4A5 A6A7 A8A9AAABACADAEAF");
  Bytes nearId = fileId;
  nearId[15] ^= 1;  // differs only in its last byte
  const Bytes zeroId(16, 0);
  // Builds an encrypted file: byte 2, the flags byte, the 16-byte ID, then tail filler bytes of
  // 0x55.
  auto encrypted = [](uint8_t flags, const Bytes& id, size_t tail) {
    Bytes out{2, flags};
    out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), tail, 0x55);
    return out;
  };
  // Cut one byte inside the ID, so no ID can be read.
  Bytes cut = encrypted(5, fileId, 0);
  cut.pop_back();
  // carries says whether readFileKeyId finds an ID, and mismatch also needs a non-zero key-file ID
  // that differs. Flags 5 and 7 carry an ID; 0, 1, 4 and a stored zero ID do not.
  const struct {
    const char* what;
    Bytes file;
    Bytes keyFileId;
    bool carries;
    bool mismatch;
  } cases[] = {
      {"same ID", encrypted(5, fileId, 20), fileId, true, false},
      {"other ID", encrypted(5, fileId, 20), nearId, true, true},
      {"compressed, other ID", encrypted(7, fileId, 20), nearId, true, true},
      {"key file without ID", encrypted(5, fileId, 20), zeroId, true, false},
      {"file stored the zero ID", encrypted(5, zeroId, 20), nearId, false, false},
      {"user key without stored ID", encrypted(1, fileId, 20), nearId, false, false},
      {"password file", encrypted(0, fileId, 20), nearId, false, false},
      {"ID flag without user-key flag", encrypted(4, fileId, 20), nearId, false, false},
      {"header cut inside the ID", cut, nearId, false, false},
      {"ID and nothing after it", encrypted(5, fileId, 0), nearId, true, true},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file("f.kvp");
    test::writeFile(path, c.file);
    KeyId carried;
    EXPECT_EQ(readFileKeyId(path, carried), c.carries) << c.what;
    // When no ID is carried, carried comes back as the zero ID.
    EXPECT_EQ(FormatKeyId(carried), FormatKeyId(c.carries ? loadKeyId(fileId.data()) : KeyId{})) << c.what;
    KeyId seen;
    EXPECT_EQ(keyIdMismatch(path, loadKeyId(c.keyFileId.data()), seen), c.mismatch) << c.what;
    if (c.mismatch) {
      // The seen ID is the encrypted file's, with the third field in lower case as FormatKeyId
      // writes it.
      EXPECT_EQ(FormatKeyId(seen), "A0A1A2A3A4A5a6a7A8A9AAABACADAEAF");
    }
  }
  // Nothing to compare with: a missing file or a FIFO is no mismatch.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  // With no ID to read, keyIdMismatch returns false.
  for (const std::string& path : {dir.file("missing.kvp"), dir.file("fifo")}) {
    KeyId seen;
    EXPECT_FALSE(keyIdMismatch(path, loadKeyId(nearId.data()), seen)) << path;
  }
}

}  // namespace
}  // namespace kv
