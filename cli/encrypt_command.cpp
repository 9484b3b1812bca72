// korvessan-cli encrypt: with a passphrase or a user key, outputs named as
// the window names them unless -o or -d says otherwise.

#include <cstring>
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
#include "engine/keys/key_id.h"
#include "engine/ops/output_naming.h"

namespace kv::cli {

namespace {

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
  CLI::Option* output = nullptr;
  std::string outputValue;
  std::string dir;
  PassphraseSource passphrase;
  std::vector<std::string> files;
};

uint8_t compressChoice(const std::string& text) {
  if (text == "never") return 0;
  if (text == "always") return 1;
  return 2;  // auto: the compressibility test decides
}

int runEncrypt(const EncryptOptions& o) {
  const int count = static_cast<int>(o.files.size());
  if (o.output->count() != 0 && count > 1) {
    printMessage("-o names the output of a single file; use -d DIR for several");
    return kExitUsage;
  }
  if (o.output->count() != 0 && (o.outputValue.empty() || o.outputValue.back() == '/')) {
    printMessage("-o needs a file name; use -d DIR for a directory");
    return kExitUsage;
  }
  if (!o.dir.empty() && !checkDirectory(o.dir)) return kExitUsage;
  const std::optional<uint8_t> method = chosenMethod(o.method);
  if (!method) return kExitUsage;

  JobSettings job(*method);
  KeyMaterial keys;
  if (o.compress->count() != 0) job.compressOverride = compressChoice(o.compressValue);
  if (o.wipe->count() != 0) job.wipeOverride = 1;
  if (o.noWipe->count() != 0) job.wipeOverride = 0;
  TerminalHost host({interactive(), stderrIsTerminal(), o.overwrite});

  int op;
  if (!o.keyFile.empty()) {
    op = EncryptWithUserKey;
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
    const OutputFields fields = userKeyOutputFields(o.files[0], count);
    job.outputName = fields.name;
    job.outputDir = fields.directory;
  } else {
    op = EncryptWithPassword;
    if (const int status = readPassphrase(o.passphrase, PassphrasePurpose::Encrypt, keys.passphrase);
        status != kExitOk) {
      return status;
    }
    proposePassphraseOutput(job, o.files[0]);
  }
  if (o.output->count() != 0) {
    job.outputDir.clear();
    job.outputName = o.outputValue;
  }
  // With several files the file loop names each output in outputDir.
  if (!o.dir.empty()) job.outputDir = withSlash(o.dir);

  FileRuns runs(host, count);
  runs.run(o.files, op, job, keys);
  return runs.exitStatus();
}

}  // namespace

Command addEncryptCommand(CLI::App& app) {
  auto o = std::make_shared<EncryptOptions>();
  CLI::App* c = app.add_subcommand("encrypt", "Encrypt files with a passphrase or a user key");
  addMethodOption(*c, o->method);
  CLI::Option* key =
      c->add_option("-k,--key", o->keyFile,
                    "Encrypt with the user key in KEYFILE (a .kvk key file, or any other name: a raw "
                    "key file) instead of a passphrase")
          ->type_name("KEYFILE");
  o->size = c->add_option("-s,--size", o->sizeValue, "Key size in bytes (default: the cipher's key length)")
                ->type_name("SIZE")
                ->needs(key);
  c->add_flag("--no-key-id", o->noKeyId, "Do not store the key file's key ID in the encrypted files")
      ->needs(key);
  o->compress = c->add_option("-z,--compress", o->compressValue,
                              "Compress before encrypting: never, always, or auto (when the file looks "
                              "compressible) (default: the Compress setting)")
                    ->type_name("never|always|auto")
                    ->check(CLI::IsMember({"never", "always", "auto"}));
  o->wipe = c->add_flag("--wipe")->description(
      "Wipe each original once its encrypted file is written (default: the Wipe setting)");
  o->noWipe = c->add_flag("--no-wipe")->description("Keep the originals");
  o->wipe->excludes(o->noWipe);
  c->add_flag("-f,--overwrite", o->overwrite, "Replace existing output files");
  o->output = c->add_option("-o,--output", o->outputValue, "The encrypted file of a single FILE")
                  ->type_name("OUTPUT");
  CLI::Option* dir =
      c->add_option("-d,--directory", o->dir, "Put every encrypted file in DIR")->type_name("DIR");
  o->output->excludes(dir);
  addPassphraseOptions(*c, o->passphrase, key);
  c->add_option("FILE", o->files, "Files to encrypt")->type_name("")->required();
  return {c, [o] { return runEncrypt(*o); }};
}

}  // namespace kv::cli
