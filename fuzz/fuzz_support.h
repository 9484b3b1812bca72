#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {
struct JobSettings;
}  // namespace kv

namespace kv::fuzz {

// The secrets every decrypt target uses and the corpus generator encrypts
// with, so that the seeds decrypt and mutations reach past the key checks.
inline constexpr char kPassphrase[] = "fuzzing passphrase";
inline constexpr uint8_t kUserKey[56] = {
    0x3a, 0x91, 0x0c, 0x5e, 0xd2, 0x77, 0x18, 0xb4, 0x6f, 0x02, 0xe9, 0x4d, 0x83, 0x2b,
    0xc6, 0x50, 0x1d, 0xa8, 0x74, 0xfe, 0x39, 0x95, 0x0a, 0x61, 0xcb, 0x27, 0x8e, 0x43,
    0xf0, 0x16, 0xba, 0x5c, 0x08, 0xd7, 0x62, 0x9f, 0x34, 0xe1, 0x7a, 0x13, 0xac, 0x58,
    0xc1, 0x2e, 0x97, 0x6b, 0x04, 0xdd, 0x49, 0xb2, 0x1f, 0x86, 0x70, 0x3d, 0xe4, 0x25};
inline constexpr uint8_t kIv[8] = {0x9d, 0x41, 0xe6, 0x0b, 0x72, 0xc8, 0x35, 0xaf};
inline constexpr uint8_t kKeyId[16] = {0x5b, 0x1e, 0x90, 0xc4, 0x27, 0x6d, 0x4a, 0xf3,
                                       0x81, 0x0e, 0xb9, 0x62, 0xd5, 0x38, 0x7c, 0xa6};

// Stops the run with a message when a target's own check fails; libFuzzer
// records the input as a crash.
[[noreturn]] void checkFailed(const char* what, const char* file, int line);
#define KV_FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::kv::fuzz::checkFailed(#condition, __FILE__, __LINE__))

// A fresh directory under $TMPDIR (or /tmp); "" when none can be made.
std::string makeScratchDir();
void removeTree(const std::string& path);
bool writeWholeFile(const std::string& path, const uint8_t* data, size_t size);
bool readWholeFileInto(const std::string& path, std::string& out);

// Points XDG_CONFIG_HOME at a scratch directory (removed at exit), so a
// target never reads or writes the real user's settings. Returns it.
const std::string& isolateSettings();

// One scratch directory for the whole run, made on the first call and
// removed at exit; a target that reuses it empties it after each input.
const std::string& runScratchDir();

// Makes `job` a run whose outputs are not synced: a target's files are
// scratch, and on a disk each sync costs more than the rest of an input's
// work.
void skipSyncs(JobSettings& job);

// Stores the Adler-32 of everything before the last four bytes in them.
void fixTrailer(uint8_t* file, size_t size);

}  // namespace kv::fuzz
