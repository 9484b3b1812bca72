// korvessan-cli against the mistakes a person makes and the files an
// attacker hands it: the run's own inputs as outputs, names, files that are
// no regular files, unreadable key files, odd bytes in names, and the exit
// statuses and messages that must say what happened.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"

namespace kv {
namespace {

using nlohmann::json;
using test::Bytes;
using test::readFile;

// True when part occurs anywhere in text; an empty part always matches.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Joins arguments with a space after each, trailing space included; it is used only to label
// traces.
std::string joined(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) line += arg + " ";
  return line;
}

class CliUserFaults : public test::CliTest {
 protected:
  // Every test starts with the passphrase file pw. The stored-name decrypt check shows it holds
  // right followed by a newline.
  void SetUp() override { passphraseFile("right", "pw"); }
  // Keeps the permission, setuid, setgid and sticky bits. A failed stat is reported with the name
  // and yields 0, since st starts zeroed.
  mode_t modeOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(dir.file(name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  }
};

TEST_F(CliUserFaults, TheRunsInputsAreNeverReplacedByItsOutputs) {
  struct Case {
    std::vector<std::string> args;
    std::string input;  // must keep its content
  };
  // 80 bytes, 16 + 56 + 8, laid out like a .kvk file with ID, key and IV; the same bytes are also
  // written as the raw key file.
  const Bytes key = test::randomBytes(16 + 56 + 8, 3);
  // In the last case, with -d . the output of doc.txt would be doc.kvp, which is also the second
  // input.
  const Case cases[] = {
      {{"encrypt", "-m", "1", "-k", "k.kvk", "-f", "-o", "k.kvk", "--wipe", "doc.txt"}, "k.kvk"},
      {{"encrypt", "-m", "1", "-k", "k.raw", "-f", "-o", "k.raw", "doc.txt"}, "k.raw"},
      {{"encrypt", "--passphrase-file", "pw", "-f", "-o", "pw", "--wipe", "doc.txt"}, "pw"},
      {{"encrypt", "--passphrase-file", "pw", "-f", "-d", ".", "--wipe", "doc.txt", "doc.kvp"}, "doc.kvp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    // All files are recreated on each pass so one case's outcome cannot affect the next.
    make("doc.txt", test::textBytes("the document"));
    make("doc.kvp", test::textBytes("an input named like an output"));
    make("k.kvk", key);
    make("k.raw", key);
    const Bytes before = readFile(dir.file(c.input));
    const test::CliResult result = cli(c.args);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(contains(result.err, c.input + ": is an input or an output of this run")) << result.err;
    EXPECT_EQ(readFile(dir.file(c.input)), before);
    EXPECT_EQ(readFile(dir.file("doc.txt")), test::textBytes("the document"));  // never wiped
  }

  // Decrypting a file whose stored name is the passphrase file's.
  std::filesystem::create_directory(dir.file("sub"));
  // Encrypting sub/pw stores the name pw. Decrypting pw.kvp in the working folder would then write
  // onto the passphrase file, which even -f must not do.
  make("sub/pw", test::textBytes("stored under the passphrase file's name"));
  ASSERT_EQ(cli({"encrypt", "--passphrase-file", "pw", "-o", "pw.kvp", "sub/pw"}).status, 0);
  const test::CliResult decrypted = cli({"decrypt", "-f", "--passphrase-file", "pw", "pw.kvp"});
  EXPECT_EQ(decrypted.status, 1) << decrypted.err;
  EXPECT_EQ(readFile(dir.file("pw")), test::textBytes("right\n"));
}

// The last dot and what follows are dropped unless the dot starts the name, so .profile keeps its
// whole name and a.b.c becomes a.b; the stem's case is kept.
TEST_F(CliUserFaults, OutputsKeepTheSourcesCaseAndLoseOnlyARealExtension) {
  struct Case {
    std::string source, output;
  };
  const Case cases[] = {
      {"Report.txt", "Report.kvp"},
      {"report.txt", "report.kvp"},
      {"main.c", "main.kvp"},
      {"README", "README.kvp"},
      {"x", "x.kvp"},
      {".profile", ".profile.kvp"},
      {"a.b.c", "a.b.kvp"},
      {"archive.tar.gz", "archive.tar.kvp"},
      {"Photo.JPEG", "Photo.kvp"},
  };
  make("key.raw", test::randomBytes(56 + 8, 4));
  const std::vector<std::vector<std::string>> keyArgs = {{"--passphrase-file", "pw"},
                                                         {"-m", "1", "-k", "key.raw"}};
  // Each case runs once with a passphrase and once with a raw key file for method 1.
  for (const auto& key : keyArgs) {
    // One file at a time.
    for (const Case& c : cases) {
      SCOPED_TRACE(key[0] + " " + c.source);
      std::filesystem::create_directory(dir.file("one"));
      make("one/" + c.source, test::textBytes(c.source));
      std::vector<std::string> args = {"encrypt"};
      args.insert(args.end(), key.begin(), key.end());
      args.push_back("one/" + c.source);
      const test::CliResult result = cli(args);
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_TRUE(test::fileExists(dir.file("one/" + c.output)));
      // The folder is removed after each case so outputs of different cases never meet.
      std::filesystem::remove_all(dir.file("one"));
    }
    // All of them in one command: every output beside the first, none lost.
    std::filesystem::create_directory(dir.file("all"));
    std::vector<std::string> args = {"encrypt"};
    args.insert(args.end(), key.begin(), key.end());
    std::vector<std::string> expected;
    for (const Case& c : cases) {
      make("all/" + c.source, test::textBytes(c.source));
      args.push_back("all/" + c.source);
      expected.push_back(c.source);
      expected.push_back(c.output);
    }
    // Nine sources in one folder give nine distinct outputs, 18 entries in all. Report.kvp and
    // report.kvp differ only in case, and both must exist.
    const test::CliResult result = cli(args);
    EXPECT_EQ(result.status, 0) << result.err;
    // Sorted so the comparison does not depend on the order of the cases.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::entriesOf(dir.file("all")), expected);
    std::filesystem::remove_all(dir.file("all"));
  }
}

// A FIFO, a character device and a folder are each refused by every command with the exact
// message, status 1 and empty output: 18 runs. Opening the FIFO for reading would block without a
// writer, so the test would hang instead.
TEST_F(CliUserFaults, FilesThatAreNoRegularFilesAreRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("folder"));
  make("key.raw", test::randomBytes(56 + 8, 4));
  struct Case {
    std::string path, kind;
  };
  const Case inputs[] = {{"fifo", "a FIFO"}, {"/dev/null", "a character device"}, {"folder", "a folder"}};
  const std::vector<std::vector<std::string>> commands = {
      {"encrypt", "--passphrase-file", "pw"},
      {"encrypt", "-m", "1", "-k", "key.raw"},
      {"decrypt", "--passphrase-file", "pw"},
      {"decrypt", "-k", "key.raw"},
      {"stats"},
      {"info"},
  };
  for (const auto& command : commands) {
    for (const Case& input : inputs) {
      std::vector<std::string> args = command;
      args.push_back(input.path);
      SCOPED_TRACE(joined(args));
      const test::CliResult result = cli(args);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "korvessan-cli: " + input.path + ": not a regular file (" + input.kind + ")\n");
      EXPECT_EQ(result.out, "");
    }
  }
}

// abcabc is 6 bytes, with a twice and 3 distinct byte values; counts is read with the byte a as
// its index.
TEST_F(CliUserFaults, StatsOfStandardInputCountsWhatItReads) {
  const test::CliResult result = cli({"stats", "--json", "-"}, "abcabc");
  ASSERT_EQ(result.status, 0) << result.err;
  const json stats = json::parse(result.out);
  EXPECT_EQ(stats["length"], 6);
  EXPECT_EQ(stats["counts"]['a'], 2);
  EXPECT_EQ(stats["encountered"], 3);
  // Empty standard input still gets a report headed with standard input as its file name.
  EXPECT_TRUE(contains(cli({"stats", "-"}, "").out, "File statistics: standard input\n"));
}

// Names holding bytes that are not UTF-8, control characters or a newline must still give
// parseable info --json output. Text output and errors must show no control character except
// newline.
TEST_F(CliUserFaults, JsonAndMessagesStayValidForAnyBytesInANName) {
  const std::string names[] = {"\xff\xfe.bin", "caf\xc3\xa9.bin", "over\xc0\xaflong.bin", "esc\x1b[31m.bin",
                               "tab\tand\nline.bin"};
  for (const std::string& name : names) {
    SCOPED_TRACE(testing::PrintToString(name));
    make(name, test::textBytes("content"));
    ASSERT_EQ(cli({"encrypt", "--passphrase-file", "pw", "-o", "enc.kvp", name}).status, 0);
    // The encrypted file is renamed to carry the odd name itself, since info reports the encrypted
    // file's name.
    std::filesystem::rename(dir.file("enc.kvp"), dir.file(name + ".kvp"));
    const test::CliResult info = cli({"info", "--json", name + ".kvp"});
    ASSERT_EQ(info.status, 0) << info.err;
    const json parsed = json::parse(info.out);  // throws on invalid UTF-8
    EXPECT_EQ(parsed["status"], "ok");
    const test::CliResult text = cli({"info", name + ".kvp"});
    const test::CliResult missing = cli({"decrypt", "--passphrase-file", "pw", "gone-" + name});
    EXPECT_EQ(missing.status, 1);
    for (const std::string* shown : {&text.out, &missing.err}) {
      for (const char c : *shown) {
        if (c == '\n') continue;
        // Fails on bytes 0x00 to 0x1f and on 0x7f.
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << *shown;
      }
    }
  }
  // A valid UTF-8 name is reported unchanged, while bytes that are not valid UTF-8 appear as
  // backslash-x escapes in the JSON string.
  EXPECT_EQ(json::parse(cli({"info", "--json", "caf\xc3\xa9.bin.kvp"}).out)["file"], "caf\xc3\xa9.bin.kvp");
  EXPECT_EQ(json::parse(cli({"info", "--json", "\xff\xfe.bin.kvp"}).out)["file"], "\\xff\\xfe.bin.kvp");
}

// Each case expects status 1 for a file that fails and 2 for an output destination that cannot be
// used. The message names the file and the reason, and no message may mention a checksum.
TEST_F(CliUserFaults, EveryFailureNamesItsFileAndTheReason) {
  std::filesystem::create_directory(dir.file("folder"));
  make("plain.txt", test::textBytes("not encrypted at all, and its flags byte says user key"));
  make("doc.txt", test::textBytes("doc"));
  make("u.txt", Bytes{1, 1, 2, 3});  // method 1, user-key flag: looks like a user-key file's start
  // 300 bytes exceeds the usual 255-byte limit on one name component, so creating it fails with
  // File name too long.
  const std::string longName(300, 'n');
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"decrypt", "--passphrase-file", "pw", "missing.kvp"}, 1, "missing.kvp: cannot open it: No such file"},
      {{"decrypt", "--passphrase-file", "pw", "plain.txt"}, 1, "plain.txt: not an encrypted file"},
      {{"decrypt", "--passphrase-file", "pw", "u.txt"}, 1, "u.txt: not an encrypted file: too short"},
      {{"encrypt", "--passphrase-file", "pw", "missing.txt"}, 1, "missing.txt: cannot open it: No such file"},
      {{"encrypt", "--passphrase-file", "pw", "-o", "folder", "doc.txt"},
       2,
       "folder: cannot write the encrypted "
       "file there: Is a directory"},
      {{"encrypt", "--passphrase-file", "pw", "-o", "nowhere/x.kvp", "doc.txt"},
       2,
       "No such file or directory"},
      {{"encrypt", "--passphrase-file", "pw", "-o", longName, "doc.txt"}, 2, "File name too long"},
      {{"keygen", "-o", "nowhere/k.kvk"}, 1, "nowhere/k.kvk: cannot write the key file: "},
      {{"stats", "missing"}, 1, "missing: cannot open it: No such file"},
      {{"info", "missing"}, 1, "missing: cannot open it: No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args).substr(0, 100));
    const test::CliResult result = cli(c.args);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_TRUE(contains(result.err, "korvessan-cli: ")) << result.err;
    EXPECT_TRUE(contains(result.err, c.message)) << result.err;
    EXPECT_FALSE(contains(result.err, "checksum")) << result.err;
  }

  // Several files: each failing one is named, and decrypt says where each
  // good one went.
  make("one.txt", test::textBytes("one"));
  ASSERT_EQ(cli({"encrypt", "--passphrase-file", "pw", "-o", "one.kvp", "one.txt"}).status, 0);
  std::filesystem::remove(dir.file("one.txt"));
  // The middle file succeeds between two failures. The run still decrypts it and says where it
  // went, and status 1 covers the others.
  const test::CliResult several =
      cli({"decrypt", "--passphrase-file", "pw", "missing.kvp", "one.kvp", "plain.txt"});
  EXPECT_EQ(several.status, 1);
  EXPECT_TRUE(contains(several.err, "korvessan-cli: missing.kvp: ")) << several.err;
  EXPECT_TRUE(contains(several.err, "korvessan-cli: plain.txt: ")) << several.err;
  EXPECT_TRUE(contains(several.err, "korvessan-cli: one.kvp: decrypted to one.txt\n")) << several.err;
  EXPECT_EQ(readFile(dir.file("one.txt")), test::textBytes("one"));

  // A wrong passphrase names the file it was wrong for.
  passphraseFile("wrong", "wrong");
  // -f is needed because one.txt exists from the decrypt above. The whole error is a single line
  // naming the file.
  const test::CliResult wrong = cli({"decrypt", "-f", "--passphrase-file", "wrong", "one.kvp"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.err, "korvessan-cli: one.kvp: Invalid password.\n");

  // Without a terminal, the message says which stream is not one.
  const test::CliResult noTerminal = cli({"encrypt", "doc.txt"});
  // Standard input here is a pipe from the runner, so no passphrase can be asked and the run stops
  // with status 2.
  EXPECT_EQ(noTerminal.status, 2);
  EXPECT_TRUE(contains(noTerminal.err, "standard input is not a terminal")) << noTerminal.err;
}

