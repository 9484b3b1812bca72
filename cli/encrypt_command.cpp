// korvessan-cli encrypt: with a passphrase or a user key, outputs named as
// the window names them unless -o or -d says otherwise.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/file_run.h"
#include "cli/folder_arguments.h"
#include "cli/input_files.h"
#include "cli/interrupt.h"
#include "cli/key_input.h"
#include "cli/terminal_host.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/keys/key_id.h"
#include "engine/ops/output_naming.h"
#include "engine/settings/settings.h"
#include "platform/atomic_file.h"
#include "platform/directory_syncs.h"

namespace kv::cli {

namespace {

// The CLI::Option pointers are kept so that runEncrypt can tell through count() whether an option
// was given at all, which a default value alone cannot show.
struct EncryptOptions {
  std::string method;
  std::string keyFile;
  CLI::Option* size = nullptr;
  int sizeValue = 0;
  bool noKeyId = false;
  CLI::Option* compress = nullptr;
  std::string compressValue;
  CLI::Option* wipe = nullptr;
  CLI::Option* noWipe = nullptr;
  bool overwrite = false;
  bool noOverwrite = false;
  CLI::Option* output = nullptr;
  std::string outputValue;
  std::string dir;
  bool recursive = false;
  PassphraseSource passphrase;
  std::vector<std::string> files;
};

// Only never, always or auto get past the -z validator, so any other text here means auto. The
// result is 0, 1 or 2 for compressOverride.
uint8_t compressChoice(const std::string& text) {
  if (text == "never") return 0;
  if (text == "always") return 1;
  return 2;  // auto: the compressibility test decides
}

// Usage is checked before any file is touched. One JobSettings and one KeyMaterial serve every
// file, and only the output folder and name change between the per-file engine runs.
int runEncrypt(const EncryptOptions& o) {
  const int count = static_cast<int>(o.files.size());
  const bool toOutput = o.output->count() != 0;
  // count comes from the arguments as given; -R cannot be used with -o.
  if (toOutput && count > 1) {
    printMessage("-o names the output of a single file; use -d DIR for several");
    return kExitUsage;
  }
  if (toOutput) {
    // back() relies on -o's nonEmpty check having turned away an empty value.
    if (o.outputValue.back() == '/') {
      printMessage(o.outputValue + ": -o needs a file name; use -d DIR for a folder");
      return kExitUsage;
    }
    if (const std::string problem = outputProblem(o.outputValue); !problem.empty()) {
      printMessage(o.outputValue + ": cannot write the encrypted file there: " + problem +
                   (problem == std::strerror(EISDIR) ? " (use -d DIR to put it in a folder)" : ""));
      return kExitUsage;
    }
  }
  if (!o.dir.empty() && !checkDirectory(o.dir)) return kExitUsage;
  const std::optional<uint8_t> method = chosenMethod(o.method);
  // An empty optional ends the command as a usage error, before any walk or key loading.
  if (!method) return kExitUsage;

  // With -R a folder stands for the files under it, each encrypted beside
  // itself unless -d says otherwise.
  const FolderWalk walk = commandInputs(o.files, o.recursive, WalkPurpose::Encrypt);
  TerminalHost host({interactive(), stderrIsTerminal(), o.overwrite});
  FileRuns runs(host, static_cast<int>(walk.files.size()) + walk.refusedCount());
  runs.passOver(walk);
  // The summary flag is set before any refusal, so exitStatus prints the account for every path
  // out of this function.
  if (o.recursive) runs.closeWithSummary();
  std::vector<std::string> files;
  std::vector<bool> besideSource;
  for (size_t i = 0; i < walk.files.size(); ++i) {
    const std::string& file = walk.files[i];
    if (const std::string problem = inputProblem(file); !problem.empty()) {
      printMessage(file + ": " + problem);
      runs.refuse();
    } else {
      files.push_back(file);
      // A file found by walking a folder is encrypted beside itself unless -d is given; a file
      // named as an argument goes to outputDir.
      besideSource.push_back(walk.foundInFolder[i] && o.dir.empty());
    }
  }
  if (files.empty()) return runs.exitStatus();
  runs.measure(files);

  JobSettings job(*method);
  KeyMaterial keys;
  // Each override is set only when its option was given; otherwise the job keeps its own value.
  // --wipe and --no-wipe exclude each other.
  if (o.compress->count() != 0) job.compressOverride = compressChoice(o.compressValue);
  if (o.wipe->count() != 0) job.wipeOverride = 1;
  if (o.noWipe->count() != 0) job.wipeOverride = 0;

  int op;
  if (!o.keyFile.empty()) {
    op = EncryptWithUserKey;
    // Without -s the method's key length is used: when job.keyLength is 32, a 32-byte key is
    // loaded from the key file.
    const int size = o.size->count() != 0 ? o.sizeValue : static_cast<int>(job.keyLength);
    if (!checkKeySize(size, job.keyLength)) return kExitUsage;
    LoadedKey key;
    if (const int status = loadUserKey(host, o.keyFile, static_cast<uint32_t>(size), false, key);
        status != 0) {
      return status;
    }
    keys.key = std::move(key.key);
    keys.iv.assign(key.iv, sizeof key.iv);
    std::memcpy(keys.keyId, key.keyId, sizeof keys.keyId);
    // Only a key file carries a key ID; an all-zero one means it has none.
    job.saveKeyId = isKeyFileName(o.keyFile) && !o.noKeyId && !isZeroKeyId(loadKeyId(key.keyId)) ? 1 : 0;
  } else {
    op = EncryptWithPassword;
    if (const int status = readPassphrase(o.passphrase, PassphrasePurpose::Encrypt, keys.passphrase);
        status != kExitOk) {
      return status;
    }
  }
  // Keeping existing outputs needs --no-overwrite without --overwrite.
  job.keepExisting = o.noOverwrite && !o.overwrite;
  // The engine runs once per file: the folders' new names are synced once,
  // as the command ends.
  job.directorySyncs = std::make_shared<DirectorySyncs>();

  // No output may replace an input of the command: its sources, the key
  // file, the passphrase file.
  for (const std::string& file : files) job.protectedPaths.add(file);
  if (!o.keyFile.empty()) job.protectedPaths.add(o.keyFile);
  if (!o.passphrase.file.empty()) job.protectedPaths.add(o.passphrase.file);

  // Each output keeps its source's name without its real extension, in -d
  // DIR, or in the first file's folder (beside a single file).
  const std::string outputDir = !o.dir.empty() ? withSlash(o.dir) : directoryPart(o.files[0]);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    if (toOutput) {
      // With -o the output folder is cleared, so that outputDir + outputName below is exactly the
      // path given to -o.
      job.outputDir.clear();
      job.outputName = o.outputValue;
    } else {
      job.outputDir = besideSource[i] ? directoryPart(file) : outputDir;
      job.outputName = encryptedFileName(namePart(file));
    }
    const std::string output = job.outputDir + job.outputName;
    // Each output is checked just before its run. A file whose output cannot be written is refused
    // alone, and the loop goes on with the next file.
    if (const std::string problem = outputProblem(output); !problem.empty()) {
      printMessage(file + ": cannot write " + output + ": " + problem);
      runs.refuse();
      continue;
    }
    // run returns false after Ctrl-C, or when "Continue?" is answered No. The cancelled-wipe
    // message below is still printed before the loop stops.
    const bool goOn = runs.run({file}, op, job, keys);
    const FileResult& result = runs.lastResults()[0].file;
    if (result.status == FileStatus::Cancelled && result.outputWritten) {
      // The encrypted file was written; Ctrl-C stopped the wipe of the original.
      printMessage(file + ": encrypted to " + result.output + "; " + interruptName() +
                   " stopped the wipe, the original is kept");
      // With an output written, the stopped command exits with 1 instead of 2, even though the
      // file was not counted as processed.
      runs.noteChangedWhenStopped();
    }
    if (!goOn) break;
  }
  return runs.exitStatus();
}

}  // namespace

