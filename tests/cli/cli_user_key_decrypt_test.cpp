// korvessan-cli decrypt with a user key (-k KEYFILE or --find-key DIR):
// key IDs that tell a wrong key file, the key size a key file holds, and
// files that fail alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "cli/cli_fixture.h"
#include "engine/keys/key_id.h"

namespace kv {
namespace {

using test::Bytes;
using test::readFile;

// Substring test used on the program's standard error, where the exact surrounding text is not
// fixed.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Adds two helpers to the CLI fixture: one makes encrypted inputs through the program itself, and
// one reads back the key ID that `info` prints, so tests compare against the program's own output.
class CliUserKeyDecrypt : public test::CliTest {
 protected:
  // `name`.kvp, made from `name`.txt (then removed) with the key in `key`.
  void encrypted(const std::string& name, const std::string& key,
                 const std::vector<std::string>& extra = {}) {
    // The plaintext is "the text of " plus the name, which lets the decrypt checks rebuild the
    // expected bytes from a file name alone.
    make(name + ".txt", test::textBytes("the text of " + name));
    std::vector<std::string> args = {"encrypt", "-f", "-m", "blowfish-cbc", "-k", key};
    // Extra options go before the file name, so the input file is always the last argument.
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(name + ".txt");
    ASSERT_EQ(cli(args).status, 0);
    // Removing the plaintext means a later decrypt must recreate it, and the directory listing
    // checks see only key and .kvp files.
    std::filesystem::remove(dir.file(name + ".txt"));
  }
  // The key ID as `info` shows it.
  std::string infoKeyId(const std::string& file) {
    const std::string out = cli({"info", file}).out;
    const size_t at = out.find("Key ID:");
    if (at == std::string::npos) return "";
    // The 7 skips the characters of "Key ID:", and find_first_not_of then skips the padding; for
    // "Key ID:   ab12\n" start lands on 'a'.
    const size_t start = out.find_first_not_of(' ', at + 7);
    // The value ends at the newline; with no newline, npos minus start makes substr take the rest
    // of the output.
    return out.substr(start, out.find('\n', start) - start);
  }
};

TEST_F(CliUserKeyDecrypt, AKeyFileWithAnotherKeyIdIsRefusedNamingBothIds) {
  ASSERT_EQ(cli({"keygen", "-m", "blowfish-cbc", "-o", "mine.kvk"}).status, 0);
  ASSERT_EQ(cli({"keygen", "-m", "blowfish-cbc", "-o", "other.kvk"}).status, 0);
  Bytes bare = readFile(dir.file("mine.kvk"));  // the same key without its key ID
  // The test treats the first 16 bytes of a key file as its key ID and zeroes them, which matches
  // the 32 hex characters `info` shows for an ID.
  std::fill(bare.begin(), bare.begin() + 16, 0);
  make("bare.kvk", bare);
  encrypted("mine", "mine.kvk");
  encrypted("theirs", "other.kvk");
  // With --no-key-id the file carries no ID, so no key file can be compared against it.
  encrypted("plain", "mine.kvk", {"--no-key-id"});
  const std::string mineId = infoKeyId("mine.kvp");
  const std::string theirId = infoKeyId("theirs.kvp");
  // 32 characters confirms an ID was found; an empty string from a missing "Key ID:" line fails
  // here.
  ASSERT_EQ(mineId.size(), 32u);
  ASSERT_EQ(theirId.size(), 32u);

  // Files and keys without a key ID cannot be compared and decrypt as before.
  struct Case {
    std::string key;
    std::vector<std::string> files;  // those after the first are decrypted
    int status;
  };
  // files[0] is the file expected not to be decrypted. With mine.kvk, theirs.kvp fails and the run
  // ends with status 1, yet mine.kvp and plain.kvp still decrypt. With bare.kvk nothing is
  // refused, and "-" keeps slot 0 empty.
  const Case cases[] = {
      {"mine.kvk", {"theirs.kvp", "mine.kvp", "plain.kvp"}, 1},
      {"bare.kvk", {"-", "mine.kvp", "plain.kvp"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::vector<std::string> args = {"decrypt", "-k", c.key};
    for (const std::string& file : c.files) {
      // "-" is only a placeholder and is never passed to the program.
      if (file != "-") args.push_back(file);
    }
    const test::CliResult result = cli(args);
    EXPECT_EQ(result.status, c.status) << result.err;
    for (size_t i = 1; i < c.files.size(); ++i) {
      // Drops the 4-character ".kvp", so "mine.kvp" gives "mine" and "mine.txt" is checked.
      const std::string name = c.files[i].substr(0, c.files[i].size() - 4);
      EXPECT_EQ(readFile(dir.file(name + ".txt")), test::textBytes("the text of " + name));
      // Removed so the next case starts from the same directory and the listing below stays exact.
      std::filesystem::remove(dir.file(name + ".txt"));
    }
    // Nothing else was written, under any name.
    EXPECT_EQ(test::entriesOf(dir.path()),
              (std::vector<std::string>{"bare.kvk", "mine.kvk", "mine.kvp", "other.kvk", "plain.kvp",
                                        "theirs.kvp"}));
    // Only the refused case must name both the file's key ID and the key file's ID in its message.
    if (c.status != 0) {
      EXPECT_TRUE(
          contains(result.err, "korvessan-cli: theirs.kvp: not decrypted: encrypted with another key"))
          << result.err;
      EXPECT_TRUE(contains(result.err, theirId)) << result.err;
      EXPECT_TRUE(contains(result.err, mineId)) << result.err;
    }
  }
}

TEST_F(CliUserKeyDecrypt, ABadFirstFileFailsAloneAndTheKeySizeComesFromTheKeyFile) {
  std::filesystem::create_directory(dir.file("keys"));
  ASSERT_EQ(cli({"keygen", "-m", "blowfish-cbc", "-o", "keys/k.kvk"}).status, 0);  // a 56-byte key
  struct Case {
    std::string what;
    std::function<void(Bytes&)> damage;
    std::string message;
  };
  const Case cases[] = {
      {"method byte of a cipher with 16-byte keys", [](Bytes& b) { b[0] = 5; }, "one.kvp: not decrypted"},
      {"truncated", [](Bytes& b) { b.resize(12); }, "one.kvp: not an encrypted file"},
      {"no encrypted file", [](Bytes& b) { b = test::textBytes("plain text"); },
       "one.kvp: not an encrypted file"},
      {"payload changed", [](Bytes& b) { b[b.size() / 2] ^= 1; }, "one.kvp: "},
  };
  // Both ways of giving a key, a named file and a directory to search, must behave the same.
  const std::vector<std::vector<std::string>> keyOptions = {{"-k", "keys/k.kvk"}, {"--find-key", "keys"}};
  for (const std::vector<std::string>& keyOption : keyOptions) {
    for (const Case& c : cases) {
      SCOPED_TRACE(keyOption[0] + " " + c.what);
      // Both files are encrypted again on each pass, because the previous case damaged one.kvp.
      encrypted("one", "keys/k.kvk");
      encrypted("two", "keys/k.kvk");
      Bytes bytes = readFile(dir.file("one.kvp"));
      // The first damage puts 5 in byte 0, which the case marks as a method with 16-byte keys. The
      // 56-byte key from the file must still be used, and decryption fails rather than cutting the
      // key down.
      c.damage(bytes);
      make("one.kvp", bytes);
      std::vector<std::string> args = {"decrypt", "-f"};
      args.insert(args.end(), keyOption.begin(), keyOption.end());
      args.insert(args.end(), {"one.kvp", "two.kvp"});
      const test::CliResult result = cli(args);
      EXPECT_EQ(result.status, 1) << result.err;
      EXPECT_TRUE(contains(result.err, "korvessan-cli: " + c.message)) << result.err;
      // two.kvp decrypts even though one.kvp, listed before it, failed.
      EXPECT_EQ(readFile(dir.file("two.txt")), test::textBytes("the text of two"));
      // A failed file leaves no output behind.
      EXPECT_FALSE(test::fileExists(dir.file("one.txt")));
      std::filesystem::remove(dir.file("two.txt"));
    }
  }
}

}  // namespace
}  // namespace kv
