/*
 * Turns a JobRequest into the JobSettings and KeyMaterial the engine's runJob takes, runs the job
 * against the scripted host, and reads back the texts of the boxes that run showed.
 */
#include "support/job_runner.h"

#include <cstring>

#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/ops/worker.h"
#include "platform/atomic_file.h"

namespace kv::test {

int runJob(ScriptedHost& host, const std::vector<std::string>& files, const JobRequest& request) {
  JobSettings job(request.method);
  KeyMaterial keys;
  keys.passphrase.assign(reinterpret_cast<const uint8_t*>(request.passphrase.data()),
                         static_cast<uint32_t>(request.passphrase.size()));
  // The key and the IV are copied only together, and only when a user key is given; an IV without
  // a key is dropped.
  if (!request.userKey.empty()) {
    keys.key.assign(request.userKey.data(), static_cast<uint32_t>(request.userKey.size()));
    keys.iv.assign(request.iv.data(), static_cast<uint32_t>(request.iv.size()));
  }
  // A key id of any other length is ignored, and saveKeyId keeps whatever JobSettings set.
  if (request.keyId.size() == 16) {
    std::memcpy(keys.keyId, request.keyId.data(), 16);
    job.saveKeyId = 1;
  }
  job.outputDir = request.outputDir;
  // With no folder asked for, the folder of the first file is used; with no files it stays empty.
  if (job.outputDir.empty() && !files.empty()) job.outputDir = directoryPart(files[0]);
  job.outputName = request.outputName;
  job.onStagePoint = request.onStagePoint;
  return runJob(host, files, request.op, 0x99, job, keys);
}

std::vector<std::string> messageTexts(const ScriptedHost& host) {
  std::vector<std::string> texts;
  for (const auto& m : host.messages()) texts.push_back(m.text);
  return texts;
}

}  // namespace kv::test
