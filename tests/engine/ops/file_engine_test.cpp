// The file engine end to end through the scripted host: encryption and
// decryption runs, the file format, output naming, damaged and crafted
// files, Cancel and the per-file question.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "engine/cipher/cipher_id.h"
#include "engine/job/operation_code.h"
#include "engine/ops/compression.h"
#include "engine/ops/file_format.h"
#include "engine/ops/output_naming.h"
#include "engine/ops/progress_window.h"
#include "engine/settings/settings.h"
#include "platform/byte_buffer.h"
#include "support/expected_messages.h"
#include "support/job_runner.h"
#include "support/one_shot_zlib.h"
#include "support/temp_dir.h"
#include "support/transform_harness.h"
#include "support/whole_file_writer.h"

namespace kv {
namespace {

using test::Bytes;
using test::JobRequest;
using test::readFile;
using test::writeFile;

// Runs each scenario as jobs through a scripted host and then checks what it leaves behind: file
// bytes, directory entries, recorded messages, save-dialog requests and progress state. The
// FileEngine fixture writes settings before every test and builds encrypt and decrypt requests
// from the shared key, IV and key ID, so a file encrypted in one run opens in the next. Most tests
// encrypt first, remove the source, then decrypt and compare, because decryption restores the name
// stored in the file. The Crafted record and craft() build user-key files by hand with a correct
// checksum, so a header that contradicts itself gets past the checksum to the engine's own checks.
// Every test works inside its own temporary directory.
const Bytes kUserKey = test::randomBytes(56, 77);
const std::string kSkipped = "No name was chosen for the output, so the file was skipped.\n\n";
// Fixed seeds keep the key, IV and key ID the same in every run, so a file written by one job, or
// by craft(), decrypts in a later job that gets the same values again.
const Bytes kIv = test::randomBytes(8, 78);
const Bytes kKeyId = test::randomBytes(16, 79);

// Each test gets a fresh temporary directory, config home and scripted host, because gtest builds
// a new fixture object for every test.
class FileEngine : public testing::Test {
 protected:
  // Starts every test with compression, overwriting and wiping off; a test that needs one of them
  // calls settings() again before its first run.
  void SetUp() override { settings(/*compress=*/0, /*overwrite=*/0, /*wipe=*/0); }

  // ASSERT_TRUE inside a void helper only returns from the helper, so a failed settings write
  // marks the test failed but the test body still runs.
  void settings(uint8_t compress, uint8_t overwrite, uint8_t wipe) {
    ASSERT_TRUE(writeEncryptionPageSettings(2, wipe));
    ASSERT_TRUE(writeGeneralPageSettings(200, 1, compress, overwrite, 1));
  }

  // Returns the full path in the temp directory so that it can be passed straight to runJob as a
  // source.
  std::string make(const std::string& name, const Bytes& content) {
    const std::string path = dir.file(name);
    writeFile(path, content);
    return path;
  }

  // A password request carries only a passphrase. A user-key request carries the key, the IV and,
  // unless withKeyId is false, the key ID; kind 2 in the round-trip test uses that to write files
  // without a key ID.
  JobRequest encryptRequest(int op, uint8_t method, const std::string& outputName, bool withKeyId = true) {
    JobRequest r;
    r.op = op;
    r.method = method;
    r.outputName = outputName;
    if (op == EncryptWithPassword) {
      r.passphrase = "correct horse";
    } else {
      // Cuts the 56 shared key bytes down to the cipher's key length, so this assumes no method's
      // cipher needs more than 56 bytes.
      r.userKey = Bytes(kUserKey.begin(), kUserKey.begin() + keyLengthOf(cipherOf(method)));
      r.iv = kIv;
      if (withKeyId) r.keyId = kKeyId;
    }
    return r;
  }

  JobRequest decryptRequest(int op, uint8_t method) {
    // Starts from the matching encrypt request so the passphrase or key and IV are the same ones
    // used to write the file; the empty output name leaves the output name to the engine.
    JobRequest r =
        encryptRequest(op == DecryptWithPassword ? EncryptWithPassword : EncryptWithUserKey, method, "");
    r.op = op;
    // Decryption requests never carry a key ID; a file that stores one still has to open with this
    // request.
    r.keyId.clear();
    return r;
  }

  test::TempDir dir;
  test::ScopedConfigHome config;
  test::ScriptedHost host;
};

// Every method, both key kinds (with and without key ID), compressed or
// not, for empty, one-byte, odd-length and larger files.
TEST_F(FileEngine, RoundTripsEveryMethodKeyKindAndCompression) {
  // The sizes cover the empty body, a single byte, a length that is not a multiple of any block
  // size used here, and a body of several kilobytes.
  const size_t sizes[] = {0, 1, 13, 4099};
  for (uint8_t compress : {0, 1}) {
    settings(compress, 0, 0);
    for (uint8_t method = kFirstMethod; method <= kLastMethod; ++method) {
      // kind 0 encrypts with the passphrase, kind 1 with the user key plus key ID, and kind 2 with
      // the user key and no key ID.
      for (int kind = 0; kind < 3; ++kind) {
        const int op = kind == 0 ? EncryptWithPassword : EncryptWithUserKey;
        for (size_t size : sizes) {
          SCOPED_TRACE(testing::Message() << "compress " << int(compress) << " method " << int(method)
                                          << " kind " << kind << " size " << size);
          // The seed mixes method and size, so each combination encrypts different content; for
          // example method 3 and size 13 give seed 3013.
          const Bytes content = test::randomBytes(size, static_cast<uint32_t>(method * 1000 + size));
          const std::string source = make("data.bin", content);
          ASSERT_EQ(test::runJob(host, {source}, encryptRequest(op, method, "data.kvp", kind == 1)), 0);
          const std::string encrypted = dir.file("data.kvp");
          const Bytes file = readFile(encrypted);
          EXPECT_EQ(file[0], method);
          // Expected flag byte, worked out: kind 0 gives 0, or 2 when compressing; kind 1 gives
          // 1|4 = 5, or 7; kind 2 gives 1, or 3.
          EXPECT_EQ(file[1], (kind == 0 ? 0 : 1) | (compress ? 2 : 0) | (kind == 1 ? 4 : 0));
          // The source has to go before decryption, which writes back to the stored name data.bin;
          // if it were still there, the run would ask for another name.
          std::filesystem::remove(source);

          const int decryptOp = op == EncryptWithPassword ? DecryptWithPassword : DecryptWithUserKey;
          ASSERT_EQ(test::runJob(host, {encrypted}, decryptRequest(decryptOp, method)), 0);
          ASSERT_TRUE(test::fileExists(source));
          EXPECT_EQ(readFile(source), content);
          std::filesystem::remove(source);
          std::filesystem::remove(encrypted);
        }
      }
    }
  }
  // gtest evaluates the streamed message only when the check fails, so index 0 is read only when
  // at least one message exists.
  EXPECT_TRUE(host.messages().empty()) << test::messageTexts(host)[0];
}

// Files are read and written in 1 MiB chunks: this one spans ten.
TEST_F(FileEngine, MultiMegabyteFilesRoundTripInEveryMethod) {
  // Nine full 1 MiB chunks plus 5 bytes make the tenth, partial chunk, so the last read is short.
  const Bytes content = test::randomBytes(9 * 1024 * 1024 + 5, 4);
  for (uint8_t method = kFirstMethod; method <= kLastMethod; ++method) {
    const std::string source = make("big.dat", content);
    // Each method writes big.kvp again from a fresh copy of the source, which the loop removes
    // after each pass along with the output.
    ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, method, "big.kvp")), 0);
    std::filesystem::remove(source);
    ASSERT_EQ(test::runJob(host, {dir.file("big.kvp")}, decryptRequest(DecryptWithPassword, method)), 0);
    EXPECT_EQ(readFile(source), content) << int(method);
    std::filesystem::remove(source);
    std::filesystem::remove(dir.file("big.kvp"));
  }
}

