#include "engine/settings/settings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/cipher/cipher_id.h"
#include "engine/job/job_settings.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::ScopedConfigHome;

// Puts one value straight into the user hive, as another program or a hand
// edit would.
void store(const char* name, const RegValue& value) {
  ASSERT_EQ(registrySetValue(Hive::CurrentUser, setting::kKeyPath, name, value, true), RegStatus::Ok);
}

RegValue bytes(std::initializer_list<uint8_t> list) {
  const std::vector<uint8_t> data(list);
  return RegValue::binary(data.data(), data.size());
}

// Every value each reader yields, in one record.
struct Snapshot {
  int method, overwrite, compress, wipe, obscure, wipeRounds, keyRounds;
  bool operator==(const Snapshot&) const = default;
};

Snapshot readAll(uint8_t methodBefore, int32_t overwriteBefore) {
  JobSettings job(methodBefore);
  job.overwrite = overwriteBefore;
  ReadMethodSetting(job);
  ReadOverwriteSetting(job);
  return {job.method,           job.overwrite,    ReadCompressSetting(),    ReadWipeSetting(),
          ReadObscureSetting(), ReadWipeRounds(), ReadKeyGenerationRounds()};
}

void PrintTo(const Snapshot& s, std::ostream* os) {
  *os << "{method " << s.method << ", overwrite " << s.overwrite << ", compress " << s.compress << ", wipe "
      << s.wipe << ", obscure " << s.obscure << ", wipe rounds " << s.wipeRounds << ", key rounds "
      << s.keyRounds << "}";
}

constexpr Snapshot kFirstRun = {2, 0, 2, 0, 1, 1, 200};

// Sets the process-wide copies of the counts through successful reads in a
// store of their own, as an earlier read in the same process would.
void setCopies(int32_t wipeRounds, int32_t keyRounds) {
  ScopedConfigHome elsewhere;
  store(setting::kWipeIterations, RegValue::dword(static_cast<uint32_t>(wipeRounds)));
  store(setting::kMashIterations, RegValue::dword(static_cast<uint32_t>(keyRounds)));
  ASSERT_EQ(ReadWipeRounds(), wipeRounds);
  ASSERT_EQ(ReadKeyGenerationRounds(), keyRounds);
}

TEST(Settings, MissingKeyOrValuesGiveFirstRunValues) {
  // The counts' copies as a process starts with them.
  setCopies(1, 200);
  ScopedConfigHome home;
  EXPECT_EQ(readAll(7, 1), kFirstRun);

  // The Encryption page creates the key with "Mode" and "Wipe" only.
  ASSERT_TRUE(writeEncryptionPageSettings(13, 1));
  EXPECT_TRUE(registryKeyExists(Hive::CurrentUser, setting::kKeyPath));
  Snapshot expected = kFirstRun;
  expected.method = 13;
  expected.wipe = 1;
  EXPECT_EQ(readAll(7, 1), expected);
}

TEST(Settings, WritersAndReadersRoundTrip) {
  ScopedConfigHome home;
  ASSERT_TRUE(writeEncryptionPageSettings(20, 1));
  ASSERT_TRUE(writeGeneralPageSettings(9999, 99, 0, 1, 0));
  EXPECT_EQ(readAll(3, 0), (Snapshot{20, 1, 0, 1, 0, 99, 9999}));

  // Stored with the types other programs expect.
  RegValue value;
  ASSERT_EQ(registryGetValue(Hive::CurrentUser, setting::kKeyPath, "Mode", value), RegStatus::Ok);
  EXPECT_EQ(value, bytes({20}));
  ASSERT_EQ(registryGetValue(Hive::CurrentUser, setting::kKeyPath, "Mash iterations", value), RegStatus::Ok);
  EXPECT_EQ(value, RegValue::dword(9999));
  ASSERT_EQ(registryGetValue(Hive::CurrentUser, setting::kKeyPath, "Obscure", value), RegStatus::Ok);
  EXPECT_EQ(value, bytes({0}));

  // A later save replaces the values; other processes see it at their next read.
  ASSERT_TRUE(writeGeneralPageSettings(5, 3, 1, 0, 1));
  EXPECT_EQ(readAll(3, 1), (Snapshot{20, 0, 1, 1, 1, 3, 5}));
}

TEST(Settings, GeneralPageWritesOnlyIntoAnExistingKey) {
  setCopies(1, 200);
  ScopedConfigHome home;
  EXPECT_FALSE(writeGeneralPageSettings(77, 9, 1, 1, 0));
  EXPECT_FALSE(registryKeyExists(Hive::CurrentUser, setting::kKeyPath));
  EXPECT_EQ(readAll(7, 1), kFirstRun);
}