TEST_F(CliUserFaults, KeygenIntoAFolderItCannotWriteSaysSo) {
  // Root ignores folder permissions, so the write would succeed and the check would prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  std::filesystem::create_directory(dir.file("ro"));
  ::chmod(dir.file("ro").c_str(), 0500);
  // The folder is 0500, readable and searchable but not writable. Its mode is restored before the
  // checks so cleanup can remove it.
  const test::CliResult result = cli({"keygen", "-o", "ro/k.kvk"});
  ::chmod(dir.file("ro").c_str(), 0700);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(contains(result.err, "ro/k.kvk: cannot write the key file: ")) << result.err;
  EXPECT_TRUE(contains(result.err, "Permission denied")) << result.err;
}

// Progress and results go to standard error; standard output stays empty for wipe, keygen, encrypt
// and decrypt.
TEST_F(CliUserFaults, StandardOutputCarriesOnlyWhatACommandPrints) {
  make("secret.txt", test::textBytes("secret"));
  const test::CliResult wiped = cli({"wipe", "-y", "secret.txt"});
  EXPECT_EQ(wiped.status, 0) << wiped.err;
  EXPECT_EQ(wiped.out, "");
  EXPECT_EQ(wiped.err, "korvessan-cli: secret.txt...deleted.\n");

  const test::CliResult made = cli({"keygen", "-m", "1", "-o", "k.kvk"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "");
  EXPECT_TRUE(contains(made.err, "korvessan-cli: k.kvk: 56-byte key for Blowfish")) << made.err;

  make("doc.txt", test::textBytes("doc"));
  const test::CliResult encrypted = cli({"encrypt", "--passphrase-file", "pw", "doc.txt"});
  EXPECT_EQ(encrypted.out, "");
  const test::CliResult decrypted = cli({"decrypt", "-f", "--passphrase-file", "pw", "doc.kvp"});
  EXPECT_EQ(decrypted.out, "");
}

// A FIFO, a dangling symlink and a folder, all named .kvk, sit beside the real key. The search
// must not block on the FIFO and must still find the real key.
TEST_F(CliUserFaults, TheKeySearchSkipsKeyFilesItCannotRead) {
  std::filesystem::create_directory(dir.file("keys"));
  ASSERT_EQ(cli({"keygen", "-m", "1", "-o", "keys/real.kvk"}).status, 0);
  ASSERT_EQ(::mkfifo(dir.file("keys/fifo.kvk").c_str(), 0600), 0);
  std::filesystem::create_symlink("nowhere", dir.file("keys/dangling.kvk"));
  std::filesystem::create_directory(dir.file("keys/folder.kvk"));
  make("memo.txt", test::textBytes("memo"));
  ASSERT_EQ(cli({"encrypt", "-m", "1", "-k", "keys/real.kvk", "memo.txt"}).status, 0);

  EXPECT_EQ(cli({"find-key", "-d", "keys", "memo.kvp"}).out, "keys/real.kvk\n");
  std::filesystem::remove(dir.file("memo.txt"));
  const test::CliResult decrypted = cli({"decrypt", "--find-key", "keys", "memo.kvp"});
  ASSERT_EQ(decrypted.status, 0) << decrypted.err;
  EXPECT_EQ(readFile(dir.file("memo.txt")), test::textBytes("memo"));

  // Without the real key: not found, naming the files it could not read.
  std::filesystem::rename(dir.file("keys/real.kvk"), dir.file("real.kvk"));
  // With the real key moved out, both find-key and decrypt fail with status 1. Both name the FIFO
  // and the dangling link as unreadable and pass over the folder in silence.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"find-key", "-d", "keys", "memo.kvp"},
        std::vector<std::string>{"decrypt", "-f", "--find-key", "keys", "memo.kvp"}}) {
    SCOPED_TRACE(args[0]);
    const test::CliResult missing = cli(args);
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.err, "Key not found.")) << missing.err;
    EXPECT_TRUE(contains(missing.err, "keys/fifo.kvk: not a regular file")) << missing.err;
    EXPECT_TRUE(contains(missing.err, "keys/dangling.kvk: cannot open it")) << missing.err;
    EXPECT_FALSE(contains(missing.err, "folder.kvk")) << missing.err;
  }

  // A key file name in another case is a raw key, with a warning.
  make("upper.KVK", test::randomBytes(16 + 56 + 8, 8));
  // -f because memo.kvp exists. .KVK differs in case from .kvk, so the file is taken as a raw key
  // and a warning says so.
  const test::CliResult upper = cli({"encrypt", "-m", "1", "-k", "upper.KVK", "-f", "memo.txt"});
  EXPECT_EQ(upper.status, 0) << upper.err;
  EXPECT_TRUE(contains(upper.err, "warning: upper.KVK is read as a raw key file")) << upper.err;
}

