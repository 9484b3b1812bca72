// korvessan-cli decrypt: with a passphrase, a user key, or the key file
// found by each file's key ID.

#include <algorithm>
#include <memory>
#include <utility>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/file_run.h"
#include "cli/input_files.h"
#include "cli/key_input.h"
#include "cli/terminal_host.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/keys/key_file.h"
#include "engine/ops/file_format.h"
#include "platform/atomic_file.h"

namespace kv::cli {

namespace {

struct DecryptOptions {
  std::string keyFile;
  CLI::Option* size = nullptr;
  int sizeValue = 0;
  std::string findKeyDir;
  bool overwrite = false;
  bool noOverwrite = false;
  std::string dir;
  PassphraseSource passphrase;
  std::vector<std::string> files;
};

std::string skippedText(const std::vector<std::string>& skipped) {
  if (skipped.empty()) return "";
  std::string text = " (skipped, cannot be read: ";
  for (size_t i = 0; i < skipped.size(); ++i) text += (i == 0 ? "" : "; ") + skipped[i];
  return text + ")";
}

// The files of the command that passed the checks, and what every run of
// it shares.
struct DecryptRun {
  const DecryptOptions& o;
  TerminalHost& host;
  FileRuns& runs;
  std::vector<std::string> sources;      // every file that passed the checks
  std::vector<std::string> extraInputs;  // key files, the passphrase file
};

// Decrypts `files` one run each with the filled records, and says where
// each one went. False when the command should stop.
bool decryptEach(DecryptRun& d, const std::vector<std::string>& files, int op, JobSettings& job,
                 KeyMaterial& keys) {
  for (const std::string& file : d.sources) job.protectedPaths.add(file);
  for (const std::string& input : d.extraInputs) job.protectedPaths.add(input);
  job.keepExisting = d.o.noOverwrite && !d.o.overwrite;
  for (const std::string& file : files) {
    const bool goOn = d.runs.run({file}, op, job, keys);
    const FileRuns::Result& result = d.runs.lastResults()[0];
    if (result.clean) {
      const std::string written = result.chosenOutput.empty() ? job.outputName : result.chosenOutput;
      printMessage(file + ": decrypted to " + written);
    }
    if (!goOn) return false;
  }
  return true;
}

// Runs `files` with the user key read from `keyPath` (n from -s, or the
// key length of the first file's cipher). False when the command stopped.
bool runWithKey(DecryptRun& d, const std::vector<std::string>& files, const std::string& keyPath,
                bool asKeyFile, int& setupStatus) {
  JobSettings job(decryptionMethod(readHeadBytes(files[0])));
  if (!d.o.dir.empty()) job.decryptOutputDir = withSlash(d.o.dir);
  const int size = d.o.size->count() != 0 ? d.o.sizeValue : static_cast<int>(job.keyLength);
  if (!checkKeySize(size, job.keyLength)) {
    setupStatus = kExitUsage;
    return false;
  }
  LoadedKey key;
  if (const int status = loadUserKey(d.host, keyPath, static_cast<uint32_t>(size), asKeyFile, key);
      status != 0) {
    setupStatus = status;
    return false;
  }
  KeyMaterial keys;
  keys.key = std::move(key.key);
  keys.iv.assign(key.iv, sizeof key.iv);
  return decryptEach(d, files, DecryptWithUserKey, job, keys);
}

// Each file with the key file its key ID names; consecutive files with the
// same key file share the key. Every key file is found before any file is
// written, so that none of them can be replaced by an output.
int runWithFoundKeys(DecryptRun& d, const std::vector<std::string>& files) {
  if (!checkDirectory(d.o.findKeyDir)) return kExitUsage;
  std::vector<std::pair<std::string, std::string>> found;  // (file, key file)
  for (const std::string& file : files) {
    const HeadBytes head = readHeadBytes(file);
    std::string problem;
    std::string keyFile;
    std::vector<std::string> skipped;
    if (!head.readable || head.length < 18) {
      problem = file + ": cannot read its key ID";
    } else if ((head.flags() & kFlagKeyId) == 0) {
      problem = file + ": carries no key ID to find its key by";
    } else {
      keyFile = findKeyFile(d.o.findKeyDir, head.bytes + 2, skipped);
      if (keyFile.empty()) problem = file + ": Key not found." + skippedText(skipped);
    }
    if (!problem.empty()) {
      printMessage(problem);
      d.runs.refuse();
      continue;
    }
    found.emplace_back(file, keyFile);
    d.extraInputs.push_back(keyFile);
  }
  int setupStatus = 0;
  for (size_t first = 0; first < found.size();) {
    size_t last = first;
    std::vector<std::string> group;
    while (last < found.size() && found[last].second == found[first].second)
      group.push_back(found[last++].first);
    if (!runWithKey(d, group, found[first].second, true, setupStatus)) break;
    first = last;
  }
  return setupStatus != 0 ? setupStatus : d.runs.exitStatus();
}

int runDecrypt(const DecryptOptions& o) {
  if (!o.dir.empty() && !checkDirectory(o.dir)) return kExitUsage;
  TerminalHost host({interactive(), stderrIsTerminal(), o.overwrite});
  FileRuns runs(host, static_cast<int>(o.files.size()));
  DecryptRun d{o, host, runs, {}, {}};
  std::vector<std::string> files;
  for (const std::string& file : o.files) {
    if (const std::string problem = encryptedFileProblem(file); !problem.empty()) {
      printMessage(file + ": " + problem);
      runs.refuse();
    } else {
      files.push_back(file);
    }
  }
  if (files.empty()) return runs.exitStatus();
  d.sources = files;
  if (!o.findKeyDir.empty()) return runWithFoundKeys(d, files);
  if (!o.keyFile.empty()) {
    int setupStatus = 0;
    d.extraInputs.push_back(o.keyFile);
    runWithKey(d, files, o.keyFile, false, setupStatus);
    return setupStatus != 0 ? setupStatus : runs.exitStatus();
  }

  // As the window does, the first file decides whether a passphrase is asked.
  const HeadBytes head = readHeadBytes(files[0]);
  if (head.readable && head.length > 1 && (head.flags() & kFlagUserKey) != 0) {
    printMessage(files[0] + ": This file is not encrypted with password.");
    printMessage(files[0] + ": decrypt it with -k KEYFILE or --find-key DIR");
    return kExitFailed;
  }
  JobSettings job(decryptionMethod(head));
  if (!o.dir.empty()) job.decryptOutputDir = withSlash(o.dir);
  KeyMaterial keys;
  if (const int status = readPassphrase(o.passphrase, PassphrasePurpose::Decrypt, keys.passphrase);
      status != kExitOk) {
    return status;
  }
  if (!o.passphrase.file.empty()) d.extraInputs.push_back(o.passphrase.file);
  decryptEach(d, files, DecryptWithPassword, job, keys);
  return runs.exitStatus();
}

}  // namespace

Command addDecryptCommand(CLI::App& app) {
  auto o = std::make_shared<DecryptOptions>();
  CLI::App* c = app.add_subcommand("decrypt", "Decrypt files with a passphrase or a user key");
  CLI::Option* key =
      c->add_option("-k,--key", o->keyFile,
                    "Decrypt with the user key in KEYFILE (a .kvk key file, or any other name: a raw "
                    "key file)")
          ->type_name("KEYFILE")
          ->check(nonEmpty());
  o->size = c->add_option("-s,--size", o->sizeValue,
                          "Key size in bytes (default: the key length of the file's cipher)")
                ->type_name("SIZE");
  CLI::Option* find = c->add_option("--find-key", o->findKeyDir,
                                    "Decrypt each file with the key file in DIR whose key ID it carries")
                          ->type_name("DIR")
                          ->check(nonEmpty());
  key->excludes(find);
  addOverwriteOptions(*c, o->overwrite, o->noOverwrite);
  c->add_option("-d,--directory", o->dir, "Put every decrypted file in DIR, under its stored name")
      ->type_name("DIR")
      ->check(nonEmpty());
  addPassphraseOptions(*c, o->passphrase, key);
  c->get_option("--passphrase-file")->excludes(find);
  c->get_option("--passphrase-fd")->excludes(find);
  c->add_option("FILE", o->files, "Files to decrypt")->type_name("")->required()->check(nonEmpty());
  return {c, [o] {
            if (o->size->count() != 0 && o->keyFile.empty() && o->findKeyDir.empty()) {
              printMessage("-s needs -k KEYFILE or --find-key DIR");
              return kExitUsage;
            }
            return runDecrypt(*o);
          }};
}

}  // namespace kv::cli
