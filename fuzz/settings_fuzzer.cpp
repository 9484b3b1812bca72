// The settings file as a person may have edited it, in memory: the hive
// parser on arbitrary text, its lookups, and the writer's text of what was
// parsed, which must read back as the same.

#include <string>
#include <string_view>

#include "engine/settings/settings.h"
#include "fuzz_support.h"
#include "platform/registry.h"

using namespace kv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  HiveContents parsed = HiveContents::parse(text);
  const std::string written = parsed.serialize();
  const HiveContents reread = HiveContents::parse(written);
  KV_FUZZ_CHECK(reread.serialize() == written);

  for (const char* name : {setting::kMode, setting::kMashIterations, ""}) {
    const RegValue* before = parsed.findValue(setting::kKeyPath, name);
    const RegValue* after = reread.findValue(setting::kKeyPath, name);
    KV_FUZZ_CHECK((before == nullptr) == (after == nullptr));
    if (before != nullptr) KV_FUZZ_CHECK(*before == *after && HiveContents::isValidValue(*before));
  }
  KV_FUZZ_CHECK(parsed.keyExists(setting::kKeyPath) == reread.keyExists(setting::kKeyPath));

  // Changing what was read: one value more, then the key gone.
  if (parsed.setValue(setting::kKeyPath, "Fuzz marker", RegValue::dword(7), true) == RegStatus::Ok)
    KV_FUZZ_CHECK(HiveContents::parse(parsed.serialize()).findValue(setting::kKeyPath, "fuzz MARKER") !=
                  nullptr);
  KV_FUZZ_CHECK(parsed.deleteKey("Software") == RegStatus::Ok || !parsed.keyExists("Software"));
  KV_FUZZ_CHECK(!parsed.keyExists(setting::kKeyPath));
  return 0;
}
