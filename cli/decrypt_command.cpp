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
#include "cli/folder_arguments.h"
#include "cli/input_files.h"
#include "cli/key_input.h"
#include "cli/terminal_host.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/keys/key_file.h"
#include "engine/keys/key_id.h"
#include "engine/ops/file_format.h"
#include "platform/atomic_file.h"
#include "platform/directory_syncs.h"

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
  bool recursive = false;
  PassphraseSource passphrase;
  std::vector<std::string> files;
};

std::string skippedText(const std::vector<std::string>& skipped) {
  if (skipped.empty()) return "";
  std::string text = " (skipped, cannot be read: ";
  for (size_t i = 0; i < skipped.size(); ++i) text += (i == 0 ? "" : "; ") + skippedKeyFileText(skipped[i]);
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

// The one job every file of the command runs with: the engine sets each
// file's method itself, and the outputs written so far stay protected.
JobSettings commandJob(DecryptRun& d, const HeadBytes& firstHead) {
  JobSettings job(decryptionMethod(firstHead));
  if (!d.o.dir.empty()) job.decryptOutputDir = withSlash(d.o.dir);
  for (const std::string& file : d.sources) job.protectedPaths.add(file);
  for (const std::string& input : d.extraInputs) job.protectedPaths.add(input);
  job.keepExisting = d.o.noOverwrite && !d.o.overwrite;
  // The engine runs once per file: the folders' new names are synced once,
  // as the command ends.
  job.directorySyncs = std::make_shared<DirectorySyncs>();
  return job;
}

// Decrypts one file and says where it went. False when the command should
// stop.
bool decryptOne(DecryptRun& d, const std::string& file, int op, JobSettings& job, KeyMaterial& keys) {
  const bool goOn = d.runs.run({file}, op, job, keys);
  const FileRuns::Result& result = d.runs.lastResults()[0];
  if (result.clean) {
    printMessage(file + ": decrypted to " + result.file.output);
  }
  return goOn;
}

void refuseFile(DecryptRun& d, const std::string& message) {
  printMessage(message);
  d.runs.refuse();
}

// The user key of one key file. Its size is -s, else what a .kvk key file
// holds; a raw key file without -s takes the key length of each file's
// cipher, so its key is read again when that length changes.
struct HeldKey {
  std::string path;
  bool asKeyFile = false;
  bool sizeFixed = false;
  uint32_t n = 0;
  bool loaded = false;
  LoadedKey key;
};

// -s, when given, must name a size some cipher takes; each file's own
// cipher is looked at when it is decrypted.
bool sizeOptionFits(const DecryptOptions& o) {
  if (o.size->count() == 0 || (o.sizeValue >= 1 && o.sizeValue <= static_cast<int>(kLargestUserKey)))
    return true;
  printMessage("the key size must lie between 1 and " + std::to_string(kLargestUserKey) + " bytes");
  return false;
}

// Reads the key of `path` when its size does not depend on the files.
// Returns 0, or the exit status after the reason was printed.
int holdKey(DecryptRun& d, const std::string& path, bool asKeyFile, HeldKey& held) {
  held = HeldKey();
  held.path = path;
  held.asKeyFile = asKeyFile || isKeyFileName(path);
  if (d.o.size->count() != 0) {
    held.n = static_cast<uint32_t>(d.o.sizeValue);
  } else if (held.asKeyFile) {
    if (const int status = keySizeOfKeyFile(path, held.n); status != 0) return status;
  } else {
    const std::string problem = inputProblem(path);
    if (!problem.empty()) printMessage(path + ": " + problem);
    return problem.empty() ? kExitOk : kExitUsage;
  }
  held.sizeFixed = true;
  const int status = loadUserKey(d.host, path, held.n, asKeyFile, held.key);
  held.loaded = status == 0;
  return status;
}

// Decrypts `file` with the held key, unless the key cannot be the file's:
// too long for its cipher, or from a key file whose key ID is not the one
// the file carries. Such a file is refused alone. False when the command
// should stop.
bool decryptWithKey(DecryptRun& d, const std::string& file, HeldKey& held, JobSettings& job) {
  const uint32_t keyLength = JobSettings(decryptionMethod(readHeadBytes(file))).keyLength;
  const uint32_t n = held.sizeFixed ? held.n : keyLength;
  if (!held.loaded || held.n != n) {
    held.n = n;
    held.loaded = loadUserKey(d.host, held.path, n, held.asKeyFile, held.key) == 0;
    if (!held.loaded) {
      refuseFile(d, file + ": not decrypted: " + held.path + " holds no key for it");
      return true;
    }
  }
  if (n > keyLength) {
    refuseFile(d, file + ": not decrypted: the key has " + std::to_string(n) +
                      " bytes, its cipher takes 1.." + std::to_string(keyLength));
    return true;
  }
  const KeyId keyFileId = loadKeyId(held.key.keyId);
  if (KeyId fileId; keyIdMismatch(file, keyFileId, fileId)) {
    refuseFile(d, file + ": not decrypted: encrypted with another key (key ID of the file: " +
                      FormatKeyId(fileId) + ", key ID of " + held.path + ": " + FormatKeyId(keyFileId) + ")");
    return true;
  }
  KeyMaterial keys;
  keys.key = ByteBuffer(held.key.key.data(), n);
  keys.iv.assign(held.key.iv, sizeof held.key.iv);
  return decryptOne(d, file, DecryptWithUserKey, job, keys);
}

// Every file with the user key in -k KEYFILE. A key file that cannot serve
// the command is a usage error; a file it cannot decrypt fails alone.
int runWithKeyFile(DecryptRun& d, const std::vector<std::string>& files) {
  if (!sizeOptionFits(d.o)) return kExitUsage;
  d.extraInputs.push_back(d.o.keyFile);
  HeldKey held;
  if (const int status = holdKey(d, d.o.keyFile, false, held); status != 0) return status;
  JobSettings job = commandJob(d, readHeadBytes(files[0]));
  for (const std::string& file : files) {
    if (!decryptWithKey(d, file, held, job)) break;
  }
  return d.runs.exitStatus();
}

// Each file with the key file its key ID names; consecutive files with the
// same key file share the key. Every key file is found before any file is
// written, so that none of them can be replaced by an output.
int runWithFoundKeys(DecryptRun& d, const std::vector<std::string>& files) {
  if (!checkDirectory(d.o.findKeyDir)) return kExitUsage;
  if (!sizeOptionFits(d.o)) return kExitUsage;
  std::vector<std::pair<std::string, std::string>> found;  // (file, key file)
  for (const std::string& file : files) {
    const HeadBytes head = readHeadBytes(file);
    std::string keyFile;
    std::vector<std::string> skipped;
    if (!head.readable || head.length < 18) {
      refuseFile(d, file + ": cannot read its key ID");
    } else if ((head.flags() & kFlagKeyId) == 0) {
      refuseFile(d, file + ": carries no key ID to find its key by");
    } else if (const KeySearch search = FindKeyFile(withSlash(d.o.findKeyDir), file, keyFile, skipped);
               search == KeySearch::Unreadable) {
      refuseFile(d, file + ": cannot read its key ID");
    } else if (search != KeySearch::Found) {
      refuseFile(d, file + ": Key not found." + skippedText(skipped));
    } else {
      found.emplace_back(file, keyFile);
      d.extraInputs.push_back(keyFile);
    }
  }
  if (found.empty()) return d.runs.exitStatus();
  JobSettings job = commandJob(d, readHeadBytes(found[0].first));
  HeldKey held;
  bool usable = false;
  for (size_t i = 0; i < found.size(); ++i) {
    const auto& [file, keyFile] = found[i];
    if (i == 0 || keyFile != found[i - 1].second) usable = holdKey(d, keyFile, true, held) == 0;
    if (!usable) {
      refuseFile(d, file + ": not decrypted: its key file " + keyFile + " cannot be used");
    } else if (!decryptWithKey(d, file, held, job)) {
      break;
    }
  }
  return d.runs.exitStatus();
}

int runDecrypt(const DecryptOptions& o) {
  if (!o.dir.empty() && !checkDirectory(o.dir)) return kExitUsage;
  // With -R a folder stands for the encrypted files (.kvp) under it.
  const FolderWalk walk = commandInputs(o.files, o.recursive, WalkPurpose::Decrypt);
  TerminalHost host({interactive(), stderrIsTerminal(), o.overwrite});
  FileRuns runs(host, static_cast<int>(walk.files.size()) + walk.refusedCount());
  runs.passOver(walk);
  if (o.recursive) runs.closeWithSummary();
  DecryptRun d{o, host, runs, {}, {}};
  std::vector<std::string> files;
  for (const std::string& file : walk.files) {
    if (const std::string problem = encryptedFileProblem(file); !problem.empty()) {
      printMessage(file + ": " + problem);
      runs.refuse();
    } else {
      files.push_back(file);
    }
  }
  if (files.empty()) return runs.exitStatus();
  runs.measure(files);
  d.sources = files;
  if (!o.findKeyDir.empty()) return runWithFoundKeys(d, files);
  if (!o.keyFile.empty()) return runWithKeyFile(d, files);

  // As the window does, the first file decides whether a passphrase is asked.
  const HeadBytes head = readHeadBytes(files[0]);
  if (head.readable && head.length > 1 && (head.flags() & kFlagUserKey) != 0) {
    printMessage(files[0] + ": This file is not encrypted with password.");
    printMessage(files[0] + ": decrypt it with -k KEYFILE or --find-key DIR");
    return kExitFailed;
  }
  KeyMaterial keys;
  if (const int status = readPassphrase(o.passphrase, PassphrasePurpose::Decrypt, keys.passphrase);
      status != kExitOk) {
    return status;
  }
  if (!o.passphrase.file.empty()) d.extraInputs.push_back(o.passphrase.file);
  JobSettings job = commandJob(d, head);
  for (const std::string& file : files) {
    if (!decryptOne(d, file, DecryptWithPassword, job, keys)) break;
  }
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
  o->size =
      c->add_option("-s,--size", o->sizeValue,
                    "Key size in bytes (default: what a .kvk key file holds; with a raw key file, the key "
                    "length of each file's cipher)")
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
  addRecursiveOption(*c, o->recursive);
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