TEST(Settings, StoredTypeIsIgnoredWhenTheValueFitsItsBuffer) {
  struct Case {
    const char* what;
    const char* name;
    RegValue value;
    Snapshot expected;  // read with method 5 and overwrite 1 beforehand
  };
  auto with = [](auto change) {
    Snapshot s = kFirstRun;
    change(s);
    return s;
  };
  const std::vector<Case> cases = {
      {"dword Mode is too large: method kept", "Mode", RegValue::dword(3),
       with([](Snapshot& s) { s.method = 5; })},
      {"one-character text Mode fits but is out of range: method kept", "Mode", RegValue::string("A"),
       with([](Snapshot& s) { s.method = 5; })},
      {"two-byte Overwrite is too large: choice kept", "Overwrite", bytes({1, 0}),
       with([](Snapshot& s) { s.overwrite = 1; })},
      {"dword Compress is too large: first-run value", "Compress", RegValue::dword(0),
       with([](Snapshot&) {})},
      {"dword Obscure is too large: first-run value", "Obscure", RegValue::dword(0), with([](Snapshot&) {})},
      {"one byte is a whole count", "Wipe iterations", bytes({7}),
       with([](Snapshot& s) { s.wipeRounds = 7; })},
      {"two bytes are little-endian", "Wipe iterations", bytes({0x3F, 0x00}),
       with([](Snapshot& s) { s.wipeRounds = 0x3F; })},
      {"text that fits is a count", "Wipe iterations", RegValue::string("#"),
       with([](Snapshot& s) { s.wipeRounds = '#'; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setCopies(1, 200);
    ScopedConfigHome home;
    store(c.name, c.value);
    EXPECT_EQ(readAll(5, 1), c.expected);
  }
}

TEST(Settings, UnreadableCountsFallBackToTheProcessCopy) {
  ScopedConfigHome home;
  const RegValue tooLarge = bytes({1, 2, 3, 4, 5});

  store("Wipe iterations", RegValue::dword(37));
  EXPECT_EQ(ReadWipeRounds(), 37);
  store("Wipe iterations", tooLarge);
  EXPECT_EQ(ReadWipeRounds(), 37);

  store("Mash iterations", RegValue::dword(300));
  EXPECT_EQ(ReadKeyGenerationRounds(), 300);
  store("Mash iterations", tooLarge);
  EXPECT_EQ(ReadKeyGenerationRounds(), 300);
  ASSERT_TRUE(writeGeneralPageSettings(450, 2, 2, 0, 1));
  store("Mash iterations", tooLarge);
  store("Wipe iterations", tooLarge);
  EXPECT_EQ(ReadKeyGenerationRounds(), 450);
  EXPECT_EQ(ReadWipeRounds(), 37);  // the page's write does not set the wipe copy

  // A missing value gives the copy too, not the first-run value.
  ASSERT_EQ(registryDeleteValue(Hive::CurrentUser, setting::kKeyPath, "Mash iterations"), RegStatus::Ok);
  ASSERT_EQ(registryDeleteValue(Hive::CurrentUser, setting::kKeyPath, "Wipe iterations"), RegStatus::Ok);
  EXPECT_EQ(ReadKeyGenerationRounds(), 450);
  EXPECT_EQ(ReadWipeRounds(), 37);

  // A General page write that finds no key leaves the copy alone.
  ASSERT_EQ(registryDeleteKey(Hive::CurrentUser, setting::kKeyPath), RegStatus::Ok);
  EXPECT_FALSE(writeGeneralPageSettings(999, 2, 2, 0, 1));
  store("Mash iterations", tooLarge);
  EXPECT_EQ(ReadKeyGenerationRounds(), 450);
}

TEST(Settings, ProcessCopiesAreSharedBetweenThreads) {
  ScopedConfigHome home;
  store("Wipe iterations", RegValue::dword(12));
  // Successful reads on two threads both write the copy.
  std::thread first([] {
    for (int i = 0; i < 20; ++i) ReadWipeRounds();
  });
  std::thread second([] {
    for (int i = 0; i < 20; ++i) ReadWipeRounds();
  });
  first.join();
  second.join();
  store("Wipe iterations", bytes({1, 2, 3, 4, 5}));
  std::thread later([] { EXPECT_EQ(ReadWipeRounds(), 12); });
  later.join();
}

// Values that are present but hold nothing usable: empty, or outside the
// setting's range. "Mode" keeps the method the job had, a byte setting gives
// its first-run value, a count its process-wide copy.
TEST(Settings, EmptyAndOutOfRangeValuesAreUnreadable) {
  struct Case {
    const char* what;
    const char* name;
    RegValue value;
    Snapshot expected;  // read with method 5 and overwrite 1 beforehand, copies 4 and 300
  };
  auto with = [](auto change) {
    Snapshot s = {2, 0, 2, 0, 1, 4, 300};
    change(s);
    return s;
  };
  const RegValue empty = RegValue::binary(nullptr, 0);
  const std::vector<Case> cases = {
      {"empty Mode", "Mode", empty, with([](Snapshot& s) { s.method = 5; })},
      {"Mode 0", "Mode", bytes({0}), with([](Snapshot& s) { s.method = 5; })},
      {"Mode 21", "Mode", bytes({21}), with([](Snapshot& s) { s.method = 5; })},
      {"Mode 255", "Mode", bytes({255}), with([](Snapshot& s) { s.method = 5; })},
      {"Mode 1 is in range", "Mode", bytes({1}), with([](Snapshot& s) { s.method = 1; })},
      {"Mode 20 is in range", "Mode", bytes({20}), with([](Snapshot& s) { s.method = 20; })},
      {"empty Overwrite", "Overwrite", empty, with([](Snapshot& s) { s.overwrite = 1; })},
      {"empty Compress", "Compress", empty, with([](Snapshot&) {})},
      {"empty Wipe", "Wipe", empty, with([](Snapshot&) {})},
      {"empty Obscure", "Obscure", empty, with([](Snapshot&) {})},
      {"empty Wipe iterations", "Wipe iterations", empty, with([](Snapshot&) {})},
      {"Wipe iterations 0", "Wipe iterations", RegValue::dword(0), with([](Snapshot&) {})},
      {"Wipe iterations 100", "Wipe iterations", RegValue::dword(100), with([](Snapshot&) {})},
      {"negative Wipe iterations", "Wipe iterations", RegValue::dword(0xFFFFFFFF), with([](Snapshot&) {})},
      {"Wipe iterations 99 is in range", "Wipe iterations", RegValue::dword(99),
       with([](Snapshot& s) { s.wipeRounds = 99; })},
      {"empty Mash iterations", "Mash iterations", empty, with([](Snapshot&) {})},
      {"Mash iterations 0", "Mash iterations", RegValue::dword(0), with([](Snapshot&) {})},
      {"Mash iterations 10000", "Mash iterations", RegValue::dword(10000), with([](Snapshot&) {})},
      {"Mash iterations 1 is in range", "Mash iterations", RegValue::dword(1),
       with([](Snapshot& s) { s.keyRounds = 1; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setCopies(4, 300);
    ScopedConfigHome home;
    store(c.name, c.value);
    EXPECT_EQ(readAll(5, 1), c.expected);
  }
}

// A count that is missing gives the count last saved or read in the
// process, whichever came last.
TEST(Settings, MissingCountsGiveTheProcessCopy) {
  setCopies(6, 700);
  ScopedConfigHome home;
  EXPECT_EQ(ReadWipeRounds(), 6);
  EXPECT_EQ(ReadKeyGenerationRounds(), 700);
  ASSERT_TRUE(writeEncryptionPageSettings(2, 0));
  EXPECT_EQ(ReadWipeRounds(), 6);  // the key exists now, the values do not
  EXPECT_EQ(ReadKeyGenerationRounds(), 700);
  ASSERT_TRUE(writeGeneralPageSettings(800, 9, 2, 0, 1));
  ASSERT_EQ(registryDeleteValue(Hive::CurrentUser, setting::kKeyPath, "Mash iterations"), RegStatus::Ok);
  ASSERT_EQ(registryDeleteValue(Hive::CurrentUser, setting::kKeyPath, "Wipe iterations"), RegStatus::Ok);
  EXPECT_EQ(ReadKeyGenerationRounds(), 800);  // saved last
  EXPECT_EQ(ReadWipeRounds(), 6);             // the save does not set the wipe copy
}

TEST(Settings, MethodNumbersDecodeToCipherAndMode) {
  struct Case {
    uint8_t method;
    CipherId cipher;
    ChainingMode mode;
  };
  for (const Case& c :
       {Case{1, CipherId::Blowfish, ChainingMode::Ecb}, Case{8, CipherId::Cast128, ChainingMode::Cfb},
        Case{11, CipherId::Gost, ChainingMode::Ofb}, Case{20, CipherId::Rc5, ChainingMode::Cfb}}) {
    EXPECT_EQ(cipherOf(c.method), c.cipher) << int(c.method);
    EXPECT_EQ(modeOf(c.method), c.mode) << int(c.method);
  }
}

}  // namespace
}  // namespace kv
