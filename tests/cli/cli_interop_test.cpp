// Files written by an earlier release of the program (tests/cli/interop:
// every method, user key and passphrase, compressed or not, all of one
// 2773-byte source) must still decrypt, and encrypting the same source
// with the same user key must give the very same bytes again (compressed
// files: a file that decrypts), so that files move both ways between
// releases.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_fixture.h"

namespace kv {
namespace {

using test::Bytes;
using test::readFile;

const std::string kFiles = KV_INTEROP_DIR;

struct Method {
  const char* cipher;
  const char* mode;
};
constexpr Method kMethods[] = {
    {"blowfish", "ecb"}, {"blowfish", "cbc"}, {"blowfish", "ofb"}, {"blowfish", "cfb"}, {"cast", "ecb"},
    {"cast", "cbc"},     {"cast", "ofb"},     {"cast", "cfb"},     {"gost", "ecb"},     {"gost", "cbc"},
    {"gost", "ofb"},     {"gost", "cfb"},     {"idea", "ecb"},     {"idea", "cbc"},     {"idea", "ofb"},
    {"idea", "cfb"},     {"rc5", "ecb"},      {"rc5", "cbc"},      {"rc5", "ofb"},      {"rc5", "cfb"},
};

class CliInterop : public test::CliTest {
 protected:
  void SetUp() override {
    for (const auto& entry : std::filesystem::directory_iterator(kFiles))
      std::filesystem::copy_file(entry.path(), dir.file(entry.path().filename()));
  }
  // Decrypts `file` into a folder of its own and returns what came out.
  Bytes decrypted(const std::string& file, const std::vector<std::string>& keyArgs) {
    const std::string out = "out-" + file;
    std::filesystem::create_directory(dir.file(out));
    std::vector<std::string> args = {"decrypt", "-d", out};
    args.insert(args.end(), keyArgs.begin(), keyArgs.end());
    args.push_back(file);
    const test::CliResult result = cli(args);
    EXPECT_EQ(result.status, 0) << file << ": " << result.err;
    return std::filesystem::exists(dir.file(out + "/sample.txt")) ? readFile(dir.file(out + "/sample.txt"))
                                                                  : Bytes{};
  }
};

TEST_F(CliInterop, EarlierFilesDecryptAndTheSameKeyWritesTheSameBytes) {
  const Bytes sample = readFile(dir.file("sample.txt"));
  ASSERT_EQ(sample.size(), 2773u);
  for (const Method& m : kMethods) {
    const std::string method = std::string(m.cipher) + "-" + m.mode;
    const std::vector<std::string> keyArgs = {"-k", "key-" + std::string(m.cipher) + ".kvk"};
    for (const std::string suffix : {"", "-z"}) {
      SCOPED_TRACE(method + suffix);
      EXPECT_EQ(decrypted(method + suffix + ".kvp", keyArgs), sample);
      EXPECT_EQ(decrypted("pw-" + method + suffix + ".kvp", {"--passphrase-file", "pass.txt"}), sample);

      const std::string again = "again-" + method + suffix + ".kvp";
      std::vector<std::string> encrypt = {
          "encrypt", "-m", method, "-z", suffix.empty() ? "never" : "always", "--no-wipe", "-o", again};
      encrypt.insert(encrypt.end(), keyArgs.begin(), keyArgs.end());
      encrypt.push_back("sample.txt");
      const test::CliResult result = cli(encrypt);
      ASSERT_EQ(result.status, 0) << result.err;
      if (suffix.empty()) {
        EXPECT_EQ(readFile(dir.file(again)), readFile(dir.file(method + suffix + ".kvp")));
      } else {
        // Compressed files are now deflated at another level: other bytes,
        // the same kind of stream (earlier releases restore it with
        // one-shot `uncompress`, see FileEngine's compressed-body test).
        EXPECT_EQ(decrypted(again, keyArgs), sample);
      }
    }
  }
}

}  // namespace
}  // namespace kv
