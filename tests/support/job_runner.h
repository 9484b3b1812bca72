#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/hex.h"
#include "support/scripted_host.h"

namespace kv {
struct FileTask;
}  // namespace kv

namespace kv::test {

// What a test asks of one run of the file engine, filled as the operation
// dialogs would fill the records.
struct JobRequest {
  int op = 0;
  uint8_t method = 2;
  std::string passphrase;
  Bytes userKey;           // user-key operations
  Bytes iv;                // user-key operations, 8 bytes
  Bytes keyId;             // 16 bytes; empty: none saved
  std::string outputDir;   // encryption; defaults to the first file's directory
  std::string outputName;  // single-file encryption
  // Handed to JobSettings::onStagePoint.
  std::function<void(FileTask&)> onStagePoint;
};

// Runs runJob over `files` with the scripted host and returns its result.
int runJob(ScriptedHost& host, const std::vector<std::string>& files, const JobRequest& request);

// The texts of the message boxes a run showed.
std::vector<std::string> messageTexts(const ScriptedHost& host);

}  // namespace kv::test