// A file written chunk by chunk holds exactly what the one-call transform
// gives for the whole source, and its checksum covers header and body.
TEST_F(FileEngine, ChunkedWritingKeepsTheBytesOfTheWholeFileTransform) {
  const Bytes content = test::randomBytes(9 * 1024 * 1024 + 13, 5);
  const std::string source = make("chunks.bin", content);
  for (const uint8_t method : {2, 11, 13, 20}) {
    SCOPED_TRACE(int(method));
    const JobRequest request = encryptRequest(EncryptWithUserKey, method, "chunks.kvp");
    ASSERT_EQ(test::runJob(host, {source}, request), 0);
    const Bytes file = readFile(dir.file("chunks.kvp"));
    // User-key header with key ID: 2 lead bytes, 16 key ID, 4 original length, 1 name length and
    // the 10 characters of "chunks.bin", which makes 33 bytes before the body.
    const size_t headerLength = 2 + 16 + 4 + 1 + std::string("chunks.bin").size();
    ASSERT_GT(file.size(), headerLength + 4);
    // The body lies between the header and the 4-byte trailer, and must match encryptWith applied
    // to the whole content in one call.
    const Bytes body(file.begin() + headerLength, file.end() - 4);
    EXPECT_TRUE(body == test::encryptWith(method, request.userKey, request.iv, content));
    // The Adler-32 runs from seed 1 over every byte except the trailer, header included, and the
    // trailer stores it least significant byte first.
    const uint32_t adler = adler32Update(1, file.data(), file.size() - 4);
    EXPECT_EQ(Bytes(file.end() - 4, file.end()),
              (Bytes{uint8_t(adler), uint8_t(adler >> 8), uint8_t(adler >> 16), uint8_t(adler >> 24)}));
    std::filesystem::remove(dir.file("chunks.kvp"));
  }
}

// A large compressed file's body is one zlib stream (written over several
// threads) that one-shot `uncompress` of the stored compressed length
// restores, as earlier releases read it.
TEST_F(FileEngine, ALargeCompressedBodyIsOneStreamThatOneShotUncompressRestores) {
  settings(/*compress=*/1, 0, 0);
  std::string text;
  // Keeps appending numbered lines until the text reaches 6 MiB; the numbers keep changing, but
  // the text still compresses well.
  for (int i = 0; text.size() < 6u * 1024 * 1024; ++i)
    text += "line " + std::to_string(i * 7919 % 100003) + " of a long report\n";
  const Bytes content(text.begin(), text.end());
  const std::string source = make("report.txt", content);
  const uint8_t method = 2;
  // With no key ID, the original-length field starts right after the two lead bytes, at offset 2.
  const JobRequest request = encryptRequest(EncryptWithUserKey, method, "report.kvp", /*withKeyId=*/false);
  ASSERT_EQ(test::runJob(host, {source}, request), 0);
  const Bytes file = readFile(dir.file("report.kvp"));
  ASSERT_EQ(file[1], kFlagUserKey | kFlagCompressed);
  // Fields from offset 2: original and compressed length, each through OFB from the IV.
  auto field = [&](size_t offset) {
    // Each 4-byte field goes through the OFB form of the method starting again from the IV, so one
    // field can be read without decrypting the fields before it.
    const Bytes plain = test::decryptWith(ofbMethodOf(method), request.userKey, request.iv,
                                          Bytes(file.begin() + offset, file.begin() + offset + 4));
    return uint32_t{plain[0]} | uint32_t{plain[1]} << 8 | uint32_t{plain[2]} << 16 | uint32_t{plain[3]} << 24;
  };
  EXPECT_EQ(field(2), content.size());
  const uint32_t compressedLength = field(6);
  // 2 lead bytes, original and compressed lengths of 4 each, 1 name length and the 10 characters
  // of "report.txt" give 21 header bytes.
  const size_t headerLength = 2 + 4 + 4 + 1 + std::string("report.txt").size();
  const Bytes body(file.begin() + headerLength, file.end() - 4);
  // The decrypted body can be longer than the stored compressed length, since method 2 pads its
  // body, so only the first compressedLength bytes are handed to the decompressor.
  ASSERT_LE(compressedLength, body.size());
  // Repetitive text has to shrink to under a third of its size, which shows that the body really
  // is compressed.
  EXPECT_LT(compressedLength, content.size() / 3);
  const Bytes plain = test::decryptWith(method, request.userKey, request.iv, body);
  ByteBuffer restored;
  ASSERT_EQ(
      test::decompressData(plain.data(), compressedLength, restored, static_cast<uint32_t>(content.size())),
      0);
  EXPECT_TRUE(Bytes(restored.data(), restored.data() + restored.length()) == content);

  std::filesystem::remove(source);
  // The engine's own reading of the same file has to give the same content as the one-shot path.
  ASSERT_EQ(test::runJob(host, {dir.file("report.kvp")}, decryptRequest(DecryptWithUserKey, method)), 0);
  EXPECT_TRUE(readFile(source) == content);
}

