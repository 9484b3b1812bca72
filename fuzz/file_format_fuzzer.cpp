// The encrypted-file reader on arbitrary bytes: the header fields, then the
// body with its checksum, with the fixed user key. Checks that whatever the
// header says stays inside the file, and that the body reader's verdict on
// the checksum is the whole file's.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/cipher/cipher_id.h"
#include "engine/job/file_task.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/job/task_modes.h"
#include "engine/ops/compression.h"
#include "engine/ops/file_format.h"
#include "fuzz_support.h"
#include "platform/file_descriptor.h"
#include "silent_host.h"
#include "support/one_shot_zlib.h"
#include "thread_reuse.h"

using namespace kv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::isolateSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > UINT32_MAX) return 0;
  fuzz::SilentHost host;
  JobSettings job(data[0]);
  KeyMaterial keys;
  keys.userKey = -1;
  keys.key.assign(fuzz::kUserKey, sizeof fuzz::kUserKey);
  keys.iv.assign(fuzz::kIv, sizeof fuzz::kIv);
  RunContext run;
  run.keyMaterial = &keys;
  run.jobSettings = &job;
  run.host = &host;
  FileTask task(run);
  task.op = DecryptWithUserKey;

  // The prefix exactly as long as the bytes read, so any read past it shows.
  const auto prefixLength = static_cast<uint32_t>(std::min<size_t>(size, kMaxHeaderLength));
  const std::unique_ptr<uint8_t[]> prefix(new uint8_t[prefixLength]);
  std::memcpy(prefix.get(), data, prefixLength);

  FileHeader header;
  header.flags = data[1] & 7;
  uint32_t headerLength = 0;
  const std::string source = "/nowhere/input.kvp";
  if (readHeaderFields(prefix.get(), prefixLength, size, source, task, header, headerLength) !=
      ReadResult::Ok)
    return 0;

  KV_FUZZ_CHECK(headerLength <= prefixLength && headerLength + kTrailerLength <= size);
  KV_FUZZ_CHECK(!header.storedName.empty() && header.storedName.find('/') == std::string::npos);
  KV_FUZZ_CHECK(job.outputName == "/nowhere/" + header.storedName);
  const bool compressed = (header.flags & kFlagCompressed) != 0;
  const uint64_t dataLength = compressed ? header.compressedLength : header.originalLength;
  KV_FUZZ_CHECK(dataLength <= size - kTrailerLength - headerLength);

  const FileDescriptor fd(::memfd_create("kvfuzz", MFD_CLOEXEC));
  KV_FUZZ_CHECK(fd.get() >= 0);
  KV_FUZZ_CHECK(::write(fd.get(), data, size) == static_cast<ssize_t>(size));

  const FileDescriptor out(::memfd_create("kvfuzz-out", MFD_CLOEXEC));
  KV_FUZZ_CHECK(out.get() >= 0);
  BodyRead result;
  {
    const fuzz::ThreadReuse pooledThreads;  // for the body's reading and writing threads
    result = DecryptBody(fd.get(), size, prefix.get(), headerLength, task, header, out.get());
  }
  KV_FUZZ_CHECK(result != BodyRead::ReadError && result != BodyRead::Cancelled &&
                result != BodyRead::WriteError);
  uint32_t trailer = 0;
  for (uint32_t i = 0; i < kTrailerLength; ++i)
    trailer |= uint32_t{data[size - kTrailerLength + i]} << (8 * i);
  const bool intact = adler32Update(1, data, size - kTrailerLength) == trailer;
  KV_FUZZ_CHECK(intact == (result == BodyRead::Ok || result == BodyRead::BadData));
  if (!intact) return 0;

  // The chunked decryption agrees with the one-call transform and one-shot
  // decompression of the whole body.
  const auto bodyLength = static_cast<uint32_t>(size - kTrailerLength - headerLength);
  ByteBuffer body(data + headerLength, bodyLength);
  ByteBuffer plain;
  plain.setTo(bodyLength);
  TaskProgress progress(task);
  KV_FUZZ_CHECK(job.decrypt(body, modeKeyOf(keys), progress, plain, bodyLength) == 0);
  KV_FUZZ_CHECK(plain.length() >= dataLength);
  ByteBuffer expected;
  bool restorable = true;
  if (compressed) {
    restorable =
        test::decompressData(plain.data(), header.compressedLength, expected, header.originalLength) == 0;
  } else {
    expected.assign(plain.data(), header.originalLength);
  }
  // (one-shot decompression into a buffer of exactly the original length
  // also accepts a stream that ends early into a zero length; the chunked
  // one refuses any stream longer than the original length)
  if (result == BodyRead::Ok) {
    KV_FUZZ_CHECK(restorable);
    struct stat st;
    KV_FUZZ_CHECK(::fstat(out.get(), &st) == 0 && static_cast<uint64_t>(st.st_size) == expected.length());
    std::vector<uint8_t> written(expected.length());
    KV_FUZZ_CHECK(written.empty() || ::pread(out.get(), written.data(), written.size(), 0) ==
                                         static_cast<ssize_t>(written.size()));
    KV_FUZZ_CHECK(written.empty() || std::memcmp(written.data(), expected.data(), written.size()) == 0);
  } else {
    KV_FUZZ_CHECK(compressed && (!restorable || header.originalLength == 0));
  }
  return 0;
}
