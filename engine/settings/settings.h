#pragma once

#include <cstdint>

namespace kv {

struct JobSettings;

// The seven preferences, stored as typed values under the user's key
// "Software\Tolbrek\Korvessan 1.2" (platform/registry). Every read opens the
// store, reads one value and closes it again, so a change saved by another
// process counts at the next read. Errors are never shown to the user.
//
// A byte is read into a 1-byte buffer and a count into a 4-byte buffer
// (little-endian), whatever the stored type; a shorter value fills the
// buffer from its start, the rest stays zero. A failed read is a value that
// is empty, larger than its buffer, outside its range ("Mode" 1..20, "Wipe
// iterations" 1..99, "Mash iterations" 1..9999), or a store that cannot be
// read. On a failed read ReadMethodSetting and ReadOverwriteSetting keep
// what the destination held and the other byte readers return the first-run
// value; a missing byte value gives its first-run value. The counts, missing
// or failed, return their process-wide copy: the count last saved or read in
// this process (1 and 200 at first; the General page's write also sets the
// key-generation copy).
namespace setting {
inline constexpr const char* kKeyPath = "Software\\Tolbrek\\Korvessan 1.2";
inline constexpr const char* kMode = "Mode";
inline constexpr const char* kWipe = "Wipe";
inline constexpr const char* kCompress = "Compress";
inline constexpr const char* kOverwrite = "Overwrite";
inline constexpr const char* kObscure = "Obscure";
inline constexpr const char* kWipeIterations = "Wipe iterations";
inline constexpr const char* kMashIterations = "Mash iterations";

// First-run values of the bytes, used while the key or a value is missing;
// the counts' process-wide copies start at theirs.
inline constexpr uint8_t kDefaultMode = 2;
inline constexpr uint8_t kDefaultWipe = 0;
inline constexpr uint8_t kDefaultCompress = 2;
inline constexpr uint8_t kDefaultOverwrite = 0;
inline constexpr uint8_t kDefaultObscure = 1;
inline constexpr int32_t kDefaultWipeIterations = 1;
inline constexpr int32_t kDefaultMashIterations = 200;

// The ranges of the counts; a stored count outside them is not used.
inline constexpr int32_t kMinWipeIterations = 1;
inline constexpr int32_t kMaxWipeIterations = 99;
inline constexpr int32_t kMinMashIterations = 1;
inline constexpr int32_t kMaxMashIterations = 9999;
}  // namespace setting

// The one range of wipe round counts, for the setting, a run's own count
// and the wipe itself: every wipe overwrites at least once.
inline constexpr bool isValidWipeRounds(int64_t rounds) {
  return rounds >= setting::kMinWipeIterations && rounds <= setting::kMaxWipeIterations;
}

// Readers.
void ReadMethodSetting(JobSettings& settings);     // "Mode" into settings.method
void ReadOverwriteSetting(JobSettings& settings);  // "Overwrite" into settings.overwrite
uint8_t ReadCompressSetting();
uint8_t ReadWipeSetting();
uint8_t ReadObscureSetting();
// The counts also keep a process-wide copy, returned when the value is
// missing or a read fails.
int32_t ReadWipeRounds();
int32_t ReadKeyGenerationRounds();

// Writers of the preferences sheet. The Encryption page creates the key;
// the General page writes only into an existing key and then updates the
// key-generation copy (only when the values were written). Both return false
// when nothing could be written.
bool writeEncryptionPageSettings(uint8_t mode, uint8_t wipe);
bool writeGeneralPageSettings(int32_t mashIterations, int32_t wipeIterations, uint8_t compress,
                              uint8_t overwrite, uint8_t obscure);

}  // namespace kv