// The layout's sizes: 1 + 1 + 16 + 4 + 1 + name + body + 4.
TEST_F(FileEngine, FileSizesFollowTheLayout) {
  // "notes.txt" is 9 characters, so the header counts 1 + 1 + 16 + 4 + 1 + 9 = 32 bytes before the
  // body.
  const std::string source = make("notes.txt", Bytes(100, 'n'));
  struct Case {
    int op;
    uint8_t method;
    bool keyId;
    size_t size;
    uint32_t lengthOffset;
  };
  // With a key ID: 2 + 16 + 4 + 1 + 9 + 104 + 4 = 140; without one: 2 + 4 + 1 + 9 + 104 + 4 = 124,
  // and the length field moves from offset 18 to 2.
  const Case cases[] = {
      {EncryptWithPassword, 2, false, 140, 18},  // CBC pads the body to 104
      {EncryptWithPassword, 3, false, 136, 18},  // OFB keeps it at 100
      {EncryptWithUserKey, 2, true, 140, 18},
      {EncryptWithUserKey, 2, false, 124, 2},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(test::runJob(host, {source}, encryptRequest(c.op, c.method, "notes.kvp", c.keyId)), 0);
    const Bytes file = readFile(dir.file("notes.kvp"));
    EXPECT_EQ(file.size(), c.size);
    if (c.op == EncryptWithUserKey) {
      // The encrypted original length sits right after the key ID, if any.
      const Bytes field(file.begin() + c.lengthOffset, file.begin() + c.lengthOffset + 4);
      // OFB encryption and decryption apply the same keystream XOR, so encrypting the stored field
      // gives back its plaintext.
      const Bytes plain = test::encryptWith(ofbMethodOf(c.method), kUserKey, kIv, field);
      // 100 stored least significant byte first, the length of the source.
      EXPECT_EQ(plain, (Bytes{100, 0, 0, 0}));
    }
    std::filesystem::remove(dir.file("notes.kvp"));
  }
}

TEST_F(FileEngine, EachPasswordFileGetsItsOwnSalt) {
  const std::string source = make("same.txt", Bytes(64, 's'));
  ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, 2, "one.kvp")), 0);
  ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, 2, "two.kvp")), 0);
  const Bytes one = readFile(dir.file("one.kvp")), two = readFile(dir.file("two.kvp"));
  // Bytes 2 to 9 hold the salt; they have to differ between two runs of the same source and
  // passphrase.
  EXPECT_NE(Bytes(one.begin() + 2, one.begin() + 10), Bytes(two.begin() + 2, two.begin() + 10));
  EXPECT_NE(one, two);
}

TEST_F(FileEngine, WrongPassphraseWritesNothingAndTheRunGoesOn) {
  // Both files are encrypted under different passphrases, then decrypted together with the second
  // one, so one file fails and the other succeeds in the same run.
  const std::string a = make("a.txt", Bytes(10, 'a')), b = make("b.txt", Bytes(10, 'b'));
  JobRequest right = encryptRequest(EncryptWithPassword, 5, "a.kvp");
  ASSERT_EQ(test::runJob(host, {a}, right), 0);
  JobRequest other = right;
  other.passphrase = "other";
  other.outputName = "b.kvp";
  ASSERT_EQ(test::runJob(host, {b}, other), 0);
  std::filesystem::remove(a);
  std::filesystem::remove(b);

  JobRequest decrypt = decryptRequest(DecryptWithPassword, 5);
  decrypt.passphrase = "other";
  ASSERT_EQ(test::runJob(host, {dir.file("a.kvp"), dir.file("b.kvp")}, decrypt), 0);
  EXPECT_EQ(test::messageTexts(host),
            std::vector<std::string>{test::namedNotice("Invalid password.", dir.file("a.kvp"))});
  EXPECT_EQ(host.messages()[0].caption, "Korvessan");
  EXPECT_EQ(host.messages()[0].icon, MessageIcon::Warning);
  // a.txt was removed before decryption and is still missing, so the failed file left no output,
  // while b.txt came back from b.kvp.
  EXPECT_FALSE(test::fileExists(a));
  EXPECT_EQ(readFile(b), Bytes(10, 'b'));
}

TEST_F(FileEngine, AnyChangedByteFailsTheChecksumBeforeThePassphrase) {
  const std::string source = make("doc.txt", test::randomBytes(300, 5));
  ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, 6, "doc.kvp")), 0);
  std::filesystem::remove(source);
  const Bytes good = readFile(dir.file("doc.kvp"));
  // method byte, flags, salt, check, header field, body, trailer
  for (size_t position :
       {size_t{0}, size_t{1}, size_t{5}, size_t{12}, size_t{19}, good.size() / 2, good.size() - 1}) {
    Bytes bad = good;
    bad[position] ^= 0x20;
    writeFile(dir.file("doc.kvp"), bad);
    // A new host for each position keeps the message list down to this run's one notice.
    test::ScriptedHost fresh;
    JobRequest decrypt = decryptRequest(DecryptWithPassword, 6);
    // The passphrase is also wrong, so the checksum message being the only one shows that the
    // checksum is checked before the passphrase.
    decrypt.passphrase = "wrong too";
    ASSERT_EQ(test::runJob(fresh, {dir.file("doc.kvp")}, decrypt), 0);
    EXPECT_EQ(test::messageTexts(fresh),
              std::vector<std::string>{
                  test::namedNotice("Invalid checksum. File may be corrupted.", dir.file("doc.kvp"))})
        << position;
    EXPECT_EQ(fresh.messages()[0].owner, test::ScriptedHost::kProgressHandle);
    // Only the damaged input is left in the directory, so a refused file leaves no output behind.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"doc.kvp"});
  }
}

