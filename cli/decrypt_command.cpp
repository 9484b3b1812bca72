// korvessan-cli decrypt: with a passphrase, a user key, or the key file
// found by each file's key ID.

#include <memory>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/file_run.h"
#include "cli/key_input.h"
#include "cli/terminal_host.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/keys/key_file.h"
#include "engine/ops/file_format.h"

namespace kv::cli {

namespace {

struct DecryptOptions {
  std::string keyFile;
  CLI::Option* size = nullptr;
  int sizeValue = 0;
  std::string findKeyDir;
  bool overwrite = false;
  std::string dir;
  PassphraseSource passphrase;
  std::vector<std::string> files;
};

// Runs `files` with the user key read from `keyPath` (n from -s, or the
// key length of the first file's cipher). False when the run stopped.
bool runWithKey(FileRuns& runs, TerminalHost& host, const DecryptOptions& o,
                const std::vector<std::string>& files, const std::string& keyPath, bool asKeyFile,
                int& setupStatus) {
  JobSettings job(decryptionMethod(readHeadBytes(files[0])));
  if (!o.dir.empty()) job.decryptOutputDir = withSlash(o.dir);
  const int size = o.size->count() != 0 ? o.sizeValue : static_cast<int>(job.keyLength);
  if (!checkKeySize(size, job.keyLength)) {
    setupStatus = kExitUsage;
    return false;
  }
  LoadedKey key;
  if (const int status = loadUserKey(host, keyPath, static_cast<uint32_t>(size), asKeyFile, key);
      status != 0) {
    setupStatus = status;
    return false;
  }
  KeyMaterial keys;
  keys.key = std::move(key.key);
  keys.iv.assign(key.iv, sizeof key.iv);
  return runs.run(files, DecryptWithUserKey, job, keys);
}

// Each file with the key file its key ID names; consecutive files with the
// same key file share one run.
int runWithFoundKeys(FileRuns& runs, TerminalHost& host, const DecryptOptions& o) {
  if (!checkDirectory(o.findKeyDir)) return kExitUsage;
  std::vector<std::string> group;
  std::string groupKey;
  int setupStatus = 0;
  auto flush = [&] {
    if (group.empty()) return true;
    const bool goOn = runWithKey(runs, host, o, group, groupKey, true, setupStatus);
    group.clear();
    return goOn;
  };
  for (const std::string& file : o.files) {
    const HeadBytes head = readHeadBytes(file);
    std::string found;
    std::string problem;
    if (!head.readable) {
      problem = file + ": Cannot open the file.";
    } else if ((head.flags() & kFlagKeyId) == 0) {
      problem = file + ": carries no key ID to find its key by";
    } else if (FindKeyFile(withSlash(o.findKeyDir), file, found) != KeySearch::Found) {
      problem = file + ": Key not found.";
    }
    if (!problem.empty() || found != groupKey) {
      if (!flush()) break;
    }
    if (!problem.empty()) {
      printMessage(problem);
      runs.refuse();
      continue;
    }
    groupKey = found;
    group.push_back(file);
  }
  flush();
  return setupStatus != 0 ? setupStatus : runs.exitStatus();
}

int runDecrypt(const DecryptOptions& o) {
  if (!o.dir.empty() && !checkDirectory(o.dir)) return kExitUsage;
  TerminalHost host({interactive(), stderrIsTerminal(), o.overwrite});
  FileRuns runs(host, static_cast<int>(o.files.size()));
  if (!o.findKeyDir.empty()) return runWithFoundKeys(runs, host, o);
  if (!o.keyFile.empty()) {
    int setupStatus = 0;
    runWithKey(runs, host, o, o.files, o.keyFile, false, setupStatus);
    return setupStatus != 0 ? setupStatus : runs.exitStatus();
  }

  // As the window does, the first file decides whether a passphrase is asked.
  const HeadBytes head = readHeadBytes(o.files[0]);
  if (head.readable && head.length > 1 && (head.flags() & kFlagUserKey) != 0) {
    printMessage("This file is not encrypted with password.");
    printMessage(o.files[0] + ": decrypt it with -k KEYFILE or --find-key DIR");
    return kExitFailed;
  }
  JobSettings job(decryptionMethod(head));
  if (!o.dir.empty()) job.decryptOutputDir = withSlash(o.dir);
  KeyMaterial keys;
  if (const int status = readPassphrase(o.passphrase, PassphrasePurpose::Decrypt, keys.passphrase);
      status != kExitOk) {
    return status;
  }
  runs.run(o.files, DecryptWithPassword, job, keys);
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
          ->type_name("KEYFILE");
  o->size = c->add_option("-s,--size", o->sizeValue,
                          "Key size in bytes (default: the key length of the file's cipher)")
                ->type_name("SIZE");
  CLI::Option* find = c->add_option("--find-key", o->findKeyDir,
                                    "Decrypt each file with the key file in DIR whose key ID it carries")
                          ->type_name("DIR");
  key->excludes(find);
  c->add_flag("-f,--overwrite", o->overwrite, "Replace existing output files");
  c->add_option("-d,--directory", o->dir, "Put every decrypted file in DIR, under its stored name")
      ->type_name("DIR");
  addPassphraseOptions(*c, o->passphrase, key);
  c->get_option("--passphrase-file")->excludes(find);
  c->get_option("--passphrase-fd")->excludes(find);
  c->add_option("FILE", o->files, "Files to decrypt")->type_name("")->required();
  return {c, [o] {
            if (o->size->count() != 0 && o->keyFile.empty() && o->findKeyDir.empty()) {
              printMessage("-s needs -k KEYFILE or --find-key DIR");
              return kExitUsage;
            }
            return runDecrypt(*o);
          }};
}

}  // namespace kv::cli
