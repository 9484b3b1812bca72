// Remembered results of Mash for the password decrypt target, which links
// with --wrap for kv::Mash (see CMakeLists.txt): every call of the engine
// lands here, and an input met before gets its earlier output back instead
// of 200 more passes.
//
// Mash is a pure function of its input, lengths and pass count, so the
// engine receives exactly the bytes it would compute. The target's
// passphrase is fixed and the salts come from the seeds, so about nine
// inputs in ten repeat a derivation met before, which would otherwise take
// most of the input's time; a mutated salt is computed afresh.

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/secure_zero.h"

extern "C" {
// kv::Mash(const uint8_t*, uint32_t, uint8_t*, uint32_t, int), by its
// mangled name: the linker turns the engine's calls into calls of the
// first and gives the original the second name.
void __real__ZN2kv4MashEPKhjPhji(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                                 uint32_t outputLength, int passes);
void __wrap__ZN2kv4MashEPKhjPhji(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                                 uint32_t outputLength, int passes);
}

namespace {

// Enough for every seed's salt with each method's length; beyond it the
// memo starts over, so mutated salts cannot make it grow without end.
constexpr size_t kMaxEntries = 4096;

void clearText(std::string& text) { kv::secureZero(text.data(), text.size()); }

class MashMemo {
 public:
  ~MashMemo() { clear(); }

  // The output for `key` (input, lengths and passes), computing it once.
  const std::string& find(std::string&& key, const uint8_t* input, uint32_t inputLength,
                          uint32_t outputLength, int passes) {
    auto found = entries_.find(key);
    if (found == entries_.end()) {
      if (entries_.size() >= kMaxEntries) clear();
      std::string output(outputLength, '\0');
      __real__ZN2kv4MashEPKhjPhji(input, inputLength, reinterpret_cast<uint8_t*>(output.data()), outputLength,
                                  passes);
      found = entries_.emplace(std::move(key), std::move(output)).first;
    } else {
      clearText(key);
    }
    return found->second;
  }

 private:
  void clear() {
    for (auto& [key, output] : entries_) {
      clearText(const_cast<std::string&>(key));
      clearText(output);
    }
    entries_.clear();
  }

  std::map<std::string, std::string> entries_;
};

}  // namespace

extern "C" void __wrap__ZN2kv4MashEPKhjPhji(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                                            uint32_t outputLength, int passes) {
  static std::mutex lock;
  static MashMemo memo;
  std::lock_guard<std::mutex> guard(lock);
  // Mash reads and writes only the low 16 bits' worth of either length.
  const uint32_t inLength = inputLength & 0xFFFF, outLength = outputLength & 0xFFFF;
  if (outLength == 0) return;
  std::string key(reinterpret_cast<const char*>(&outLength), sizeof outLength);
  key.append(reinterpret_cast<const char*>(&passes), sizeof passes);
  if (inLength != 0) key.append(reinterpret_cast<const char*>(input), inLength);
  const std::string& stretched = memo.find(std::move(key), input, inLength, outLength, passes);
  std::memcpy(output, stretched.data(), outLength);
}