TEST_F(FileEngine, VerifyChecksumReadsTheTrailer) {
  const std::string source = make("v.txt", Bytes(50, 'v'));
  ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, 1, "v.kvp")), 0);
  EXPECT_TRUE(test::VerifyChecksum(host, dir.file("v.kvp")));
  Bytes bytes = readFile(dir.file("v.kvp"));
  bytes[bytes.size() - 1] ^= 1;
  writeFile(dir.file("v.kvp"), bytes);
  EXPECT_FALSE(test::VerifyChecksum(host, dir.file("v.kvp")));
  // A missing file also gives false, and records an error message whose text and caption are
  // pinned as they stand.
  EXPECT_FALSE(test::VerifyChecksum(host, dir.file("missing.kvp")));
  EXPECT_EQ(host.messages().back().text, "Cannot write checksum for file");
  EXPECT_EQ(host.messages().back().caption, "Error");
}

// A user-key file built field by field, so that its header can say
// anything while its checksum still holds.
struct Crafted {
  // Method 3 with only the user-key flag is the default: no key ID, no compression.
  uint8_t method = 3;
  uint8_t flags = kFlagUserKey;
  uint32_t originalLength = 0;
  uint32_t compressedLength = 0;
  // Lets a case store a name length that differs from the name actually written.
  int nameLength = -1;  // -1: the name's own length
  std::string name = "x.txt";
  Bytes data;  // encrypted with the method as the body
  bool validMethodForBody = true;
};

Bytes craft(const Crafted& c) {
  // Header fields use the OFB form of the method; method 0 and 21 get method 3 instead, so a file
  // can still be built around a method number the engine has to refuse.
  const uint8_t fieldMethod = isValidMethod(c.method) ? ofbMethodOf(c.method) : 3;
  auto field = [&](const Bytes& plain) { return test::encryptWith(fieldMethod, kUserKey, kIv, plain); };
  // Little-endian 4-byte encoding, the byte order the tests also use to read length fields and the
  // trailer.
  auto le32 = [](uint32_t v) {
    return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  Bytes file = {c.method, c.flags};
  // The key ID is written in clear, just as the engine is expected to write it, right after the
  // method and flag bytes.
  if (c.flags & kFlagKeyId) file.insert(file.end(), kKeyId.begin(), kKeyId.end());
  // The parts follow the engine's order: original length, compressed length only when the
  // compressed flag is set, name length, name, then the body. Each is encrypted from the IV on its
  // own.
  for (const Bytes& part :
       {field(le32(c.originalLength)),
        (c.flags & kFlagCompressed) ? field(le32(c.compressedLength)) : Bytes{},
        field(Bytes{uint8_t(c.nameLength < 0 ? c.name.size() : size_t(c.nameLength))}),
        field(Bytes(c.name.begin(), c.name.end())),
        test::encryptWith(isValidMethod(c.method) ? c.method : 3, kUserKey, kIv, c.data)}) {
    file.insert(file.end(), part.begin(), part.end());
  }
  // The trailer covers everything before it, so any header content, however contradictory, passes
  // the checksum and reaches the engine's later checks.
  const uint32_t adler = adler32Update(1, file.data(), file.size());
  const Bytes trailer = le32(adler);
  file.insert(file.end(), trailer.begin(), trailer.end());
  return file;
}

TEST_F(FileEngine, CraftedFileMatchesWhatTheWriterMakes) {
  // The builder itself is checked against a real decryption.
  Crafted c;
  // 20 bytes under method 3 with a matching original length: a file the engine has to accept,
  // showing that craft() lays out fields as the writer does.
  c.data = Bytes(20, 'q');
  c.originalLength = 20;
  writeFile(dir.file("ok.kvp"), craft(c));
  ASSERT_EQ(test::runJob(host, {dir.file("ok.kvp")}, decryptRequest(DecryptWithUserKey, 3)), 0);
  EXPECT_TRUE(host.messages().empty());
  EXPECT_EQ(readFile(dir.file("x.txt")), Bytes(20, 'q'));
}

// Files that do not fit their header are refused before anything is
// allocated or written, with the per-file question.
TEST_F(FileEngine, FilesThatDoNotFitTheirHeaderAreRefused) {
  struct Case {
    const char* what;
    std::string reason;
    Crafted file;
  };
  std::vector<Case> cases;
  // Each case starts from a valid 16-byte body with a matching length and changes one thing, so
  // the expected reason belongs to that change alone.
  auto add = [&](const char* what, const std::string& reason, auto change) {
    Crafted c;
    c.data = Bytes(16, 'd');
    c.originalLength = 16;
    change(c);
    cases.push_back({what, reason, c});
  };
  using test::kKeyDoesNotOpen, test::kNotEncryptedOrDamaged, test::kStoredNameUnsafe;
  // A stated name length of 250 runs past the end of the file.
  add("name longer than the file", kKeyDoesNotOpen, [](Crafted& c) { c.nameLength = 250; });
  // One byte more than the 16-byte body holds.
  add("original length beyond the body", kKeyDoesNotOpen, [](Crafted& c) { c.originalLength = 17; });
  add("ECB data beyond the whole blocks", kKeyDoesNotOpen, [](Crafted& c) {
    c.method = 1;
    c.data = Bytes(16, 'd');
    c.originalLength = 16;
  });
  // Method numbers 0 and 21 are refused as not encrypted or damaged, not as a key that does not
  // open the file.
  add("method 0", kNotEncryptedOrDamaged, [](Crafted& c) { c.method = 0; });
  add("method 21", kNotEncryptedOrDamaged, [](Crafted& c) { c.method = 21; });
  add("empty name", kStoredNameUnsafe, [](Crafted& c) { c.name = ""; });
  add("dot", kStoredNameUnsafe, [](Crafted& c) { c.name = "."; });
  add("dot dot", kStoredNameUnsafe, [](Crafted& c) { c.name = ".."; });
  add("slash", kStoredNameUnsafe, [](Crafted& c) { c.name = "../escape.txt"; });
  // A name with a zero byte inside is refused as a key that does not open the file, not as an
  // unsafe name.
  add("zero byte", kKeyDoesNotOpen, [](Crafted& c) { c.name = std::string("a\0b", 3); });
  // States an original length that the engine refuses for a 16-byte compressed stream.
  add("impossible expansion", kKeyDoesNotOpen, [](Crafted& c) {
    c.flags |= kFlagCompressed;
    c.compressedLength = 16;
    c.originalLength = 1032 * 16 + 65;
  });
  add("compressed length beyond the body", kKeyDoesNotOpen, [](Crafted& c) {
    c.flags |= kFlagCompressed;
    c.compressedLength = 17;
    c.originalLength = 100;
  });
  // Sixteen 'd' bytes claimed as a compressed body fail when inflated, so they are reported as
  // damaged.
  add("not a zlib stream", kNotEncryptedOrDamaged, [](Crafted& c) {
    c.flags |= kFlagCompressed;
    c.compressedLength = 16;
    c.originalLength = 100;
  });
  add("stated length longer than the stream", kNotEncryptedOrDamaged, [](Crafted& c) {
    c.flags |= kFlagCompressed;
    // "hello" as a zlib stream, claimed to be 6 bytes long.
    c.data = test::fromHex("789CCB48CDC9C90700062C0215");
    c.compressedLength = static_cast<uint32_t>(c.data.size());
    c.originalLength = 6;
  });
  // The ECB case: 13 bytes of data in a body cut to 13 bytes (not padded).
  cases[2].file.data = Bytes(13, 'd');
  cases[2].file.originalLength = 13;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = craft(c.file);
    if (std::string(c.what) == "ECB data beyond the whole blocks") {
      // Keep 13 body bytes of the 16 the writer padded to, then re-sum.
      const size_t bodyStart = bytes.size() - 4 - 16;
      bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(bodyStart + 13), bytes.end());
      // The cut changes the bytes, so the trailer is computed again; otherwise the checksum error
      // would come first and hide the ECB check.
      const uint32_t adler = adler32Update(1, bytes.data(), bytes.size());
      for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(adler >> (8 * i)));
    }
    const std::string path = dir.file("crafted.kvp");
    writeFile(path, bytes);
    test::ScriptedHost fresh;
    // Even with Yes as the default answer, the single file gets an Ok box and no question.
    fresh.defaultAnswer = MessageAnswer::Yes;
    ASSERT_EQ(test::runJob(fresh, {path}, decryptRequest(DecryptWithUserKey, 3)), 0);
    ASSERT_EQ(fresh.messages().size(), 1u);
    // The only file: nothing is left to ask about.
    EXPECT_EQ(fresh.messages()[0].text, test::fileBox("Cannot read the file: ", path, c.reason, false));
    EXPECT_EQ(fresh.messages()[0].caption, "Korvessan error");
    EXPECT_EQ(fresh.messages()[0].buttons, MessageButtons::Ok);
    // Only the crafted input is left, so no output was created for any refused case.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"crafted.kvp"});
  }
}

