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

TEST(Settings, MissingKeyOrValuesGiveFirstRunValues) {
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
      {"one-character text Mode fits", "Mode", RegValue::string("A"),
       with([](Snapshot& s) { s.method = 'A'; })},
      {"two-byte Overwrite is too large: choice kept", "Overwrite", bytes({1, 0}),
       with([](Snapshot& s) { s.overwrite = 1; })},
      {"dword Compress is too large: first-run value", "Compress", RegValue::dword(0),
       with([](Snapshot&) {})},
      {"dword Obscure is too large: first-run value", "Obscure", RegValue::dword(0), with([](Snapshot&) {})},
      {"one byte is a whole count", "Wipe iterations", bytes({7}),
       with([](Snapshot& s) { s.wipeRounds = 7; })},
      {"two bytes are little-endian", "Wipe iterations", bytes({0x05, 0x01}),
       with([](Snapshot& s) { s.wipeRounds = 0x105; })},
      {"text that fits is a count", "Mash iterations", RegValue::string("AB"),
       with([](Snapshot& s) { s.keyRounds = 0x4241; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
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

  // A missing value is not a failed read: it gives the first-run value.
  ASSERT_EQ(registryDeleteValue(Hive::CurrentUser, setting::kKeyPath, "Mash iterations"), RegStatus::Ok);
  EXPECT_EQ(ReadKeyGenerationRounds(), 200);
  store("Mash iterations", tooLarge);
  EXPECT_EQ(ReadKeyGenerationRounds(), 450);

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
