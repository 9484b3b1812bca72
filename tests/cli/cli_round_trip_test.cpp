// Files encrypted and decrypted through korvessan-cli, and files passed
// between the command line and the engine's own runs.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_fixture.h"
#include "engine/cipher/cipher_id.h"
#include "engine/job/operation_code.h"
#include "engine/ops/file_format.h"
#include "support/job_runner.h"

namespace kv {
namespace {

using test::Bytes;
using test::readFile;

// kKey is sliced per method by keyOf. kIv follows the key in both key-file layouts. kKeyId leads a
// .kvk file and must reappear in the encrypted header.
const Bytes kKey = test::randomBytes(56, 11);
const Bytes kIv = test::randomBytes(8, 12);
const Bytes kKeyId = test::randomBytes(16, 13);

// Builds 300 lines cycling through only seven distinct texts, so compression has repeats to
// shrink. Each line is 28 bytes, for 8,400 bytes in all.
Bytes compressibleText() {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i % 7) + " of a plain text file\n";
  return test::textBytes(text);
}

// Joins byte vectors in the order given; an empty list yields an empty vector.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Takes the first keyLengthOf bytes of kKey for the method's cipher, so it relies on no method
// needing more than 56 bytes.
Bytes keyOf(uint8_t method) { return Bytes(kKey.begin(), kKey.begin() + keyLengthOf(cipherOf(method))); }

class CliRoundTrip : public test::CliTest {};

// Passphrase uses the pass file. KeyFile uses a .kvk file whose key ID goes into the header.
// RawKeyFile uses a file of key then IV, with no ID.
enum class KeyKind { Passphrase, KeyFile, RawKeyFile };

// Covers methods 1 to 20, each with three key kinds and two compression settings: 120
// encrypt-then-decrypt runs. Each run also checks the header's method byte and flag bits.
TEST_F(CliRoundTrip, EveryMethodWithPassphraseAndBothKeyFileKindsCompressedOrNot) {
  const Bytes content = compressibleText();
  std::filesystem::create_directory(dir.file("src"));
  std::filesystem::create_directory(dir.file("enc"));
  const std::string source = make("src/data.txt", content);
  passphraseFile("round trip");
  for (int method = 1; method <= 20; ++method) {
    // Both key files are rewritten for each method because the key length, and so the file layout,
    // depends on the method's cipher.
    make("key.kvk", concat({kKeyId, keyOf(method), kIv}));
    make("key.raw", concat({keyOf(method), kIv}));
    for (const KeyKind kind : {KeyKind::Passphrase, KeyKind::KeyFile, KeyKind::RawKeyFile}) {
      for (const std::string compress : {"never", "always"}) {
        SCOPED_TRACE("method " + std::to_string(method) + ", key kind " +
                     std::to_string(static_cast<int>(kind)) + ", compress " + compress);
        std::vector<std::string> keyArgs = {"--passphrase-file", "pass"};
        if (kind == KeyKind::KeyFile) keyArgs = {"-k", "key.kvk"};
        if (kind == KeyKind::RawKeyFile) keyArgs = {"-k", "key.raw"};

        std::vector<std::string> encrypt = {"encrypt", "-m", std::to_string(method), "-z", compress,
                                            "-d",      "enc"};
        encrypt.insert(encrypt.end(), keyArgs.begin(), keyArgs.end());
        encrypt.push_back("src/data.txt");
        const test::CliResult encrypted = cli(encrypt);
        ASSERT_EQ(encrypted.status, 0) << encrypted.err;

        // Byte 0 holds the method number and byte 1 the flags. For a key-file run, the 16-byte key
        // ID follows at bytes 2 to 17.
        const Bytes file = readFile(dir.file("enc/data.kvp"));
        ASSERT_GE(file.size(), 2u);
        EXPECT_EQ(file[0], method);
        EXPECT_EQ((file[1] & kFlagCompressed) != 0, compress == "always");
        // A raw key file sets the user-key flag but not the key-ID flag, so the two flags are
        // checked separately.
        EXPECT_EQ((file[1] & kFlagUserKey) != 0, kind != KeyKind::Passphrase);
        EXPECT_EQ((file[1] & kFlagKeyId) != 0, kind == KeyKind::KeyFile);
        if (kind == KeyKind::KeyFile) {
          EXPECT_EQ(Bytes(file.begin() + 2, file.begin() + 18), kKeyId);
        }

        std::vector<std::string> decrypt = {"decrypt"};
        decrypt.insert(decrypt.end(), keyArgs.begin(), keyArgs.end());
        decrypt.push_back("enc/data.kvp");
        const test::CliResult decrypted = cli(decrypt);
        ASSERT_EQ(decrypted.status, 0) << decrypted.err;
        // Decryption writes the stored name data.txt beside the encrypted file in enc, not back
        // into src.
        EXPECT_EQ(readFile(dir.file("enc/data.txt")), content);
        // Both outputs are removed so the next combination starts from an empty enc and never
        // meets an existing output.
        std::filesystem::remove(dir.file("enc/data.kvp"));
        std::filesystem::remove(dir.file("enc/data.txt"));
      }
    }
  }
  EXPECT_EQ(readFile(source), content);  // never wiped: the first-run setting keeps originals
}

// The engine encrypts with method 7 and the command line decrypts. Then the command line encrypts,
// naming the method idea-cfb, and the engine decrypts without being told the method.
TEST_F(CliRoundTrip, TheEnginesPassphraseFilesDecryptWithTheCommandLineAndBack) {
  const Bytes content = test::randomBytes(5000, 3);
  const std::string source = make("report.bin", content);
  passphraseFile("shared secret");

  // The engine writes, the command line reads.
  test::ScriptedHost host;
  test::JobRequest request;
  request.op = EncryptWithPassword;
  request.method = 7;
  request.passphrase = "shared secret";
  request.outputName = "from-engine.kvp";
  ASSERT_EQ(test::runJob(host, {source}, request), 0);
  ASSERT_TRUE(host.messages().empty());
  // Removing the original lets the decrypt recreate report.bin under its stored name, which shows
  // the content came from the encrypted file.
  std::filesystem::remove(source);
  const test::CliResult decrypted = cli({"decrypt", "--passphrase-file", "pass", "from-engine.kvp"});
  ASSERT_EQ(decrypted.status, 0) << decrypted.err;
  EXPECT_EQ(readFile(source), content);

  // The command line writes, the engine reads.
  ASSERT_EQ(
      cli({"encrypt", "-m", "idea-cfb", "--passphrase-file", "pass", "-o", "from-cli.kvp", "report.bin"})
          .status,
      0);
  std::filesystem::remove(source);
  test::JobRequest back;
  back.op = DecryptWithPassword;
  back.passphrase = "shared secret";
  // The same host is reused, so an empty message list means neither job reported anything.
  ASSERT_EQ(test::runJob(host, {dir.file("from-cli.kvp")}, back), 0);
  EXPECT_TRUE(host.messages().empty());
  EXPECT_EQ(readFile(source), content);
}

// Keys are exercised both ways. --find-key picks a key file out of a folder holding two. A raw key
// file's output is read by the engine, which is given the key and IV directly.
TEST_F(CliRoundTrip, TheEnginesUserKeyFilesDecryptWithTheCommandLineAndBack) {
  const uint8_t method = 10;  // GOST CBC
  const Bytes content = test::randomBytes(777, 4);
  const std::string source = make("plan.doc", content);
  std::filesystem::create_directory(dir.file("keys"));
  make("keys/other.kvk", concat({test::randomBytes(16, 99), keyOf(method), kIv}));
  make("keys/mine.kvk", concat({kKeyId, keyOf(method), kIv}));

  // The engine writes with a key ID; the command line finds the key by it.
  test::ScriptedHost host;
  test::JobRequest request;
  request.op = EncryptWithUserKey;
  request.method = method;
  request.userKey = keyOf(method);
  request.iv = kIv;
  request.keyId = kKeyId;
  request.outputName = "plan.kvp";
  ASSERT_EQ(test::runJob(host, {source}, request), 0);
  std::filesystem::remove(source);
  const test::CliResult decrypted = cli({"decrypt", "--find-key", "keys", "plan.kvp"});
  ASSERT_EQ(decrypted.status, 0) << decrypted.err;
  EXPECT_EQ(readFile(source), content);

  // The command line writes with a raw key file; the engine reads with the same key.
  make("plain.key", concat({keyOf(method), kIv}));
  // -f lets this output replace the plan.kvp the engine wrote.
  ASSERT_EQ(cli({"encrypt", "-m", std::to_string(method), "-k", "plain.key", "-f", "plan.doc"}).status, 0);
  std::filesystem::remove(source);
  test::JobRequest back;
  // No key ID is stored with a raw key file, so the engine is given the method, key and IV
  // explicitly.
  back.op = DecryptWithUserKey;
  back.method = method;
  back.userKey = keyOf(method);
  back.iv = kIv;
  ASSERT_EQ(test::runJob(host, {dir.file("plan.kvp")}, back), 0);
  EXPECT_TRUE(host.messages().empty());
  EXPECT_EQ(readFile(source), content);
}

// --wipe deletes old.txt once old.kvp is written; decrypting recreates it with the same bytes.
TEST_F(CliRoundTrip, WipeOptionRemovesTheOriginalOnceItsEncryptedFileIsWritten) {
  const Bytes content = test::randomBytes(3000, 5);
  make("old.txt", content);
  passphraseFile("gone");
  const test::CliResult encrypted = cli({"encrypt", "--wipe", "--passphrase-file", "pass", "old.txt"});
  ASSERT_EQ(encrypted.status, 0) << encrypted.err;
  EXPECT_FALSE(test::fileExists(dir.file("old.txt")));
  ASSERT_EQ(cli({"decrypt", "--passphrase-file", "pass", "old.kvp"}).status, 0);
  EXPECT_EQ(readFile(dir.file("old.txt")), content);
}

// One source gets an output beside it with its extension swapped. Several sources all go to the
// first source's folder, or to -d. Decrypt with -d uses the stored names.
TEST_F(CliRoundTrip, SeveralFilesAreNamedAsTheWindowNamesThem) {
  std::filesystem::create_directory(dir.file("a"));
  std::filesystem::create_directory(dir.file("b"));
  std::filesystem::create_directory(dir.file("out"));
  make("a/First.TXT", test::textBytes("one"));
  make("b/second.dat", test::textBytes("two"));
  passphraseFile("several");

  // Alone, the output keeps the source's name and case beside it.
  ASSERT_EQ(cli({"encrypt", "--passphrase-file", "pass", "a/First.TXT"}).status, 0);
  // The stem keeps its case; only the extension becomes .kvp.
  EXPECT_EQ(test::entriesOf(dir.file("a")), (std::vector<std::string>{"First.TXT", "First.kvp"}));
  std::filesystem::remove(dir.file("a/First.kvp"));
  // Several: each source's name without its extension + ".kvp", all in the
  // first file's directory, or in -d DIR.
  ASSERT_EQ(cli({"encrypt", "--passphrase-file", "pass", "a/First.TXT", "b/second.dat"}).status, 0);
  EXPECT_TRUE(test::fileExists(dir.file("a/First.kvp")));
  EXPECT_TRUE(test::fileExists(dir.file("a/second.kvp")));
  ASSERT_EQ(cli({"encrypt", "--passphrase-file", "pass", "-d", "out", "a/First.TXT", "b/second.dat"}).status,
            0);
  EXPECT_EQ(test::entriesOf(dir.file("out")), (std::vector<std::string>{"First.kvp", "second.kvp"}));

  // Decrypted with -d, each file goes under its stored name into DIR; the
  // sources stay where they are.
  std::filesystem::create_directory(dir.file("plain"));
  ASSERT_EQ(
      cli({"decrypt", "--passphrase-file", "pass", "-d", "plain", "out/First.kvp", "out/second.kvp"}).status,
      0);
  EXPECT_EQ(test::entriesOf(dir.file("plain")), (std::vector<std::string>{"First.TXT", "second.dat"}));
  EXPECT_EQ(readFile(dir.file("plain/First.TXT")), test::textBytes("one"));
  EXPECT_EQ(readFile(dir.file("plain/second.dat")), test::textBytes("two"));
  // A -d folder that does not exist is a usage error, status 2, not a per-file failure.
  EXPECT_EQ(cli({"decrypt", "--passphrase-file", "pass", "-d", "missing", "out/First.kvp"}).status, 2);
}

}  // namespace
}  // namespace kv
