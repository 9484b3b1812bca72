/*
 * Tests the registry store in two groups. HiveContents turns a hive into the text format of
 * Windows registry exports and back. The registry* functions keep one such file per Hive in a
 * per-user config folder. The in-memory tests check the exact serialized text, round trips,
 * lenient reading of hand-edited and damaged text, size and entry limits, and refusal of values
 * the text cannot hold. The file tests run under ScopedConfigHome and check permissions, deletion,
 * damaged and oversized files, where the folder is placed, and concurrent writers. valueIn and
 * storedValue turn a lookup into an optional, so a missing value compares as nullopt.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace kv {
namespace {

using test::Bytes;
using test::ScopedConfigHome;
using test::TempDir;

// Key path used by most tests; its parts hold a space and a dot, so section headers and lookups
// must keep each part whole.
constexpr const char* kKey = "Software\\Tolbrek\\Korvessan 1.2";

// Byte-for-byte conversions, used to edit a hive file on disk as text and write it back.
std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes asBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Masking with 07777 drops the file-type bits, so the result compares directly with 0700 or 0600;
// a failed stat records a test failure and still returns a mode.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Copies the value because findValue returns a pointer into the hive.
std::optional<RegValue> valueIn(const HiveContents& hive, std::string_view key, std::string_view name) {
  const RegValue* value = hive.findValue(key, name);
  return value != nullptr ? std::optional<RegValue>(*value) : std::nullopt;
}

// Reads through the file-backed API. Any status other than Ok, NotFound included, becomes nullopt.
std::optional<RegValue> storedValue(Hive hive, std::string_view key, std::string_view name) {
  RegValue value;
  return registryGetValue(hive, key, name, value) == RegStatus::Ok ? std::optional<RegValue>(value)
                                                                   : std::nullopt;
}

// Sets or clears one environment variable for the object's lifetime.
class ScopedEnv {
 public:
  // The old value is saved before the change so the destructor can restore it; a null value unsets
  // the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // A variable that was unset before construction is unset again, not set to an empty string.
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object; every caller here passes a
  // string literal.
  const char* name_;
  std::optional<std::string> old_;
};

// ---- The text format ----

TEST(RegistryFormat, WritesRegExportStyleTextAndReadsItBack) {
  HiveContents hive;
  const uint8_t bytes[] = {0x02, 0xFF};
  // The last argument lets setValue create a missing key (a missing key with false gives NotFound
  // in StoresValuesInPrivateHiveFiles); calls that pass false here go to keys made earlier in this
  // test.
  ASSERT_EQ(hive.setValue(kKey, "Mode", RegValue::binary(bytes, 2), true), RegStatus::Ok);
  ASSERT_EQ(hive.setValue(kKey, "Mash iterations", RegValue::dword(200), false), RegStatus::Ok);
  ASSERT_EQ(hive.setValue("Classes\\.kvp", "", RegValue::string("Korvessan.File"), true), RegStatus::Ok);
  ASSERT_EQ(hive.setValue("Classes\\.kvp", "Quote\"d \\ name", RegValue::string("C:\\a \"b\""), false),
            RegStatus::Ok);
  ASSERT_EQ(hive.setValue(kKey, "Empty", RegValue::binary(nullptr, 0), false), RegStatus::Ok);
  ASSERT_EQ(hive.createKey("Empty key"), RegStatus::Ok);

  // The expected text shows the rules. A header line comes first. Sections are ordered by key name
  // and values by name within a section. The unnamed value is written as @. Quotes and backslashes
  // are escaped with a backslash. A dword is eight lowercase hex digits (200 is 000000c8). Binary
  // data is comma-separated lowercase hex, and empty data is a bare "hex:". A blank line ends each
  // section, so "Empty key" appears though it holds no values.
  const std::string text = hive.serialize();
  EXPECT_EQ(text,
            "Korvessan Registry Hive 1\n\n"
            "[Classes\\.kvp]\n"
            "@=\"Korvessan.File\"\n"
            "\"Quote\\\"d \\\\ name\"=\"C:\\\\a \\\"b\\\"\"\n\n"
            "[Empty key]\n\n"
            "[Software\\Tolbrek\\Korvessan 1.2]\n"
            "\"Empty\"=hex:\n"
            "\"Mash iterations\"=dword:000000c8\n"
            "\"Mode\"=hex:02,ff\n\n");

  const HiveContents back = HiveContents::parse(text);
  // Serializing the parsed text gives the same text back, so a hive survives repeated load and
  // save unchanged.
  EXPECT_EQ(back.serialize(), text);
  EXPECT_EQ(valueIn(back, kKey, "Mash iterations"), RegValue::dword(200));
  EXPECT_EQ(valueIn(back, "Classes\\.kvp", "Quote\"d \\ name"), RegValue::string("C:\\a \"b\""));
  EXPECT_EQ(valueIn(back, kKey, "Empty"), RegValue::binary(nullptr, 0));
  EXPECT_TRUE(back.keyExists("Empty key"));
}

TEST(RegistryFormat, AcceptsHandEditedText) {
  // Each line bends the format. It opens with a UTF-8 byte order mark and has no header line. It
  // has a ; comment, CRLF endings, spaces around a section header, a key in other letter case,
  // spaces around = and between hex items, uppercase HEX and digits, a dword with only two digits,
  // and a hex list carried over two lines by trailing backslashes.
  const std::string text =
      "\xEF\xBB\xBF"
      "; no header, a comment\r\n"
      "  [software\\TOLBREK\\Korvessan 1.2]  \r\n"
      "\"Wipe iterations\" = dword:1F\r\n"
      "\"Mode\"=HEX: 0b , 0C\r\n"
      "\"Long\"=hex:01,02,\\\r\n"
      "  03,04,\\\n"
      "  05\n"
      "\"mode\"=hex:07\n"
      "[Software\\Tolbrek\\Korvessan 1.2]\n"
      "\"After\"=dword:00000001\n";
  const HiveContents hive = HiveContents::parse(text);
  // Value names match without regard to letter case.
  EXPECT_EQ(valueIn(hive, kKey, "WIPE ITERATIONS"), RegValue::dword(0x1F));
  const uint8_t mode[] = {0x07};  // the later of two spellings wins
  EXPECT_EQ(valueIn(hive, kKey, "Mode"), RegValue::binary(mode, 1));
  const uint8_t joined[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(valueIn(hive, kKey, "Long"), RegValue::binary(joined, 5));
  EXPECT_EQ(valueIn(hive, kKey, "After"), RegValue::dword(1));  // a repeated section adds to its key
  EXPECT_TRUE(hive.keyExists("SOFTWARE\\tolbrek"));             // a parent exists through its subkey
  // A parent matches only whole parts of a key path, so "Tol" is no prefix match for "Tolbrek".
  EXPECT_FALSE(hive.keyExists("Software\\Tol"));
}

TEST(RegistryFormat, IgnoresDamagedLines) {
  // Covers bad hex items, trailing or doubled commas, dwords that are too long, empty or split,
  // bad string escapes and endings, unquoted or unterminated names, unknown types, deletion
  // markers, a tab or an embedded zero byte, and a continuation with nothing after it.
  const std::vector<std::string> damaged = {
      "\"Bad\"=hex:0g",
      "\"Bad\"=hex:123",
      "\"Bad\"=hex:01,,02",
      "\"Bad\"=hex:01,",
      "\"Bad\"=dword:123456789",
      "\"Bad\"=dword:",
      "\"Bad\"=dword:12 34",
      "\"Bad\"=\"unterminated",
      "\"Bad\"=\"a\"b",
      "\"Bad\"=\"bad \\q\"",
      "\"Bad=hex:01",
      "\"Bad\"",
      "\"Bad\"=",
      "\"Bad\"=hex(2):01",
      "\"Bad\"=-",
      "Bad=hex:01",
      "\"Bad\"=dwo",
      "\"Ba",
      "@",
      "\"Bad\"=\"tab\there\"",
      std::string("\"Bad\"=hex:01\0,02", 16),
      "\"Bad\"=hex:01,02\\",
      "\xFF\xFE\x00garbage",
      "=hex:01",
  };
  for (const std::string& line : damaged) {
    SCOPED_TRACE(line);
    // Each damaged line sits between two good values in K, so the test sees whether it spoils its
    // neighbours.
    const std::string text = "[K]\n\"Before\"=dword:00000001\n" + line + "\n\"After\"=dword:00000002\n";
    const HiveContents hive = HiveContents::parse(text);
    EXPECT_EQ(valueIn(hive, "K", "Before"), RegValue::dword(1));
    EXPECT_FALSE(valueIn(hive, "K", "Bad").has_value());
    // Also checks that the damaged line is not read as the unnamed value, as "@" or "=hex:01"
    // might be.
    EXPECT_FALSE(valueIn(hive, "K", "").has_value());
    // The line after a damaged one is read, unless the damage is a hex list
    // continued into it (its own line then carries it away).
    if (line.back() != '\\') {
      EXPECT_EQ(valueIn(hive, "K", "After"), RegValue::dword(2));
    }
  }
}

TEST(RegistryFormat, ValuesUnderADamagedSectionAreDropped) {
  // A header that is unclosed, empty, starts or ends with a separator, has an empty part or holds
  // a control character starts no section. The values after it are dropped rather than added to
  // the section before it.
  for (const char* section : {"[", "[K", "[]", "[\\K]", "[K\\]", "[K\\\\L]", "[K\x01]"}) {
    SCOPED_TRACE(section);
    const std::string text =
        std::string("[K]\n\"A\"=dword:00000001\n") + section + "\n\"B\"=dword:00000002\n";
    const HiveContents hive = HiveContents::parse(text);
    EXPECT_EQ(valueIn(hive, "K", "A"), RegValue::dword(1));
    EXPECT_FALSE(valueIn(hive, "K", "B").has_value());
  }
  // A value before any section header has no key and is dropped.
  EXPECT_FALSE(valueIn(HiveContents::parse("\"A\"=dword:00000001\n"), "K", "A").has_value());
}

TEST(RegistryFormat, LimitsValueSizesAndEntryCounts) {
  // hexList(3) gives "hex:ab,ab,ab", so data of exactly count bytes.
  auto hexList = [](size_t count) {
    std::string list = "hex:";
    for (size_t i = 0; i < count; ++i) list += i == 0 ? "ab" : ",ab";
    return list;
  };
  // Exactly kMaxRegValueSize bytes are kept, one byte more is dropped, and a string of
  // kMaxRegValueSize + 1 characters is dropped as well.
  const HiveContents sized = HiveContents::parse(
      "[K]\n\"Max\"=" + hexList(kMaxRegValueSize) + "\n\"Over\"=" + hexList(kMaxRegValueSize + 1) +
      "\n\"Text\"=\"" + std::string(kMaxRegValueSize + 1, 'x') + "\"\n");
  ASSERT_TRUE(valueIn(sized, "K", "Max").has_value());
  EXPECT_EQ(valueIn(sized, "K", "Max")->data.size(), kMaxRegValueSize);
  EXPECT_FALSE(valueIn(sized, "K", "Over").has_value());
  EXPECT_FALSE(valueIn(sized, "K", "Text").has_value());

  std::string many;
  // kMaxHiveEntries + 10 empty sections; only k0 through k(kMaxHiveEntries - 1) are kept.
  for (size_t i = 0; i < kMaxHiveEntries + 10; ++i) many += "[k" + std::to_string(i) + "]\n";
  HiveContents full = HiveContents::parse(many);
  EXPECT_TRUE(full.keyExists("k" + std::to_string(kMaxHiveEntries - 1)));
  EXPECT_FALSE(full.keyExists("k" + std::to_string(kMaxHiveEntries)));
  // A new value also counts against the entry limit, so the full hive refuses it; deleting k1
  // frees the room.
  EXPECT_EQ(full.setValue("k0", "v", RegValue::dword(1), false), RegStatus::Failed);
  ASSERT_EQ(full.deleteKey("k1"), RegStatus::Ok);
  EXPECT_EQ(full.setValue("k0", "v", RegValue::dword(1), false), RegStatus::Ok);
}

TEST(RegistryFormat, RefusesWhatTheFileCannotHold) {
  struct Case {
    const char* what;
    std::string key, name;
    RegValue value;
  };
  const uint8_t three[] = {1, 2, 3};
  // A dword whose data has three bytes, made by relabelling a binary value.
  RegValue shortDword = RegValue::binary(three, 3);
  shortDword.type = RegType::Dword;
  // Newlines in a key, name or text could smuggle extra section or value lines into the file, so
  // each is refused.
  const std::vector<Case> cases = {
      {"empty key", "", "v", RegValue::dword(1)},
      {"leading separator", "\\K", "v", RegValue::dword(1)},
      {"trailing separator", "K\\", "v", RegValue::dword(1)},
      {"empty part", "K\\\\L", "v", RegValue::dword(1)},
      {"newline in key", "K\nL", "v", RegValue::dword(1)},
      {"newline in name", "K", "v\n[X]", RegValue::dword(1)},
      {"newline in text", "K", "v", RegValue::string("a\n[X]\n\"v\"=hex:01")},
      {"zero byte in text", "K", "v", RegValue::string(std::string_view("a\0b", 3))},
      {"three-byte dword", "K", "v", shortDword},
      {"value too long", "K", "v", RegValue::string(std::string(kMaxRegValueSize + 1, 'x'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HiveContents hive;
    EXPECT_EQ(hive.setValue(c.key, c.name, c.value, true), RegStatus::InvalidArgument);
    // Equal to an empty hive's text: a refused call creates nothing, not even the key it was
    // allowed to create.
    EXPECT_EQ(hive.serialize(), HiveContents().serialize());
  }
}

// ---- Hive files ----

TEST(Registry, StoresValuesInPrivateHiveFiles) {
  ScopedConfigHome home;
  // With no hive file yet, reads find nothing, a set without create gives NotFound, and no file is
  // written.
  EXPECT_FALSE(registryKeyExists(Hive::CurrentUser, kKey));
  RegValue unused;
  EXPECT_EQ(registryGetValue(Hive::CurrentUser, kKey, "Mode", unused), RegStatus::NotFound);
  EXPECT_EQ(registrySetValue(Hive::CurrentUser, kKey, "Mode", RegValue::dword(1), false),
            RegStatus::NotFound);
  EXPECT_FALSE(test::fileExists(home.path() + "/korvessan/user.reg"));

  ASSERT_EQ(registrySetValue(Hive::CurrentUser, kKey, "Mode", RegValue::dword(7), true), RegStatus::Ok);
  ASSERT_EQ(registrySetValue(Hive::ClassesRoot, ".kvp", "", RegValue::string("Korvessan.File"), true),
            RegStatus::Ok);
  // The on-disk lookup also ignores case, so "mode" finds "Mode".
  EXPECT_EQ(storedValue(Hive::CurrentUser, kKey, "mode"), RegValue::dword(7));
  EXPECT_EQ(storedValue(Hive::ClassesRoot, ".kvp", ""), RegValue::string("Korvessan.File"));
  // Each Hive has its own file, so a key in ClassesRoot is not visible from CurrentUser.
  EXPECT_FALSE(registryKeyExists(Hive::CurrentUser, ".kvp"));  // hives are separate
  EXPECT_FALSE(registryKeyExists(Hive::LocalMachine, kKey));

  const std::string dir = home.path() + "/korvessan";
  EXPECT_EQ(hiveFilePath(Hive::ClassesRoot), dir + "/classes.reg");
  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_EQ(modeOf(dir + "/user.reg"), 0600u);
  EXPECT_EQ(modeOf(dir + "/classes.reg"), 0600u);
  // Rewrites leave no temporary files behind.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(registrySetValue(Hive::CurrentUser, kKey, "N", RegValue::dword(i), false), RegStatus::Ok);
  std::vector<std::string> names;
  // After the writes the folder holds only the two hives and one lock file for each.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{".classes.reg.lock", ".user.reg.lock", "classes.reg", "user.reg"}));

  // A value read into a buffer: fits, or MoreData with the length needed.
  uint8_t buffer[4] = {9, 9, 9, 9};
  // A 4-byte dword asked for with size 3 gives MoreData. size is set to the 4 bytes needed, and
  // the buffer is left untouched (buffer[0] stays 9).
  uint32_t size = 3;
  EXPECT_EQ(registryQueryValue(Hive::CurrentUser, kKey, "Mode", buffer, size), RegStatus::MoreData);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(buffer[0], 9);
  size = 4;
  EXPECT_EQ(registryQueryValue(Hive::CurrentUser, kKey, "Mode", buffer, size), RegStatus::Ok);
  // The dword 7 comes out least significant byte first.
  EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{7, 0, 0, 0}));
}

TEST(Registry, DeletesValuesAndWholeKeys) {
  ScopedConfigHome home;
  // "A B", "AB" and "A!" share the prefix "A" without being below it, so deleting "A" must match
  // whole parts only.
  for (const char* key : {"A", "A\\B", "A\\B\\C", "A B", "AB", "A!"})
    ASSERT_EQ(registrySetValue(Hive::ClassesRoot, key, "v", RegValue::string(key), true), RegStatus::Ok);
  EXPECT_EQ(registryDeleteValue(Hive::ClassesRoot, "A", "missing"), RegStatus::NotFound);
  // "V" removes "v"; the key stays after its last value is gone.
  EXPECT_EQ(registryDeleteValue(Hive::ClassesRoot, "A", "V"), RegStatus::Ok);
  EXPECT_FALSE(storedValue(Hive::ClassesRoot, "A", "v").has_value());
  EXPECT_TRUE(registryKeyExists(Hive::ClassesRoot, "A"));

  // Deleting "a" removes A and every key below it.
  EXPECT_EQ(registryDeleteKey(Hive::ClassesRoot, "a"), RegStatus::Ok);
  for (const char* gone : {"A", "A\\B", "A\\B\\C"}) EXPECT_FALSE(registryKeyExists(Hive::ClassesRoot, gone));
  for (const char* kept : {"A B", "AB", "A!"})
    EXPECT_EQ(storedValue(Hive::ClassesRoot, kept, "v"), RegValue::string(kept));
  EXPECT_EQ(registryDeleteKey(Hive::ClassesRoot, "A"), RegStatus::NotFound);

  // A key that exists only through its subkey takes values without createKey.
  ASSERT_EQ(registryCreateKey(Hive::ClassesRoot, "P\\Q"), RegStatus::Ok);
  EXPECT_EQ(registrySetValue(Hive::ClassesRoot, "P", "v", RegValue::dword(3), false), RegStatus::Ok);
}

TEST(Registry, ReadsDamagedAndOversizedHivesSafely) {
  ScopedConfigHome home;
  const std::string path = home.path() + "/korvessan/user.reg";
  ASSERT_EQ(registrySetValue(Hive::CurrentUser, "K", "First", RegValue::dword(1), true), RegStatus::Ok);

  // Pure garbage: nothing is found, and a write starts a fresh hive.
  test::writeFile(path, test::randomBytes(200000, 7));
  // Random bytes yield no keys, and the next write replaces them with a fresh hive.
  EXPECT_FALSE(registryKeyExists(Hive::CurrentUser, "K"));
  ASSERT_EQ(registrySetValue(Hive::CurrentUser, "K", "First", RegValue::dword(1), true), RegStatus::Ok);

  // Over the size limit: the text up to the last whole line within the
  // limit counts; a line cut by the limit does not count even in part.
  std::string text = asText(test::readFile(path));
  const std::string cut = "\"Cut\"=hex:01,02,03,04\n";
  // Each filler comment line is 101 bytes. The loop stops before the text passes kMaxHiveFileSize
  // - 15; the resize pads with ';' to exactly that length and the newline closes the padded line.
  const std::string filler = "; " + std::string(98, '.') + "\n";
  while (text.size() + filler.size() <= kMaxHiveFileSize - 15) text += filler;
  // The limit falls right after "01,02" of the cut line.
  text.resize(kMaxHiveFileSize - 15, ';');
  text.back() = '\n';
  // The cut line starts at kMaxHiveFileSize - 15, and its first 15 characters run up to "02", so
  // ",03,04" starts exactly at the limit.
  text += cut + "\"Later\"=dword:00000002\n";
  ASSERT_EQ(text.find(",03,04"), kMaxHiveFileSize);
  test::writeFile(path, asBytes(text));
  EXPECT_EQ(storedValue(Hive::CurrentUser, "K", "First"), RegValue::dword(1));
  // Only First survives: Cut is cut by the limit and Later lies beyond it.
  EXPECT_FALSE(storedValue(Hive::CurrentUser, "K", "Cut").has_value());
  EXPECT_FALSE(storedValue(Hive::CurrentUser, "K", "Later").has_value());

  // A rewrite keeps what was read and stays within the limit.
  ASSERT_EQ(registrySetValue(Hive::CurrentUser, "K", "New", RegValue::dword(3), false), RegStatus::Ok);
  EXPECT_LE(test::readFile(path).size(), kMaxHiveFileSize);
  EXPECT_EQ(storedValue(Hive::CurrentUser, "K", "First"), RegValue::dword(1));
  EXPECT_EQ(storedValue(Hive::CurrentUser, "K", "New"), RegValue::dword(3));
}

TEST(Registry, NeverReplacesAHiveItCannotRead) {
  ScopedConfigHome home;
  const std::string dir = home.path() + "/korvessan";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  // user.reg is a folder holding a file, so the hive can be neither read nor written.
  ASSERT_EQ(::mkdir((dir + "/user.reg").c_str(), 0700), 0);
  test::writeFile(dir + "/user.reg/keep", {1});
  EXPECT_FALSE(registryKeyExists(Hive::CurrentUser, "K"));
  // The write fails rather than replacing what is there, and the file inside stays.
  EXPECT_EQ(registrySetValue(Hive::CurrentUser, "K", "v", RegValue::dword(1), true), RegStatus::Failed);
  EXPECT_TRUE(test::fileExists(dir + "/user.reg/keep"));
}

TEST(Registry, FindsItsDirectoryFromTheEnvironment) {
  TempDir home;
  // HOME points at a temporary folder so the fallback path is known.
  ScopedEnv setHome("HOME", home.path().c_str());
  struct Case {
    const char* config;  // XDG_CONFIG_HOME, nullptr for unset
    std::string expected;
  };
  // An absolute XDG_CONFIG_HOME is used, with a trailing slash dropped. A relative, empty or unset
  // one falls back to HOME/.config.
  const std::vector<Case> cases = {
      {"/somewhere/config", "/somewhere/config/korvessan"},
      {"/somewhere/config/", "/somewhere/config/korvessan"},
      {"relative/config", home.path() + "/.config/korvessan"},
      {"", home.path() + "/.config/korvessan"},
      {nullptr, home.path() + "/.config/korvessan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config != nullptr ? c.config : "(unset)");
    // Declared inside the loop, so each case's setting is undone before the next.
    ScopedEnv config("XDG_CONFIG_HOME", c.config);
    EXPECT_EQ(registryDirectory(), c.expected);
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv relativeHome("HOME", "relative");
    // With a relative HOME and no usable config variable there is no folder at all, and writes
    // fail.
    EXPECT_EQ(registryDirectory(), "");
    EXPECT_EQ(registrySetValue(Hive::CurrentUser, "K", "v", RegValue::dword(1), true), RegStatus::Failed);
  }
  // The first write creates the missing directories, private to the user.
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  ASSERT_EQ(registrySetValue(Hive::CurrentUser, "K", "v", RegValue::dword(1), true), RegStatus::Ok);
  EXPECT_EQ(modeOf(home.path() + "/.config"), 0700u);
  EXPECT_EQ(modeOf(home.path() + "/.config/korvessan"), 0700u);
  EXPECT_EQ(modeOf(home.path() + "/.config/korvessan/user.reg"), 0600u);
}

TEST(Registry, ConcurrentWritersLoseNoUpdate) {
  ScopedConfigHome home;
  // 4 threads each write 6 distinct names, so 24 values must survive. Each write rewrites the
  // whole hive file, so interleaved writers could drop each other's values.
  constexpr int kThreads = 4, kWrites = 6;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kWrites; ++i) {
        const std::string name = "v" + std::to_string(t) + "-" + std::to_string(i);
        // The status is not checked here; the reads after the join decide the result.
        registrySetValue(Hive::CurrentUser, "K", name, RegValue::dword(t * 100 + i), true);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kWrites; ++i) {
      const std::string name = "v" + std::to_string(t) + "-" + std::to_string(i);
      // Each value is unique, e.g. thread 2's write 3 is 203.
      EXPECT_EQ(storedValue(Hive::CurrentUser, "K", name), RegValue::dword(t * 100 + i)) << name;
    }
  }
}

}  // namespace
}  // namespace kv