// Each mode carries from the source to its encrypted file and back to the decrypted file. 0400
// shows a read-only source still encrypts.
TEST_F(CliUserFaults, OutputsTakeTheirSourcesPermissionBits) {
  for (const mode_t mode : {0600, 0640, 0644, 0400}) {
    SCOPED_TRACE(mode);
    std::filesystem::create_directory(dir.file("p"));
    make("p/doc.txt", test::textBytes("private"));
    ASSERT_EQ(::chmod(dir.file("p/doc.txt").c_str(), mode), 0);
    ASSERT_EQ(cli({"encrypt", "--passphrase-file", "pw", "p/doc.txt"}).status, 0);
    EXPECT_EQ(modeOf("p/doc.kvp"), mode);
    std::filesystem::remove(dir.file("p/doc.txt"));
    ASSERT_EQ(cli({"decrypt", "--passphrase-file", "pw", "p/doc.kvp"}).status, 0);
    EXPECT_EQ(modeOf("p/doc.txt"), mode);
    std::filesystem::remove_all(dir.file("p"));
  }
}

// A symlink to a folder, a pattern matching only folders, a FIFO, a folder, a missing file and a
// pattern matching nothing each fail with status 1. Each message starts with the path as typed,
// and the link itself survives.
TEST_F(CliUserFaults, WipeRefusesWhatIsNoRegularFileAndCountsPatternMatches) {
  std::filesystem::create_directory(dir.file("folder"));
  std::filesystem::create_directory(dir.file("dirs"));
  std::filesystem::create_directory(dir.file("dirs/a"));
  std::filesystem::create_directory(dir.file("dirs/b"));
  std::filesystem::create_directory_symlink("folder", dir.file("link"));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  for (const std::string path : {"link", "dirs/*", "fifo", "folder", "missing", "none*"}) {
    SCOPED_TRACE(path);
    const test::CliResult result = cli({"wipe", "-y", path});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.err, "korvessan-cli: " + path + ": ")) << result.err;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));

  // As in the shell, * and ? do not match a leading dot.
  std::filesystem::create_directory(dir.file("w"));
  make("w/.hidden", test::textBytes("h"));
  make("w/a.txt", test::textBytes("a"));
  make("w/b.txt", test::textBytes("b"));
  const test::CliResult wiped = cli({"wipe", "-y", "w/*"});
  EXPECT_EQ(wiped.status, 0) << wiped.err;
  EXPECT_EQ(test::entriesOf(dir.file("w")), std::vector<std::string>{".hidden"});
  EXPECT_EQ(wiped.err, "korvessan-cli: w/a.txt...deleted.\nkorvessan-cli: w/b.txt...deleted.\n");
}

