// The settings file as a person may have edited it, on disk: the user's
// hive file holds arbitrary bytes, the preference readers read it, and a
// registry write changes one value in it and keeps the rest.

#include <string>
#include <string_view>

#include "engine/cipher/cipher_id.h"
#include "engine/job/job_settings.h"
#include "engine/settings/settings.h"
#include "fuzz_support.h"
#include "platform/registry.h"

using namespace kv;

namespace {
std::string hivePath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::isolateSettings();
  // The registry creates its directory on the first write.
  KV_FUZZ_CHECK(registryCreateKey(Hive::CurrentUser, "Fuzz") == RegStatus::Ok);
  hivePath = hiveFilePath(Hive::CurrentUser);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HiveContents parsed = HiveContents::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  KV_FUZZ_CHECK(fuzz::writeWholeFile(hivePath, data, size));

  // A value of one byte naming a method is the method; a missing one is the
  // first-run method; anything else (empty, longer, no method) leaves it alone.
  constexpr uint8_t kUnchanged = 0xEE;
  JobSettings job(kUnchanged);
  job.method = kUnchanged;
  ReadMethodSetting(job);
  const RegValue* mode = parsed.findValue(setting::kKeyPath, setting::kMode);
  if (mode == nullptr) {
    KV_FUZZ_CHECK(job.method == setting::kDefaultMode);
  } else if (mode->data.size() == 1 && isValidMethod(mode->data[0])) {
    KV_FUZZ_CHECK(job.method == mode->data[0]);
  } else {
    KV_FUZZ_CHECK(job.method == kUnchanged);
  }
  ReadKeyGenerationRounds();

  // A write changes its one value and keeps everything else.
  const RegValue marker = RegValue::dword(static_cast<uint32_t>(size));
  if (registrySetValue(Hive::CurrentUser, setting::kKeyPath, "Fuzz marker", marker, true) == RegStatus::Ok) {
    KV_FUZZ_CHECK(parsed.setValue(setting::kKeyPath, "Fuzz marker", marker, true) == RegStatus::Ok);
    std::string after;
    KV_FUZZ_CHECK(fuzz::readWholeFileInto(hivePath, after));
    KV_FUZZ_CHECK(after == parsed.serialize());
  }
  return 0;
}
