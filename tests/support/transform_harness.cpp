/*
 * Runs a mode transform on copies of test bytes and captures the result code, both buffers
 * afterwards, and the last percent reported by a RecordingProgress built with the cancel flag.
 */
#include "support/transform_harness.h"

#include "engine/modes/mode_key.h"
#include "platform/byte_buffer.h"
#include "support/recording_progress.h"

namespace kv::test {

TransformRun runTransform(ModeTransform transform, const Bytes& key, const Bytes& iv, const Bytes& input,
                          bool cancel, const Bytes* initialOut) {
  RecordingProgress progress(cancel);

  const auto length = static_cast<uint32_t>(input.size());
  ByteBuffer in(input.data(), length);
  ByteBuffer out;
  if (initialOut != nullptr) {
    out.assign(initialOut->data(), static_cast<uint32_t>(initialOut->size()));
  } else {
    out.setTo(length);
    // The 0xEE fill makes output bytes the transform never writes stand out.
    for (uint32_t i = 0; i < length; ++i) out[i] = 0xEE;
  }

  TransformRun run;
  run.result = transform(in, ModeKey{key, iv}, progress, out, length);
  // The input is copied back too, so a test can check whether the transform changed it.
  run.in.assign(in.data(), in.data() + in.length());
  run.out.assign(out.data(), out.data() + out.length());
  run.percent = progress.percent;
  return run;
}

Bytes encryptWith(uint8_t method, const Bytes& key, const Bytes& iv, const Bytes& input) {
  return runTransform(encryptTransformOf(method), key, iv, input).out;
}

Bytes decryptWith(uint8_t method, const Bytes& key, const Bytes& iv, const Bytes& input) {
  return runTransform(decryptTransformOf(method), key, iv, input).out;
}

}  // namespace kv::test