TEST_F(FileEngine, TooShortFilesAreRefused) {
  // Each of these sizes is refused with the same "not encrypted or damaged" reason.
  for (size_t size : {0, 3, 5}) {
    Bytes bytes(size, 0);
    const std::string path = dir.file("short.kvp");
    writeFile(path, bytes);
    test::ScriptedHost fresh;
    ASSERT_EQ(test::runJob(fresh, {path}, decryptRequest(DecryptWithUserKey, 3)), 0);
    EXPECT_EQ(test::messageTexts(fresh),
              std::vector<std::string>{
                  test::fileBox("Cannot read the file: ", path, test::kNotEncryptedOrDamaged, false)})
        << size;
  }
}

TEST_F(FileEngine, UserKeyFileUnderThePassphraseOperationIsRefused) {
  const std::string p = make("p.txt", Bytes(5, 'p')), u = make("u.txt", Bytes(5, 'u'));
  ASSERT_EQ(test::runJob(host, {p}, encryptRequest(EncryptWithPassword, 2, "p.kvp")), 0);
  ASSERT_EQ(test::runJob(host, {u}, encryptRequest(EncryptWithUserKey, 2, "u.kvp")), 0);
  std::filesystem::remove(p);
  std::filesystem::remove(u);
  ASSERT_EQ(
      test::runJob(host, {dir.file("p.kvp"), dir.file("u.kvp")}, decryptRequest(DecryptWithPassword, 2)), 0);
  // The user-key file is refused by name while the password file in the same run is still
  // decrypted: p.txt is back and u.txt is not.
  EXPECT_EQ(test::messageTexts(host), std::vector<std::string>{test::namedNotice(
                                          "This file is not encrypted with password.", dir.file("u.kvp"))});
  EXPECT_TRUE(test::fileExists(p));
  EXPECT_FALSE(test::fileExists(u));
}

TEST_F(FileEngine, PasswordFileInAUserKeyRunLeavesTheUserKeyAlone) {
  const std::string p = make("p.txt", Bytes(5, 'p')), u = make("u.txt", Bytes(5, 'u'));
  // The password file is encrypted under an empty passphrase.
  JobRequest empty = encryptRequest(EncryptWithPassword, 2, "p.kvp");
  empty.passphrase = "";
  ASSERT_EQ(test::runJob(host, {p}, empty), 0);
  ASSERT_EQ(test::runJob(host, {u}, encryptRequest(EncryptWithUserKey, 2, "u.kvp")), 0);
  std::filesystem::remove(p);
  std::filesystem::remove(u);
  ASSERT_EQ(test::runJob(host, {dir.file("p.kvp"), dir.file("u.kvp")}, decryptRequest(DecryptWithUserKey, 2)),
            0);
  // The user-key run still reports the password file as an invalid password and goes on to decrypt
  // u.kvp with its user key.
  EXPECT_EQ(test::messageTexts(host),
            std::vector<std::string>{test::namedNotice("Invalid password.", dir.file("p.kvp"))});
  EXPECT_EQ(readFile(u), Bytes(5, 'u'));
}

