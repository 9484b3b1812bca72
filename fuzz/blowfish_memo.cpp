// Remembered Blowfish key schedules for the targets that decrypt with the
// fixed keys, which link with --wrap for kv::Blowfish::SetKey (see
// CMakeLists.txt): a key met before gets its keyed P-array and S-boxes
// copied in instead of computed again.
//
// The schedule is a function of the key alone, and every transform keys a
// cipher of its own, so a Blowfish file's header fields and body key the
// same schedule five times an input: 2,600 block encryptions, which under
// the sanitizers take a fifth of the decrypt targets' time. The targets'
// keys are fixed (the user key, or one derived per seed's salt), so nearly
// every call repeats one met before.

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>

#include "engine/cipher/blowfish.h"
#include "platform/secure_zero.h"

extern "C" {
// kv::Blowfish::SetKey(const uint8_t*, uint32_t), by its mangled name.
void __real__ZN2kv8Blowfish6SetKeyEPKhj(kv::Blowfish* cipher, const uint8_t* key, uint32_t length);
void __wrap__ZN2kv8Blowfish6SetKeyEPKhj(kv::Blowfish* cipher, const uint8_t* key, uint32_t length);
}

namespace {

// The keyed state is the object's bytes: its arrays and nothing else.
static_assert(std::is_standard_layout_v<kv::Blowfish> && !std::is_polymorphic_v<kv::Blowfish>);
static_assert(sizeof(kv::Blowfish) == sizeof(uint32_t) * (18 + 4 * 256));

constexpr size_t kMaxEntries = 1024;

class ScheduleMemo {
 public:
  ~ScheduleMemo() { clear(); }

  void setKey(kv::Blowfish& cipher, const uint8_t* key, uint32_t length) {
    // The bytes SetKey uses: the first 56 of the 16-bit length.
    uint32_t used = length & 0xFFFF;
    if (used > kv::Blowfish::kMaxKeyLength) used = kv::Blowfish::kMaxKeyLength;
    std::string memoKey;
    if (used != 0) memoKey.assign(reinterpret_cast<const char*>(key), used);
    auto found = entries_.find(memoKey);
    if (found == entries_.end()) {
      if (entries_.size() >= kMaxEntries) clear();
      __real__ZN2kv8Blowfish6SetKeyEPKhj(&cipher, key, length);
      std::string state(sizeof cipher, '\0');
      std::memcpy(state.data(), static_cast<const void*>(&cipher), sizeof cipher);
      entries_.emplace(std::move(memoKey), std::move(state));
      return;
    }
    kv::secureZero(memoKey.data(), memoKey.size());
    std::memcpy(static_cast<void*>(&cipher), found->second.data(), sizeof cipher);
  }

 private:
  void clear() {
    for (auto& [key, state] : entries_) {
      kv::secureZero(const_cast<std::string&>(key).data(), key.size());
      kv::secureZero(state.data(), state.size());
    }
    entries_.clear();
  }

  std::map<std::string, std::string> entries_;
};

}  // namespace

extern "C" void __wrap__ZN2kv8Blowfish6SetKeyEPKhj(kv::Blowfish* cipher, const uint8_t* key,
                                                   uint32_t length) {
  // Ciphers may be keyed on several threads at once.
  static std::mutex lock;
  static ScheduleMemo memo;
  std::lock_guard<std::mutex> guard(lock);
  memo.setKey(*cipher, key, length);
}
