// The commands besides encrypt and decrypt: stats, info, wipe, settings,
// keygen, find-key, and the tool's help and version.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"
#include "engine/keys/key_id.h"

namespace kv {
namespace {

using nlohmann::json;
using test::Bytes;
using test::readFile;

// Adds `statsOf` to the CLI fixture, so each stats test checks parsed JSON rather than text.
class CliCommands : public test::CliTest {
 protected:
  // Writes `content` to "sample", replacing any earlier sample, and parses stdout of "stats
  // --json". A nonzero status is only recorded, so the parse still runs and fails loudly if there
  // is no JSON.
  json statsOf(const Bytes& content) {
    make("sample", content);
    const test::CliResult result = cli({"stats", "--json", "sample"});
    EXPECT_EQ(result.status, 0) << result.err;
    return json::parse(result.out);
  }
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each of the 256 values appears once, so each expected count of 256/256 = 1 is met exactly and
// chi-square is 0. Each bit is set in half the values, giving 128 per bit, and the probability is
// pinned at its upper end of 99.99%.
TEST_F(CliCommands, StatsOfEvenlySpreadBytesIsNotRandom) {
  Bytes every(256);
  for (int v = 0; v < 256; ++v) every[v] = static_cast<uint8_t>(v);
  const json stats = statsOf(every);
  EXPECT_EQ(stats["length"], 256);
  EXPECT_EQ(stats["counts"], json(std::vector<int>(256, 1)));
  EXPECT_EQ(stats["bitCounts"], json(std::vector<int>(8, 128)));
  EXPECT_EQ(stats["encountered"], 256);
  EXPECT_EQ(stats["largest"], 1);
  EXPECT_EQ(stats["chiSquare"], 0.0);
  EXPECT_DOUBLE_EQ(stats["probability"].get<double>(), 1 - 0.0001);
  EXPECT_EQ(stats["verdict"], "The file content is almost certainly not random.");
  EXPECT_EQ(stats["compressible"], false);
}

TEST_F(CliCommands, StatsOfOneRepeatedByte) {
  // 'A' is 0x41 = 0100 0001, so only bits 0 and 6 count 1000 each. The probability sits at its
  // lower end of 0.01%.
  const json stats = statsOf(Bytes(1000, 'A'));
  EXPECT_EQ(stats["encountered"], 1);
  EXPECT_EQ(stats["largest"], 1000);
  EXPECT_EQ(stats["counts"][0x41], 1000);
  EXPECT_EQ(stats["bitCounts"], json({1000, 0, 0, 0, 0, 0, 1000, 0}));
  EXPECT_DOUBLE_EQ(stats["probability"].get<double>(), 0.0001);
  EXPECT_EQ(stats["verdict"], "The file content is almost certainly not random.");
  // The compressibility measure grows with the length: 1000 bytes are too few.
  EXPECT_EQ(stats["compressible"], false);
  EXPECT_EQ(statsOf(Bytes(100000, 'A'))["compressible"], true);
}

TEST_F(CliCommands, StatsOfAllOnesShowsEveryBitSet) {
  // 0xFF sets all eight bits in each of the 10 bytes: 8 x 10 = 80 ones and no zeros.
  const json stats = statsOf(Bytes(10, 0xFF));
  EXPECT_EQ(stats["bitCounts"], json(std::vector<int>(8, 10)));
  EXPECT_EQ(stats["zeros"], 0);
  EXPECT_EQ(stats["ones"], 80);

  const test::CliResult report = cli({"stats", "sample"});
  EXPECT_EQ(report.status, 0);
  EXPECT_TRUE(contains(report.out, "File statistics: sample\n")) << report.out;
  // The text report's row for the top bit shows count and percent; the spacing is part of the
  // expected output.
  EXPECT_TRUE(contains(report.out, "  msb  7                    10  100.\n")) << report.out;
  EXPECT_TRUE(contains(report.out, "Probability:                      0.01%\n")) << report.out;
  EXPECT_TRUE(contains(report.out, "The file content is almost certainly not random.\n"));
}

TEST_F(CliCommands, StatsOfAnEmptyFileHasNoVerdict) {
  // With no bytes there is nothing to measure, so chi-square, probability and verdict come out as
  // JSON null, not as zeros.
  const json stats = statsOf({});
  EXPECT_EQ(stats["length"], 0);
  EXPECT_EQ(stats["encountered"], 0);
  EXPECT_TRUE(stats["chiSquare"].is_null());
  EXPECT_TRUE(stats["probability"].is_null());
  EXPECT_TRUE(stats["verdict"].is_null());
  EXPECT_EQ(stats["compressible"], false);
  // A file that does not exist makes stats exit with 1.
  EXPECT_EQ(cli({"stats", "missing"}).status, 1);
}

TEST_F(CliCommands, InfoDescribesTheHeaderWithoutAKey) {
  make("paper.txt", test::textBytes(std::string(400, 'x')));
  // A key file of 16 + 16 + 8 bytes, all 0x5A. Because every byte is the same, the expected key ID
  // is built from sixteen 0x5A bytes.
  make("key.kvk", Bytes(16 + 16 + 8, 0x5A));
  const test::CliResult encrypted =
      cli({"encrypt", "-m", "cast-ofb", "-z", "always", "-k", "key.kvk", "paper.txt"});
  ASSERT_EQ(encrypted.status, 0) << encrypted.err;

  const test::CliResult result = cli({"info", "--json", "paper.kvp"});
  ASSERT_EQ(result.status, 0) << result.err;
  const json info = json::parse(result.out);
  EXPECT_EQ(info["status"], "ok");
  EXPECT_EQ(info["method"], 7);
  EXPECT_EQ(info["cipher"], "CAST");
  EXPECT_EQ(info["mode"], "Output Feedback");
  EXPECT_EQ(info["key"], "user key");
  EXPECT_EQ(info["compressed"], true);
  uint8_t id[16];
  std::fill(id, id + 16, 0x5A);
  EXPECT_EQ(info["keyId"], FormatKeyId(loadKeyId(id)));
  EXPECT_EQ(info["checksum"], true);

  Bytes damaged = readFile(dir.file("paper.kvp"));
  // Flipping the lowest bit of the last byte leaves the header readable, but the checksum no
  // longer holds and info exits with 1.
  damaged.back() ^= 1;
  make("paper.kvp", damaged);
  const test::CliResult broken = cli({"info", "paper.kvp"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(contains(broken.out, "Checksum:    does not hold\n")) << broken.out;

  // A file that was never encrypted has no known method: status 1 and "unknownMethod".
  make("plain.txt", test::textBytes("not encrypted at all"));
  const test::CliResult plain = cli({"info", "--json", "plain.txt"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(json::parse(plain.out)["status"], "unknownMethod");
}

TEST_F(CliCommands, WipeRemovesFilesOnlyWhenConfirmed) {
  make("secret.txt", test::randomBytes(100000, 8));
  // Without -y wipe refuses with status 2, names -y on stderr and leaves the file.
  const test::CliResult refused = cli({"wipe", "secret.txt"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(contains(refused.err, "-y")) << refused.err;
  EXPECT_TRUE(test::fileExists(dir.file("secret.txt")));

  const test::CliResult wiped = cli({"wipe", "-y", "-r", "2", "secret.txt"});
  EXPECT_EQ(wiped.status, 0) << wiped.err;
  EXPECT_EQ(wiped.err, "korvessan-cli: secret.txt...deleted.\n");
  // After "-y -r 2" the folder is empty; the wiped file leaves no leftover entry.
  EXPECT_EQ(test::entriesOf(dir.path()), std::vector<std::string>{});
}

TEST_F(CliCommands, WipeRefusesWhatItCannotTakeForAFile) {
  std::filesystem::create_directory(dir.file("folder"));
  make("other.txt", test::textBytes("other"));
  make("star*.txt", test::textBytes("a name that is also a pattern"));
  // Each path is refused with status 1: a missing file, a folder, a name containing '*' that
  // exists, and a pattern that matches nothing. The final listing shows all of them untouched.
  for (const std::string path : {"missing.txt", "folder", "star*.txt", "none*.bin"}) {
    SCOPED_TRACE(path);
    const test::CliResult result = cli({"wipe", "-y", path});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.err, "korvessan-cli: " + path + ": ")) << result.err;
  }
  EXPECT_EQ(test::entriesOf(dir.path()), (std::vector<std::string>{"folder", "other.txt", "star*.txt"}));
}

TEST_F(CliCommands, SettingsRoundTripAndOptionsAreNeverSaved) {
  EXPECT_EQ(cli({"settings"}).out,
            "Mode: 2 (Blowfish, Cipher Block Chaining)\nWipe: 0\nCompress: 2\nOverwrite: 0\nObscure: 1\n"
            "Wipe iterations: 1\nMash iterations: 200\n");
  struct Case {
    std::string name, value;
    int status;
    std::string shown;
  };
  // The cases run in order and each depends on the one before. A refused value (status 2) leaves
  // the previous one in place, as "Mode 21" still showing 20. Names are matched regardless of case
  // and of space, dash or underscore.
  const Case cases[] = {
      {"Mode", "20", 0, "20"},
      {"Mode", "21", 2, "20"},
      {"compress", "0", 0, "0"},
      {"Compress", "3", 2, "0"},
      {"Wipe", "1", 0, "1"},
      {"Overwrite", "x", 2, "0"},
      {"wipe-iterations", "99", 0, "99"},
      {"Wipe iterations", "100", 2, "99"},
      {"Mash iterations", "0", 2, "200"},
      {"mash_iterations", "9999", 0, "9999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.value);
    EXPECT_EQ(cli({"settings", c.name, c.value}).status, c.status);
    EXPECT_EQ(cli({"settings", c.name}).out, c.shown + "\n");
  }
  EXPECT_EQ(cli({"settings", "Colour"}).status, 2);

  // Options stand in for the settings for one run only.
  make("doc.txt", test::textBytes("document"));
  passphraseFile("pw");
  ASSERT_EQ(
      cli({"encrypt", "--passphrase-file", "pass", "-m", "1", "-z", "always", "--no-wipe", "doc.txt"}).status,
      0);
  EXPECT_TRUE(test::fileExists(dir.file("doc.txt")));
  // The file's first byte is the method from -m 1, while the saved Mode stays 20. Wipe stays 1 and
  // Compress stays 0, so -z and --no-wipe held for this run only.
  EXPECT_EQ(readFile(dir.file("doc.kvp"))[0], 1);
  EXPECT_EQ(cli({"settings", "Mode"}).out, "20\n");
  EXPECT_EQ(cli({"settings", "Compress"}).out, "0\n");
  EXPECT_EQ(cli({"settings", "Wipe"}).out, "1\n");
}

TEST_F(CliCommands, KeygenWritesAPrivateKeyFileThatFindKeyFinds) {
  std::filesystem::create_directory(dir.file("keys"));
  const test::CliResult made = cli({"keygen", "-m", "idea-cbc", "-o", "keys/new.kvk"});
  ASSERT_EQ(made.status, 0) << made.err;
  struct stat st;
  ASSERT_EQ(::stat(dir.file("keys/new.kvk").c_str(), &st), 0);
  // Only owner read and write are allowed on a new key file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const Bytes key = readFile(dir.file("keys/new.kvk"));
  // The layout is a 16-byte key ID, the key and 8 more bytes; the -s 10 key below is 10 + 24.
  ASSERT_EQ(key.size(), 16u + 16 + 8);
  EXPECT_NE(Bytes(key.begin(), key.begin() + 16), Bytes(16, 0));
  EXPECT_EQ(made.err, "korvessan-cli: keys/new.kvk: 16-byte key for IDEA, Cipher Block Chaining, key ID " +
                          FormatKeyId(loadKeyId(key.data())) + "\n");

  // Keygen never replaces an existing file: status 1, content unchanged.
  EXPECT_EQ(cli({"keygen", "-m", "idea-cbc", "-o", "keys/new.kvk"}).status, 1);  // exists
  EXPECT_EQ(readFile(dir.file("keys/new.kvk")), key);
  ASSERT_EQ(cli({"keygen", "-m", "rc5-ecb", "-s", "10", "--no-key-id", "-o", "bare.kvk"}).status, 0);
  const Bytes bare = readFile(dir.file("bare.kvk"));
  ASSERT_EQ(bare.size(), 10u + 24);
  // With --no-key-id the 16 ID bytes are all zero.
  EXPECT_EQ(Bytes(bare.begin(), bare.begin() + 16), Bytes(16, 0));

  make("memo.txt", test::textBytes("memo"));
  ASSERT_EQ(cli({"encrypt", "-m", "idea-cbc", "-k", "keys/new.kvk", "memo.txt"}).status, 0);
  EXPECT_EQ(cli({"find-key", "-d", "keys", "memo.kvp"}).out, "keys/new.kvk\n");
  // Searching the working folder fails even though keys/ lies below it.
  const test::CliResult elsewhere = cli({"find-key", "-d", ".", "memo.kvp"});
  EXPECT_EQ(elsewhere.status, 1);
  EXPECT_EQ(elsewhere.err, "korvessan-cli: Key not found.\n");
  std::filesystem::remove(dir.file("memo.txt"));
  ASSERT_EQ(cli({"decrypt", "--find-key", "keys", "memo.kvp"}).status, 0);
  EXPECT_EQ(readFile(dir.file("memo.txt")), test::textBytes("memo"));
}

TEST_F(CliCommands, HelpForTheToolAndEveryCommandAndTheVersion) {
  for (const std::string command :
       {"", "encrypt", "decrypt", "wipe", "stats", "info", "keygen", "find-key", "settings"}) {
    SCOPED_TRACE(command);
    // The empty entry checks the tool's own --help; each other entry checks that command's --help.
    const test::CliResult help = command.empty() ? cli({"--help"}) : cli({command, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "Usage: ")) << help.out;
  }
  EXPECT_EQ(cli({"--version"}).out, "korvessan-cli 1.2.0\n");
}

}  // namespace
}  // namespace kv
