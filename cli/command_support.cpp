/*
 * Builds the option and argument pieces the commands share on top of CLI11, and resolves which
 * cipher method a run uses. Methods come from the -m text when it is given, otherwise from the
 * stored Mode setting. For decryption the first byte of the file comes first, then the setting,
 * then the default. Message output goes through printMessage.
 */
#include "cli/command_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/console.h"
#include "cli/method_option.h"
#include "engine/cipher/cipher_id.h"
#include "engine/job/job_settings.h"
#include "engine/settings/settings.h"
#include "platform/regular_file.h"

namespace kv::cli {

// The validator is built once and handed out by reference. A returned empty string means the value
// passes. The empty name keeps it out of the help text.
const CLI::Validator& nonEmpty() {
  static const CLI::Validator check(
      [](std::string& text) {
        return text.empty() ? std::string("an empty value is not allowed") : std::string();
      },
      "");
  return check;
}

// The two flags exclude each other, so giving both is a parse error.
void addOverwriteOptions(CLI::App& command, bool& overwrite, bool& noOverwrite) {
  CLI::Option* force = command.add_flag(
      "-f,--overwrite", overwrite,
      "Replace existing output files (the Overwrite setting, when 1, replaces them too unless "
      "--no-overwrite is given)");
  CLI::Option* keep = command.add_flag(
      "--no-overwrite", noOverwrite,
      "Never replace an existing output file, whatever the Overwrite setting says: ask for another name "
      "on a terminal, otherwise skip the file");
  force->excludes(keep);
}

CLI::Option* addMethodOption(CLI::App& command, std::string& method) {
  const CLI::Validator isMethod(
      [](std::string& text) {
        return parseMethod(text)
                   ? std::string()
                   : "METHOD is a number 1..20 or CIPHER-MODE (blowfish, cast, gost, idea, rc5; "
                     "ecb, cbc, ofb, cfb), not " +
                         text;
      },
      "");
  return command
      .add_option("-m,--method", method,
                  "Cipher and mode: a method number 1..20 or CIPHER-MODE such as blowfish-cbc "
                  "(default: the Mode setting)")
      ->type_name("METHOD")
      ->check(isMethod);
}

// Text given with -m was already checked by the validator while parsing. Without it, the job
// starts at kDefaultMode and the setting overwrites that. A stored value outside 1..20 gives a
// message and no method.
std::optional<uint8_t> chosenMethod(const std::string& methodOption) {
  if (!methodOption.empty()) return parseMethod(methodOption);
  JobSettings job(setting::kDefaultMode);
  ReadMethodSetting(job);
  if (!isValidMethod(job.method)) {
    printMessage("the Mode setting holds " + std::to_string(job.method) +
                 ", which is no method 1..20; use -m");
    return std::nullopt;
  }
  return job.method;
}

void addPassphraseOptions(CLI::App& command, PassphraseSource& source, CLI::Option* keyOption) {
  CLI::Option* file = command
                          .add_option("--passphrase-file", source.file,
                                      "Read the passphrase from FILE (without one trailing line feed)")
                          ->type_name("FILE")
                          ->check(nonEmpty());
  CLI::Option* fd =
      command
          .add_option_function<int>(
              "--passphrase-fd", [&source](const int& n) { source.fd = n; },
              "Read the passphrase from open file descriptor N")
          ->type_name("N")
          ->check(CLI::Validator(
              [](std::string& text) {
                // Digits only, so "-1" and an empty value are rejected while "0" passes.
                return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos
                           ? std::string()
                           : "N is a descriptor number 0 or more, not " + text;
              },
              ""));
  // At most one passphrase source is allowed, and neither may come with the key option.
  file->excludes(fd);
  file->excludes(keyOption);
  fd->excludes(keyOption);
}

HeadBytes readHeadBytes(const std::string& path) {
  HeadBytes head;
  const ssize_t got = readRegularFilePrefix(path, head.bytes, sizeof head.bytes);
  // An empty file still counts as readable, with length 0; method() and flags() then give 0.
  head.readable = got >= 0;
  head.length = got > 0 ? static_cast<size_t>(got) : 0;
  return head;
}

// For example, an empty file gives method 0, which is invalid, so the setting decides; if that is
// invalid too, kDefaultMode is used.
uint8_t decryptionMethod(const HeadBytes& head) {
  if (isValidMethod(head.method())) return head.method();
  JobSettings job(setting::kDefaultMode);
  ReadMethodSetting(job);
  return isValidMethod(job.method) ? job.method : setting::kDefaultMode;
}

std::string withSlash(const std::string& path) {
  // An empty path stays empty rather than becoming "/".
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

bool checkDirectory(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a directory passes.
  if (::stat(path.c_str(), &st) != 0) {
    printMessage(path + ": " + std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    printMessage(path + ": " + std::strerror(ENOTDIR));
    return false;
  }
  return true;
}

}  // namespace kv::cli
