// korvessan-cli keygen and find-key: making a key file, and finding the key
// file of an encrypted file by its key ID.

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/key_input.h"
#include "cli/method_option.h"
#include "cli/terminal_host.h"
#include "engine/cipher/cipher_id.h"
#include "engine/job/job_settings.h"
#include "engine/keys/key_file.h"
#include "engine/keys/key_id.h"
#include "engine/keys/user_key.h"
#include "engine/ops/file_format.h"
#include "engine/settings/settings.h"
#include "platform/secure_zero.h"

namespace kv::cli {

namespace {

struct KeygenOptions {
  std::string method;
  CLI::Option* size = nullptr;
  int sizeValue = 0;
  bool noKeyId = false;
  bool overwrite = false;
  std::string output;
};

// Whether an existing key file may be replaced: -f, or a yes on a terminal.
bool mayReplace(const std::string& path, bool overwrite) {
  struct stat st;
  if (overwrite || ::lstat(path.c_str(), &st) != 0) return true;
  if (!interactive()) {
    printMessage(path + ": exists (use -f to replace it)");
    return false;
  }
  return askYesNo(path + " exists. Replace it?").value_or(false);
}

int runKeygen(const KeygenOptions& o) {
  if (!isKeyFileName(o.output)) {
    printMessage(o.output + ": a key file's name ends in .kvk");
    return kExitUsage;
  }
  const std::optional<uint8_t> method = chosenMethod(o.method);
  if (!method) return kExitUsage;
  const JobSettings job(*method);
  const int size = o.size->count() != 0 ? o.sizeValue : static_cast<int>(job.keyLength);
  if (!checkKeySize(size, job.keyLength)) return kExitUsage;
  if (!mayReplace(o.output, o.overwrite)) return kExitFailed;

  uint8_t keyId[16] = {};
  if (!o.noKeyId) {
    KeyId id;
    if (!newKeyId(id)) printMessage("Unable to create key ID.");
    storeKeyId(id, keyId);
  }
  // Key from the start of the material, IV from offset keyLength, as the
  // dialog's Generate takes them.
  uint8_t material[64];
  const int32_t rounds = ReadKeyGenerationRounds();
  if (!generateUserKeyMaterial(static_cast<uint32_t>(rounds), job.keyLength, material)) {
    printMessage("the system's random source failed; no key was made");
    return kExitFailed;
  }
  TerminalHost host({interactive(), false, false});
  const bool written =
      WriteKeyFile(host, o.output, keyId, material, static_cast<uint32_t>(size), material + job.keyLength);
  secureZero(material, sizeof material);
  if (!written) return kExitFailed;
  const KeyId id = loadKeyId(keyId);
  std::printf("%s: %d-byte key for %s, key ID %s\n", o.output.c_str(), size, methodText(*method).c_str(),
              isZeroKeyId(id) ? "none" : FormatKeyId(id).c_str());
  return kExitOk;
}

struct FindKeyOptions {
  std::string dir;
  std::string file;
};

int runFindKey(const FindKeyOptions& o) {
  if (!checkDirectory(o.dir)) return kExitUsage;
  const HeadBytes head = readHeadBytes(o.file);
  if (!head.readable) {
    printMessage(o.file + ": Cannot open the file.");
    return kExitFailed;
  }
  if ((head.flags() & kFlagKeyId) == 0) {
    printMessage(o.file + ": carries no key ID to find its key by");
    return kExitFailed;
  }
  std::string found;
  switch (FindKeyFile(withSlash(o.dir), o.file, found)) {
    case KeySearch::Found: std::printf("%s\n", found.c_str()); return kExitOk;
    case KeySearch::Unreadable:
      printMessage("Key not found. (A key file in " + o.dir + " cannot be read.)");
      break;
    case KeySearch::NoKeyFiles:
    case KeySearch::NoMatch: printMessage("Key not found."); break;
  }
  return kExitFailed;
}

}  // namespace

Command addKeygenCommand(CLI::App& app) {
  auto o = std::make_shared<KeygenOptions>();
  CLI::App* c = app.add_subcommand("keygen", "Make a new user key and save it in a .kvk key file");
  addMethodOption(*c, o->method);
  o->size = c->add_option("-s,--size", o->sizeValue, "Key size in bytes (default: the cipher's key length)")
                ->type_name("SIZE");
  c->add_flag("--no-key-id", o->noKeyId, "Save the key without a key ID");
  c->add_flag("-f,--overwrite", o->overwrite, "Replace an existing key file");
  c->add_option("-o,--output", o->output, "The key file to write (its name ends in .kvk)")
      ->type_name("KEYFILE")
      ->required();
  return {c, [o] { return runKeygen(*o); }};
}

Command addFindKeyCommand(CLI::App& app) {
  auto o = std::make_shared<FindKeyOptions>();
  CLI::App* c = app.add_subcommand("find-key", "Print the key file in DIR whose key ID FILE carries");
  c->add_option("-d,--directory", o->dir, "The directory to search")->type_name("DIR")->required();
  c->add_option("FILE", o->file, "The encrypted file")->type_name("")->required();
  return {c, [o] { return runFindKey(*o); }};
}

}  // namespace kv::cli