// A file with a second hard link is not wiped. wipe alone fails, and encrypt --wipe writes
// shared.kvp but fails with status 1; both names keep their data.
TEST_F(CliUserFaults, HardLinkedFilesAreNotWipedAndTheStatusSaysSo) {
  make("shared.txt", test::textBytes("shared data"));
  ASSERT_EQ(::link(dir.file("shared.txt").c_str(), dir.file("other-name.txt").c_str()), 0);
  const test::CliResult wiped = cli({"wipe", "-y", "shared.txt"});
  EXPECT_EQ(wiped.status, 1);
  EXPECT_TRUE(contains(wiped.err, "shared.txt")) << wiped.err;
  const test::CliResult encrypted = cli({"encrypt", "--wipe", "--passphrase-file", "pw", "shared.txt"});
  EXPECT_EQ(encrypted.status, 1);
  EXPECT_TRUE(contains(encrypted.err, "korvessan-cli: shared.txt: ")) << encrypted.err;
  EXPECT_TRUE(test::fileExists(dir.file("shared.kvp")));
  EXPECT_EQ(readFile(dir.file("shared.txt")), test::textBytes("shared data"));
  EXPECT_EQ(readFile(dir.file("other-name.txt")), test::textBytes("shared data"));
}

// For a plain wipe and for encrypt --wipe of a 4 MiB file, Ctrl-C once the wipe has started must
// end the run with status 1. big.bin must remain, and so must the encrypted output.
TEST_F(CliUserFaults, CtrlCStopsAWipeBetweenChunksAndTheStatusSaysItChangedTheFile) {
  // 99 rounds over each chunk: the wipe of these takes seconds, with or
  // without sanitizers, far longer than the wait below.
  const Bytes content = test::randomBytes(4 << 20, 6);
  struct Case {
    std::vector<std::string> args;
    std::string kept;
  };
  const Case cases[] = {
      {{"wipe", "-y", "-r", "99", "big.bin"}, "big.bin"},
      {{"encrypt", "-z", "never", "--wipe", "--passphrase-file", "pw", "big.bin"}, "big.kvp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    make("big.bin", content);
    // The setting gives encrypt's --wipe the same 99 rounds that -r 99 gives the wipe command.
    ASSERT_EQ(cli({"settings", "Wipe iterations", "99"}).status, 0);
    test::CliInput input;
    input.configHome = config.path();
    input.workingDirectory = dir.path();
    test::CliProcess process(c.args, input);
    // Ctrl-C is sent only once the program catches SIGINT and runs at least two threads, so the
    // signal is neither fatal by default nor early.
    ASSERT_TRUE(process.waitUntilCatchingInterrupt());
    ASSERT_TRUE(process.waitUntilThreads(2));
    // Ctrl-C once the wipe has begun: the encrypted file is complete, or the
    // wiped file has been written to.
    struct stat before {};
    ASSERT_EQ(::stat(dir.file("big.bin").c_str(), &before), 0);
    // For encrypt, the wipe has begun once big.kvp exists; for wipe, once big.bin's modification
    // time differs from before.
    const auto wipeBegan = [&] {
      if (c.args[0] == "encrypt") return test::fileExists(dir.file("big.kvp"));
      struct stat now {};
      return ::stat(dir.file("big.bin").c_str(), &now) == 0 &&
             (now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec);
    };
    // Up to 4,000 checks 5 ms apart, 20 seconds in all.
    for (int wait = 0; wait < 4000 && !wipeBegan(); ++wait) ::usleep(5000);
    ASSERT_TRUE(wipeBegan());
    ::usleep(100000);
    // Ctrl-C while it is paused with the wipe under way comes first when it
    // resumes.
    ASSERT_TRUE(process.pause());
    ASSERT_TRUE(test::fileExists(dir.file("big.bin"))) << "the wipe was over before Ctrl-C";
    process.interrupt();
    process.resume();
    const test::CliResult result = process.wait();
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(contains(result.err, "stopped by Ctrl-C")) << result.err;
    EXPECT_TRUE(test::fileExists(dir.file(c.kept)));
    EXPECT_TRUE(test::fileExists(dir.file("big.bin")));
    // Removes the encrypted output so the next case starts without one; in the wipe case there is
    // none and remove does nothing.
    std::filesystem::remove(dir.file("big.kvp"));
  }
}

// With the Overwrite setting on, encrypt replaces doc.kvp without -f, but --no-overwrite overrides
// the setting and fails with status 1. -f together with --no-overwrite is a usage error, status 2.
TEST_F(CliUserFaults, TheOverwriteSettingAndNoOverwrite) {
  make("doc.txt", test::textBytes("doc"));
  make("doc.kvp", test::textBytes("existing"));
  ASSERT_EQ(cli({"settings", "Overwrite", "1"}).status, 0);
  const test::CliResult kept = cli({"encrypt", "--no-overwrite", "--passphrase-file", "pw", "doc.txt"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_TRUE(contains(kept.err, "doc.kvp: exists, and --no-overwrite keeps it")) << kept.err;
  EXPECT_EQ(readFile(dir.file("doc.kvp")), test::textBytes("existing"));
  EXPECT_EQ(cli({"encrypt", "--passphrase-file", "pw", "doc.txt"}).status, 0);  // the setting replaces
  EXPECT_NE(readFile(dir.file("doc.kvp")), test::textBytes("existing"));

  make("doc.txt", test::textBytes("newer"));
  const test::CliResult decrypted = cli({"decrypt", "--no-overwrite", "--passphrase-file", "pw", "doc.kvp"});
  EXPECT_EQ(decrypted.status, 1);
  EXPECT_EQ(readFile(dir.file("doc.txt")), test::textBytes("newer"));
  EXPECT_EQ(cli({"encrypt", "-f", "--no-overwrite", "--passphrase-file", "pw", "doc.txt"}).status, 2);
}

// Help for each command must not show the parser's internal type names. Unknown commands and empty
// option values are usage errors with status 2. The passphrase limit counts characters, not bytes.
TEST_F(CliUserFaults, SmallerUsageMatters) {
  for (const std::string command : {"encrypt", "decrypt", "wipe", "keygen", "stats"}) {
    SCOPED_TRACE(command);
    const std::string help = cli({command, "--help"}).out;
    for (const std::string internal : {":METHOD", "NONNEGATIVE", ":INT", ":{", "TEXT"}) {
      EXPECT_FALSE(contains(help, internal)) << internal << "\n" << help;
    }
  }
  EXPECT_TRUE(contains(cli({"encrypt", "--help"}).out, "--no-overwrite"));

  const test::CliResult unknown = cli({"frobnicate", "x"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(contains(unknown.err, "korvessan-cli: unknown command: frobnicate")) << unknown.err;

  make("doc.txt", test::textBytes("doc"));
  const std::vector<std::vector<std::string>> empties = {
      {"settings", "", "1"},
      {"settings", "Mode", ""},
      {"encrypt", "--passphrase-file", "pw", "-d", "", "doc.txt"},
      {"encrypt", "--passphrase-file", "pw", "-o", "", "doc.txt"},
      {"encrypt", "-k", "", "doc.txt"},
      {"encrypt", "--passphrase-file", "", "doc.txt"},
      {"decrypt", "--find-key", "", "doc.kvp"},
      {"encrypt", "--passphrase-file", "pw", ""},
  };
  for (const auto& args : empties) {
    SCOPED_TRACE(joined(args));
    const test::CliResult result = cli(args);
    EXPECT_EQ(result.status, 2) << result.err;
  }
  // The rejected empty value leaves Mode reading 2.
  EXPECT_EQ(cli({"settings", "Mode"}).out, "2\n");

  // The passphrase limit counts characters: 1024 two-byte characters pass.
  std::string accented;
  // 1,024 copies of a two-byte UTF-8 sequence make 2,048 bytes, which pass as 1,024 characters;
  // one more copy goes over the limit.
  for (int i = 0; i < 1024; ++i) accented += "\xc3\xa9";
  EXPECT_EQ(cliWithFd3({"encrypt", "--passphrase-fd", "3", "doc.txt"}, accented).status, 0);
  // -f because the first run wrote doc.kvp, so the only reason left to fail is the length.
  const test::CliResult tooLong =
      cliWithFd3({"encrypt", "-f", "--passphrase-fd", "3", "doc.txt"}, accented + "\xc3\xa9");
  EXPECT_EQ(tooLong.status, 2);
  EXPECT_TRUE(contains(tooLong.err, "at most 1024 characters")) << tooLong.err;
}

}  // namespace
}  // namespace kv
