// korvessan-cli keygen and find-key: making a key file, and finding the key
// file of an encrypted file by its key ID.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/input_files.h"
#include "cli/key_input.h"
#include "cli/method_option.h"
#include "engine/cipher/cipher_id.h"
#include "engine/job/host.h"
#include "engine/job/job_settings.h"
#include "engine/keys/key_file.h"
#include "engine/keys/key_id.h"
#include "engine/keys/user_key.h"
#include "engine/ops/file_format.h"
#include "engine/settings/settings.h"
#include "platform/secure_zero.h"

namespace kv::cli {

namespace {

// size keeps the -s option itself so runKeygen can tell a size that was given from the default
// sizeValue of 0.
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
  // lstat does not follow a symbolic link, so a link at the path counts as existing even when it
  // dangles; any lstat failure is taken as nothing to replace.
  struct stat st;
  if (overwrite || ::lstat(path.c_str(), &st) != 0) return true;
  if (!interactive()) {
    printMessage(path + ": exists (use -f to replace it)");
    return false;
  }
  // No answer at all counts as no.
  return askYesNo(path + " exists. Replace it?").value_or(false);
}

// The key file writer's message box: the command says what went wrong
// itself, naming the file.
class KeyFileHost : public Host {
 public:
  // Answers every message the key file writer raises with Ok and shows nothing, so runKeygen
  // reports a failure itself with the file's name.
  MessageAnswer messageBox(const std::string&, const std::string&, MessageButtons, MessageIcon,
                           WindowRef) override {
    return MessageAnswer::Ok;
  }
};

// Every check that can refuse runs before random material is made: name, method, size, output
// folder, then replacement.
int runKeygen(const KeygenOptions& o) {
  if (!isKeyFileName(o.output)) {
    printMessage(o.output + ": a key file's name ends in .kvk");
    return kExitUsage;
  }
  const std::optional<uint8_t> method = chosenMethod(o.method);
  if (!method) return kExitUsage;
  const JobSettings job(*method);
  // Without -s the size is the cipher's full key length; with it, checkKeySize keeps it within
  // 1..keyLength.
  const int size = o.size->count() != 0 ? o.sizeValue : static_cast<int>(job.keyLength);
  if (!checkKeySize(size, job.keyLength)) return kExitUsage;
  if (const std::string problem = outputProblem(o.output); !problem.empty()) {
    printMessage(o.output + ": cannot write the key file: " + problem);
    return kExitFailed;
  }
  if (!mayReplace(o.output, o.overwrite)) return kExitFailed;

  // Stays all zero under --no-key-id, and the closing message then shows the ID as none.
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
  KeyFileHost host;
  // errno is cleared first and saved right after the write, so a failure that sets none gets no
  // reason, and secureZero or printMessage cannot change the saved value.
  errno = 0;
  const bool written =
      WriteKeyFile(host, o.output, keyId, material, static_cast<uint32_t>(size), material + job.keyLength);
  const int error = errno;
  // The material is cleared whether or not the write succeeded, before the early return.
  secureZero(material, sizeof material);
  if (!written) {
    printMessage(o.output + ": cannot write the key file" +
                 (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    return kExitFailed;
  }
  // The ID is read back from the same bytes that were handed to the writer.
  const KeyId id = loadKeyId(keyId);
  printMessage(o.output + ": " + std::to_string(size) + "-byte key for " + methodText(*method) + ", key ID " +
               (isZeroKeyId(id) ? std::string("none") : FormatKeyId(id)));
  return kExitOk;
}

struct FindKeyOptions {
  std::string dir;
  std::string file;
};

int runFindKey(const FindKeyOptions& o) {
  if (!checkDirectory(o.dir)) return kExitUsage;
  if (const std::string problem = encryptedFileProblem(o.file); !problem.empty()) {
    printMessage(o.file + ": " + problem);
    return kExitFailed;
  }
  const HeadBytes head = readHeadBytes(o.file);
  // The header must set the key-ID flag and the head must reach at least 18 bytes, or there is
  // nothing to search by.
  if ((head.flags() & kFlagKeyId) == 0 || head.length < 18) {
    printMessage(o.file + ": carries no key ID to find its key by");
    return kExitFailed;
  }
  std::string found;
  std::vector<std::string> skipped;
  // withSlash lets FindKeyFile join the folder and file names; key files it could not read are
  // gathered in skipped.
  const KeySearch search = FindKeyFile(withSlash(o.dir), o.file, found, skipped);
  if (search == KeySearch::Unreadable) {
    printMessage(o.file + ": cannot read its key ID");
    return kExitFailed;
  }
  if (search != KeySearch::Found) {
    std::string text = "Key not found.";
    // Example: "Key not found. Skipped keys/a.kvk: cannot open it: Permission denied."
    for (const std::string& path : skipped) text += " Skipped " + skippedKeyFileText(path) + ".";
    printMessage(text);
    return kExitFailed;
  }
  // Only the found path goes to standard output, so a script can capture it.
  std::printf("%s\n", escapedText(found).c_str());
  return kExitOk;
}

}  // namespace

Command addKeygenCommand(CLI::App& app) {
  auto o = std::make_shared<KeygenOptions>();
  CLI::App* c = app.add_subcommand("keygen", "Make a new user key and save it in a .kvk key file");
  addMethodOption(*c, o->method);
  // The pointer returned by add_option is stored so its count() later tells whether -s appeared.
  o->size = c->add_option("-s,--size", o->sizeValue, "Key size in bytes (default: the cipher's key length)")
                ->type_name("SIZE");
  c->add_flag("--no-key-id", o->noKeyId, "Save the key without a key ID");
  c->add_flag("-f,--overwrite", o->overwrite, "Replace an existing key file");
  c->add_option("-o,--output", o->output, "The key file to write (its name ends in .kvk)")
      ->type_name("KEYFILE")
      ->required()
      ->check(nonEmpty());
  return {c, [o] { return runKeygen(*o); }};
}

Command addFindKeyCommand(CLI::App& app) {
  auto o = std::make_shared<FindKeyOptions>();
  CLI::App* c = app.add_subcommand("find-key", "Print the key file in DIR whose key ID FILE carries");
  c->add_option("-d,--directory", o->dir, "The directory to search")
      ->type_name("DIR")
      ->required()
      ->check(nonEmpty());
  c->add_option("FILE", o->file, "The encrypted file")->type_name("")->required()->check(nonEmpty());
  return {c, [o] { return runFindKey(*o); }};
}

}  // namespace kv::cli