TEST_F(FileEngine, CancelDuringALargeFileLeavesNoOutputAndNoWipe) {
  settings(0, 0, /*wipe=*/1);
  // 32 MiB takes many chunks, so Cancel pressed on the second pump arrives while the file is still
  // being written.
  const Bytes content = test::randomBytes(32 * 1024 * 1024, 9);
  const std::string source = make("large.bin", content);
  int pumps = 0;
  // The host calls onPump while the job runs; counting the calls places the Cancel at a chosen
  // point.
  host.onPump = [&pumps](test::ScriptedHost& h) {
    if (++pumps == 2) h.pressCancel();
  };
  ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, 13, "large.kvp")), 0);
  // Neither the partial output is left nor the source wiped, although wiping is on.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"large.bin"});
  EXPECT_EQ(readFile(source), content);
  EXPECT_TRUE(host.messages().empty());
  const auto progress = host.progress();
  EXPECT_EQ(progress.countText, "Waiting for operation to complete.");
  EXPECT_FALSE(progress.cancelEnabled);
  // A cancelled file is not counted as stepped.
  EXPECT_EQ(progress.filesStepped, 0);

  // The same for a decryption.
  settings(0, 0, 0);
  // The decryption case needs a complete large.kvp, so that encryption runs with no cancel and
  // wiping off.
  host.onPump = nullptr;
  ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, 13, "large.kvp")), 0);
  std::filesystem::remove(source);
  pumps = 0;
  host.onPump = [&pumps](test::ScriptedHost& h) {
    if (++pumps == 2) h.pressCancel();
  };
  ASSERT_EQ(test::runJob(host, {dir.file("large.kvp")}, decryptRequest(DecryptWithPassword, 13)), 0);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"large.kvp"});
}

// Another part of the program (the window being closed) can press the
// running operation's Cancel; with no run, there is none to press.
TEST_F(FileEngine, TheShownProgressWindowCanBeCancelledFromOutside) {
  // With no run showing a progress window, there is nothing to cancel.
  EXPECT_FALSE(cancelShownProgressWindow());
  const std::string source = make("doc.txt", Bytes(1000, 'd'));
  bool pressed = false;
  host.onPump = [&pressed](test::ScriptedHost&) {
    // Keeps calling on every pump until a press succeeds, and stops calling after that.
    if (!pressed) pressed = cancelShownProgressWindow();
  };
  ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, 2, "doc.kvp")), 0);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"doc.txt"});
  EXPECT_EQ(host.progress().countText, "Waiting for operation to complete.");
  EXPECT_FALSE(host.progress().cancelEnabled);
  // After the run has ended, the window is gone again, so the call fails once more.
  EXPECT_FALSE(cancelShownProgressWindow());
}

TEST_F(FileEngine, FailedFileAsksWhetherToContinue) {
  const std::string good = make("good.txt", Bytes(8, 'g'));
  const std::string missing = dir.file("missing.txt");
  JobRequest request = encryptRequest(EncryptWithPassword, 2, "");
  // An empty output name and an output directory make each output's name come from its source, as
  // in the several-files test.
  request.outputDir = dir.path() + "/";

  // Answering No to the question about the missing first file stops the run before good.txt is
  // encrypted.
  host.queueAnswer(MessageAnswer::No);
  ASSERT_EQ(test::runJob(host, {missing, good}, request), 0);
  ASSERT_EQ(host.messages().size(), 1u);
  const test::RecordedMessage asked = host.messages()[0];
  EXPECT_EQ(asked.text,
            test::fileBox("Cannot open the file: ", missing, std::strerror(ENOENT) + std::string("."), true));
  EXPECT_EQ(asked.caption, "Korvessan error");
  EXPECT_EQ(asked.buttons, MessageButtons::YesNo);
  EXPECT_EQ(asked.icon, MessageIcon::Warning);
  EXPECT_FALSE(test::fileExists(dir.file("good.kvp")));
  EXPECT_EQ(host.progress().filesStepped, 0);

  test::ScriptedHost yes;
  yes.queueAnswer(MessageAnswer::Yes);
  ASSERT_EQ(test::runJob(yes, {missing, good}, request), 0);
  EXPECT_TRUE(test::fileExists(dir.file("good.kvp")));
  const auto progress = yes.progress();
  // With Yes the run goes on: both files count as stepped, the failed one included.
  EXPECT_EQ(progress.fileRange, 2);
  EXPECT_EQ(progress.filesStepped, 2);
  ASSERT_GE(progress.countHistory.size(), 3u);
  // countHistory records every count text in order; the first entry is the empty text set when the
  // window opens.
  EXPECT_EQ(progress.countHistory[0], "");  // emptied when the window opens
  EXPECT_EQ(progress.countHistory[1], "Processing file 1 of 2");
  EXPECT_EQ(progress.countHistory[2], "Processing file 2 of 2");
  EXPECT_EQ(progress.title, "Korvessan is working...");
  EXPECT_EQ(progress.operationText, "Encrypting...");
  EXPECT_EQ(progress.percentHigh, 101);
  EXPECT_FALSE(progress.visible);

  // The last file's failure is told, not asked about: nothing is left to go on with.
  std::filesystem::remove(dir.file("good.kvp"));
  test::ScriptedHost last;
  // With the missing file last, its failure gets only an Ok box, and good.txt, processed earlier,
  // is encrypted.
  ASSERT_EQ(test::runJob(last, {good, missing}, request), 0);
  ASSERT_EQ(last.messages().size(), 1u);
  EXPECT_EQ(last.messages()[0].text, test::fileBox("Cannot open the file: ", missing,
                                                   std::strerror(ENOENT) + std::string("."), false));
  EXPECT_EQ(last.messages()[0].buttons, MessageButtons::Ok);
  EXPECT_EQ(last.messages()[0].icon, MessageIcon::Warning);
  EXPECT_TRUE(test::fileExists(dir.file("good.kvp")));
}

TEST_F(FileEngine, SeveralFilesAreNamedAfterTheirSources) {
  test::TempDir out;
  const std::string report = make("Report.DOC", Bytes(3, 'r')), ac = make("a.c", Bytes(3, 'c'));
  // With several sources the request's output name goes unused; each output is named after its own
  // source.
  JobRequest request = encryptRequest(EncryptWithPassword, 2, "ignored.kvp");
  request.outputDir = out.path() + "/";
  ASSERT_EQ(test::runJob(host, {report, ac}, request), 0);
  // "Report.DOC" becomes "Report.kvp", keeping its case, and "a.c" becomes "a.kvp".
  EXPECT_EQ(out.entries(), (std::vector<std::string>{"Report.kvp", "a.kvp"}));
}