// The options sit in a shared_ptr that the returned callback captures, so they outlive this
// function; CLI11 fills them while parsing, before the callback runs runEncrypt.
Command addEncryptCommand(CLI::App& app) {
  auto o = std::make_shared<EncryptOptions>();
  CLI::App* c = app.add_subcommand("encrypt", "Encrypt files with a passphrase or a user key");
  addMethodOption(*c, o->method);
  CLI::Option* key =
      c->add_option("-k,--key", o->keyFile,
                    "Encrypt with the user key in KEYFILE (a .kvk key file, or any other name: a raw "
                    "key file) instead of a passphrase")
          ->type_name("KEYFILE")
          ->check(nonEmpty());
  // -s, and --no-key-id below, are accepted only together with -k.
  o->size = c->add_option("-s,--size", o->sizeValue, "Key size in bytes (default: the cipher's key length)")
                ->type_name("SIZE")
                ->needs(key);
  c->add_flag("--no-key-id", o->noKeyId, "Do not store the key file's key ID in the encrypted files")
      ->needs(key);
  o->compress = c->add_option("-z,--compress", o->compressValue,
                              "Compress before encrypting: never, always, or auto (when the file looks "
                              "compressible) (default: the Compress setting)")
                    ->type_name("never|always|auto")
                    ->check(CLI::Validator(
                        [](std::string& text) {
                          // An empty string accepts the value; any other string is the error CLI11
                          // reports.
                          return text == "never" || text == "always" || text == "auto"
                                     ? std::string()
                                     : "-z takes never, always or auto, not " + text;
                        },
                        ""));
  o->wipe = c->add_flag("--wipe")->description(
      "Wipe each original once its encrypted file is written (default: the Wipe setting)");
  o->noWipe = c->add_flag("--no-wipe")->description("Keep the originals");
  o->wipe->excludes(o->noWipe);
  addOverwriteOptions(*c, o->overwrite, o->noOverwrite);
  o->output = c->add_option("-o,--output", o->outputValue, "The encrypted file of a single FILE")
                  ->type_name("OUTPUT")
                  ->check(nonEmpty());
  CLI::Option* dir = c->add_option("-d,--directory", o->dir, "Put every encrypted file in DIR")
                         ->type_name("DIR")
                         ->check(nonEmpty());
  // -o excludes both -d and -R, so with -o every listed file keeps its own name unless there is
  // exactly one, which runEncrypt checks.
  o->output->excludes(dir);
  addRecursiveOption(*c, o->recursive)->excludes(o->output);
  addPassphraseOptions(*c, o->passphrase, key);
  c->add_option("FILE", o->files,
                "Files to encrypt; each output is the file's name without its extension + .kvp (case kept)")
      ->type_name("")
      ->required()
      ->check(nonEmpty());
  return {c, [o] { return runEncrypt(*o); }};
}

}  // namespace kv::cli
