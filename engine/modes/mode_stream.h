#pragma once

#include <cstdint>
#include <memory>

namespace kv {

class ProgressSink;
struct ModeKey;

// One method's transform over a body that arrives in pieces, as a file read
// in chunks does. The body's blocks, fed in order in pieces of any number of
// blocks, give exactly the bytes the one-call transform (mode_transform.h)
// gives, with the same progress points and cancel polls: the stream knows
// the body's block count from the start. The caller zero-pads the last
// partial block and cuts the output as the one-call transform does.
class ModeStream {
 public:
  virtual ~ModeStream() = default;
  // Transforms the next `count` blocks from `in` into `out`, which must not
  // overlap `in` (the blocks may be worked on by several threads at once).
  // Returns 1 when a progress point saw the cancel flag, otherwise 0.
  virtual int process(const uint8_t* in, uint8_t* out, uint32_t count) = 0;
  // Makes the progress points' percents run from `percent` (0 unless set)
  // to 100: the file's steps before the body took those below it.
  virtual void startProgressAt(int32_t percent) = 0;
};

// The stream of a method number 1..20 over `blocks` blocks, keyed from
// `key` and reporting to `progress`, which must outlive it; nullptr for any
// other number.
std::unique_ptr<ModeStream> makeEncryptStream(uint8_t method, const ModeKey& key, ProgressSink& progress,
                                              uint32_t blocks);
std::unique_ptr<ModeStream> makeDecryptStream(uint8_t method, const ModeKey& key, ProgressSink& progress,
                                              uint32_t blocks);

// The number of blocks a transform of `length` bytes processes: whole
// blocks for ECB and CBC decryption, blocks up to the padded length
// otherwise.
uint32_t transformBlocks(uint8_t method, bool encrypting, uint32_t length);

}  // namespace kv