// Every name loses only its real extension, so the cut never reaches into
// the name; case is kept.
TEST(OutputNaming, OneOfSeveralNeverCutsIntoTheName) {
  // Worked cases: only the part after the last dot goes, whatever its length ("a.tar.gz" keeps
  // "a.tar", "photo.jpeg" keeps "photo"); a name that is only a leading dot and text keeps
  // everything; a name with no dot simply gets ".kvp".
  const std::pair<const char*, const char*> cases[] = {
      {"/x/report.txt", "/o/report.kvp"},
      {"/x/Report.DOC", "/o/Report.kvp"},
      {"/x/main.c", "/o/main.kvp"},
      {"/x/README", "/o/README.kvp"},
      {"/x/x", "/o/x.kvp"},
      {"/x/ab", "/o/ab.kvp"},
      {"/x/a.tar.gz", "/o/a.tar.kvp"},
      {"/x/.profile", "/o/.profile.kvp"},
      {"/x/.txt", "/o/.txt.kvp"},
      {"/x/photo.jpeg", "/o/photo.kvp"},
      {"/x/a.b.cde", "/o/a.b.kvp"},
      {"/x/a.b.c", "/o/a.b.kvp"},
  };
  for (const auto& [source, expected] : cases) {
    EXPECT_EQ(outputNameForOneOfSeveral("/o/", source), expected) << source;
  }
  EXPECT_EQ(withoutRealExtension("Report.TXT"), "Report");
  EXPECT_EQ(withoutRealExtension(".bashrc"), ".bashrc");
}

TEST_F(FileEngine, ExistingOutputAsksForAnotherNameUnlessOverwriting) {
  const std::string source = make("Report.txt", Bytes(7, 'r'));
  // Takes the proposed output name, so the first run has to ask for another.
  writeFile(dir.file("report.kvp"), Bytes{1, 2, 3});

  // Cancel in the save dialog skips the file, and says so.
  ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, 2, "report.kvp")), 0);
  ASSERT_EQ(host.saveRequests().size(), 1u);
  const FileDialogRequest asked = host.saveRequests()[0];
  EXPECT_EQ(asked.owner, test::ScriptedHost::kProgressHandle);
  EXPECT_EQ(asked.initialDirectory, dir.path() + "/");
  // The proposed name comes from the request's output name without its extension, which here is
  // lowercase although the source is "Report.txt".
  EXPECT_EQ(asked.fileName, "report");
  ASSERT_EQ(asked.filters.size(), 2u);
  EXPECT_EQ(asked.filters[1].first, "Korvessan encrypted files (*.kvp)");
  EXPECT_EQ(asked.defaultExtension, "kvp");
  EXPECT_EQ(asked.refusalText(), "report.kvp already exists");
  EXPECT_EQ(test::messageTexts(host), std::vector<std::string>{kSkipped + source});
  EXPECT_EQ(host.messages()[0].owner, test::ScriptedHost::kProgressHandle);
  // The existing file is untouched by the skipped run.
  EXPECT_EQ(readFile(dir.file("report.kvp")), (Bytes{1, 2, 3}));

  // A name chosen in the dialog is used.
  host.queueSaveDialog(dir.file("chosen.kvp"));
  ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, 2, "report.kvp")), 0);
  EXPECT_TRUE(test::fileExists(dir.file("chosen.kvp")));

  // With overwriting on, the existing file is replaced without a question.
  settings(0, /*overwrite=*/1, 0);
  ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, 2, "report.kvp")), 0);
  // Still two requests: with overwriting on, the third run asked nothing and replaced the 3-byte
  // file.
  EXPECT_EQ(host.saveRequests().size(), 2u);
  EXPECT_GT(readFile(dir.file("report.kvp")).size(), 3u);
}

TEST_F(FileEngine, OutputsNeverReplaceTheRunsOwnFiles) {
  settings(0, /*overwrite=*/1, 0);
  // Two sources whose names lose the same last four characters.
  const std::string a = make("x.txt", Bytes(4, 'a')), b = make("x.doc", Bytes(4, 'b'));
  JobRequest request = encryptRequest(EncryptWithPassword, 2, "");
  request.outputDir = dir.path() + "/";
  ASSERT_EQ(test::runJob(host, {a, b}, request), 0);
  EXPECT_EQ(host.saveRequests().size(), 1u);  // asked for the second, cancelled
  std::filesystem::remove(a);
  ASSERT_EQ(test::runJob(host, {dir.file("x.kvp")}, decryptRequest(DecryptWithPassword, 2)), 0);
  // x.kvp still holds the first source's content, since the second output never replaced it.
  EXPECT_EQ(readFile(a), Bytes(4, 'a'));

  // An output that would be the source itself.
  const std::string self = make("self.kvp", Bytes(4, 's'));
  // Encrypting self.kvp to self.kvp would overwrite the source, so a dialog is opened, cancelled,
  // and the source keeps its bytes.
  ASSERT_EQ(test::runJob(host, {self}, encryptRequest(EncryptWithPassword, 2, "self.kvp")), 0);
  EXPECT_EQ(readFile(self), Bytes(4, 's'));
  EXPECT_EQ(host.saveRequests().size(), 2u);
}

TEST_F(FileEngine, DecryptionOfAnExistingNameProposesTheStoredName) {
  const std::string source = make("data.bin", Bytes(9, 'd'));
  ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, 7, "data.kvp")), 0);
  // data.bin was never removed, so the name stored in the file is taken and a dialog proposes it
  // as name "data" with extension "bin" under one "All files" filter.
  ASSERT_EQ(test::runJob(host, {dir.file("data.kvp")}, decryptRequest(DecryptWithPassword, 7)), 0);
  ASSERT_EQ(host.saveRequests().size(), 1u);
  const FileDialogRequest asked = host.saveRequests()[0];
  EXPECT_EQ(asked.fileName, "data");
  EXPECT_EQ(asked.defaultExtension, "bin");
  ASSERT_EQ(asked.filters.size(), 1u);
  EXPECT_EQ(asked.filters[0].first, "All files (*.*)");
}

