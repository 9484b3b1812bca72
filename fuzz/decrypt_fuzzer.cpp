// The whole decrypt step of the engine on arbitrary bytes, through runJob
// with a host that answers No and Cancel to everything. Built twice: with
// the fixed passphrase and with the fixed user key (KV_FUZZ_USER_KEY).
//
// Input: one control byte, then the file. When the control byte is odd the
// file's checksum trailer is recomputed first, so that mutations reach the
// decompression and the output writer instead of stopping at the checksum.

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/ops/worker.h"
#include "fuzz_support.h"
#include "silent_host.h"
#include "thread_reuse.h"

#ifndef KV_FUZZ_USER_KEY
#error "KV_FUZZ_USER_KEY must be 0 (passphrase) or 1 (user key)"
#endif

using namespace kv;

// What an input costs besides the engine's own work is kept small: the
// outputs are not synced, the directory is made once, the engine's threads
// come from a pool (thread_reuse.h), and the steps that only repeat the
// fixed keys' work are remembered (mash_memo.cpp, blowfish_memo.cpp).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::isolateSettings();
  fuzz::runScratchDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 1) != 0) fuzz::fixTrailer(file.data(), file.size());

  // One directory for the run, emptied after every input: the outputs of
  // one input never meet the next.
  const std::string& dir = fuzz::runScratchDir();
  const std::string input = dir + "/input.kvp";
  KV_FUZZ_CHECK(fuzz::writeWholeFile(input, file.data(), file.size()));

  {
    const fuzz::ThreadReuse pooledThreads;
    fuzz::SilentHost host;
    JobSettings job(2);
    fuzz::skipSyncs(job);
    job.outputDir = dir + "/";
    KeyMaterial keys;
#if KV_FUZZ_USER_KEY
    const int op = DecryptWithUserKey;
    keys.key.assign(fuzz::kUserKey, sizeof fuzz::kUserKey);
    keys.iv.assign(fuzz::kIv, sizeof fuzz::kIv);
#else
    const int op = DecryptWithPassword;
    keys.passphrase.assign(reinterpret_cast<const uint8_t*>(fuzz::kPassphrase),
                           static_cast<uint32_t>(std::strlen(fuzz::kPassphrase)));
#endif
    KV_FUZZ_CHECK(runJob(host, {input}, op, 0, job, keys) == 0);
  }

  // Decryption never changes its source, and leaves at most its one output
  // (no temporary file) beside it.
  std::string after;
  KV_FUZZ_CHECK(fuzz::readWholeFileInto(input, after));
  KV_FUZZ_CHECK(after.size() == file.size() &&
                (file.empty() || std::memcmp(after.data(), file.data(), file.size()) == 0));
  // (A stored name that reads like a temporary one would need the key.)
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    entries.push_back(entry.path());
    KV_FUZZ_CHECK(entry.path().filename().string().rfind(".kvtmp-", 0) != 0);
  }
  KV_FUZZ_CHECK(entries.size() <= 2);

  for (const auto& entry : entries) {
    std::error_code ec;
    std::filesystem::remove_all(entry, ec);
    KV_FUZZ_CHECK(!ec);
  }
  return 0;
}
