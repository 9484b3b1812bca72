#include "engine/settings/settings.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "engine/cipher/cipher_id.h"
#include "engine/job/job_settings.h"
#include "platform/registry.h"

namespace kv {

namespace {

// The process-wide copies of the two counts, returned when a count cannot be
// read. Readers run on the user-interface and worker threads.
std::atomic<int32_t> keyGenerationRoundsCopy{setting::kDefaultMashIterations};
std::atomic<int32_t> wipeRoundsCopy{setting::kDefaultWipeIterations};

enum class SettingRead {
  Value,       // read; the buffer holds it
  Missing,     // no key or no value
  Unreadable,  // empty, larger than its buffer, out of range, or the store failed
};

// Reads one value into a zeroed buffer of `capacity` bytes, whatever its
// stored type; a shorter value fills the buffer from its start. An empty
// value holds nothing to read: it is unreadable, never a zero.
SettingRead readSetting(const char* name, uint8_t* buffer, uint32_t capacity) {
  std::memset(buffer, 0, capacity);
  uint32_t size = capacity;
  switch (registryQueryValue(Hive::CurrentUser, setting::kKeyPath, name, buffer, size)) {
    case RegStatus::Ok: return size != 0 ? SettingRead::Value : SettingRead::Unreadable;
    case RegStatus::NotFound: return SettingRead::Missing;
    default: return SettingRead::Unreadable;
  }
}

uint8_t readByteSetting(const char* name, uint8_t firstRun) {
  uint8_t byte = 0;
  return readSetting(name, &byte, 1) == SettingRead::Value ? byte : firstRun;
}

// A count inside [low, high] is stored in the process-wide copy and
// returned; anything else (missing, empty, out of range, unreadable) gives
// the copy: the count last saved or read in this process.
int32_t readCountSetting(const char* name, int32_t low, int32_t high, std::atomic<int32_t>& copy) {
  uint8_t bytes[4];
  if (readSetting(name, bytes, 4) == SettingRead::Value) {
    const auto count =
        static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                             static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    if (count >= low && count <= high) {
      copy.store(count, std::memory_order_relaxed);
      return count;
    }
  }
  return copy.load(std::memory_order_relaxed);
}

RegWrite byteValue(const char* name, uint8_t byte) { return {name, RegValue::binary(&byte, 1)}; }

RegWrite countValue(const char* name, int32_t count) {
  return {name, RegValue::dword(static_cast<uint32_t>(count))};
}

}  // namespace

void ReadMethodSetting(JobSettings& settings) {
  uint8_t byte = 0;
  SettingRead read = readSetting(setting::kMode, &byte, 1);
  // A method number outside 1..20 names no cipher: the job would run one
  // method's transforms and label the file with another.
  if (read == SettingRead::Value && !isValidMethod(byte)) read = SettingRead::Unreadable;
  switch (read) {
    case SettingRead::Value: settings.method = byte; break;
    case SettingRead::Missing: settings.method = setting::kDefaultMode; break;
    case SettingRead::Unreadable: break;  // keeps the method it had
  }
}

void ReadOverwriteSetting(JobSettings& settings) {
  uint8_t byte = 0;
  switch (readSetting(setting::kOverwrite, &byte, 1)) {
    case SettingRead::Value: settings.overwrite = byte; break;
    case SettingRead::Missing: settings.overwrite = setting::kDefaultOverwrite; break;
    case SettingRead::Unreadable: break;  // keeps the choice it had
  }
}

uint8_t ReadCompressSetting() { return readByteSetting(setting::kCompress, setting::kDefaultCompress); }
uint8_t ReadWipeSetting() { return readByteSetting(setting::kWipe, setting::kDefaultWipe); }
uint8_t ReadObscureSetting() { return readByteSetting(setting::kObscure, setting::kDefaultObscure); }

int32_t ReadWipeRounds() {
  return readCountSetting(setting::kWipeIterations, setting::kMinWipeIterations, setting::kMaxWipeIterations,
                          wipeRoundsCopy);
}

int32_t ReadKeyGenerationRounds() {
  return readCountSetting(setting::kMashIterations, setting::kMinMashIterations, setting::kMaxMashIterations,
                          keyGenerationRoundsCopy);
}

bool writeEncryptionPageSettings(uint8_t mode, uint8_t wipe) {
  const std::vector<RegWrite> values = {byteValue(setting::kMode, mode), byteValue(setting::kWipe, wipe)};
  return registrySetValues(Hive::CurrentUser, setting::kKeyPath, values, true) == RegStatus::Ok;
}

bool writeGeneralPageSettings(int32_t mashIterations, int32_t wipeIterations, uint8_t compress,
                              uint8_t overwrite, uint8_t obscure) {
  const std::vector<RegWrite> values = {
      countValue(setting::kMashIterations, mashIterations),
      countValue(setting::kWipeIterations, wipeIterations), byteValue(setting::kCompress, compress),
      byteValue(setting::kOverwrite, overwrite), byteValue(setting::kObscure, obscure)};
  if (registrySetValues(Hive::CurrentUser, setting::kKeyPath, values, false) != RegStatus::Ok) return false;
  keyGenerationRoundsCopy.store(mashIterations, std::memory_order_relaxed);
  return true;
}

}  // namespace kv