// The save request says which path may not be written and why: the
// proposed output that exists, then a typed name that is the source.
TEST_F(FileEngine, TheSaveRequestNamesTheRefusedPathAndWhy) {
  const std::string source = make("notes.txt", Bytes(5, 'n'));
  writeFile(dir.file("notes.kvp"), Bytes{1});
  // The typed answer is the source itself, which is refused with a second request; nothing is
  // queued for that one, so the run ends with the source unchanged.
  host.queueSaveDialog(source);
  ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, 2, "notes.kvp")), 0);
  const std::vector<FileDialogRequest> asked = host.saveRequests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].refusedPath, dir.file("notes.kvp"));
  EXPECT_EQ(asked[0].refusal, FileDialogRequest::Refusal::Exists);
  EXPECT_EQ(asked[1].refusedPath, source);
  EXPECT_EQ(asked[1].refusal, FileDialogRequest::Refusal::RunsOwn);
  EXPECT_EQ(readFile(source), Bytes(5, 'n'));
}

// A host that never asks for names settles the output before the file is
// read: an output it may not replace is refused at once, even for a file
// whose decryption would fail only at its end.
TEST_F(FileEngine, AHostThatNeverAsksRefusesAnExistingOutputBeforeReading) {
  const std::string source = make("data.bin", Bytes(9, 'd'));
  ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, 7, "data.kvp")), 0);
  Bytes damaged = readFile(dir.file("data.kvp"));
  // The last 4 bytes are the trailer, so offset size - 9 falls in the body, and only the
  // whole-file checksum finds the change.
  damaged[damaged.size() - 9] ^= 1;  // in the body: only the whole file's checksum tells
  writeFile(dir.file("data.kvp"), damaged);
  // Even with asksNames false, one save request is still recorded; it settles the taken name as
  // skipped before any byte of the damaged file is read.
  host.asksNames = false;
  ASSERT_EQ(test::runJob(host, {dir.file("data.kvp")}, decryptRequest(DecryptWithPassword, 7)), 0);
  EXPECT_EQ(host.saveRequests().size(), 1u);
  EXPECT_EQ(test::messageTexts(host), std::vector<std::string>{kSkipped + dir.file("data.kvp")});
  EXPECT_EQ(readFile(source), Bytes(9, 'd'));
}

// The plaintext is decrypted beside the proposed name and takes the chosen
// name at the end: in the same folder it is renamed, in another one copied.
// Either way the file that was there stays untouched and nothing else is left.
TEST_F(FileEngine, DecryptionToAnotherChosenNameOrFolderLeavesOnlyTheOutput) {
  const Bytes content = test::randomBytes(5 * 1024 * 1024 + 3, 8);
  const std::string source = make("data.bin", content);
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("elsewhere")));
  // Mode 0640 must reach the decrypted output both when it is renamed and when it is copied.
  ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
  ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, 2, "data.kvp")), 0);
  // Refills the proposed name with other bytes, so every decryption has to take the queued name
  // and must leave these 3 bytes alone.
  writeFile(source, Bytes(3, 'x'));  // the proposed name is taken
  for (const std::string& chosen : {dir.file("other.bin"), dir.file("elsewhere/data.bin")}) {
    SCOPED_TRACE(chosen);
    host.queueSaveDialog(chosen);
    ASSERT_EQ(test::runJob(host, {dir.file("data.kvp")}, decryptRequest(DecryptWithPassword, 2)), 0);
    EXPECT_TRUE(readFile(chosen) == content);
    struct stat st;
    ASSERT_EQ(::stat(chosen.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(readFile(source), Bytes(3, 'x'));
  }
  // After both choices only the expected names are left beside the inputs, so no decryption leaves
  // a temporary file behind.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"data.bin", "data.kvp", "elsewhere", "other.bin"}));
  // The copy to another folder left exactly one entry there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("elsewhere")), {}), 1);
}

TEST_F(FileEngine, WipeSettingRemovesTheSourceOnlyAfterTheOutputIsComplete) {
  settings(0, 0, /*wipe=*/1);
  const Bytes content = test::randomBytes(70000, 3);
  const std::string source = make("secret.txt", content);
  ASSERT_EQ(test::runJob(host, {source}, encryptRequest(EncryptWithPassword, 2, "secret.kvp")), 0);
  // With wiping on, only the encrypted file remains after the run.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"secret.kvp"});
  ASSERT_EQ(test::runJob(host, {dir.file("secret.kvp")}, decryptRequest(DecryptWithPassword, 2)), 0);
  EXPECT_EQ(readFile(source), content);
}

TEST_F(FileEngine, CompressibleFilesAreCompressedUnderTheTestSetting) {
  // Setting value 2 compresses a file only when compression pays off, as the two flag bytes below
  // show.
  settings(/*compress=*/2, 0, 0);
  const std::string text = make("text.txt", Bytes(100000, 'a'));
  const std::string noise = make("noise.bin", test::randomBytes(100000, 6));
  JobRequest request = encryptRequest(EncryptWithPassword, 3, "");
  request.outputDir = dir.path() + "/";
  ASSERT_EQ(test::runJob(host, {text, noise}, request), 0);
  EXPECT_EQ(readFile(dir.file("text.kvp"))[1] & kFlagCompressed, kFlagCompressed);
  EXPECT_EQ(readFile(dir.file("noise.kvp"))[1] & kFlagCompressed, 0);
  // 100000 identical bytes shrink to under 1000 bytes including header and trailer.
  EXPECT_LT(readFile(dir.file("text.kvp")).size(), 1000u);
}

TEST_F(FileEngine, NonFileOperationsAreRefused) {
  // Each of these operation codes makes the job return 2 without touching any files.
  for (int op : {5, -1, 6}) {
    JobRequest request;
    request.op = op;
    EXPECT_EQ(test::runJob(host, {}, request), 2) << op;
  }
  // The refusal comes before any progress window is created.
  EXPECT_FALSE(host.progress().created);
}

}  // namespace
}  // namespace kv
