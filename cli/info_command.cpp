// korvessan-cli info: what an encrypted file's plain header says, and
// whether its checksum holds, without any key.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/input_files.h"
#include "cli/method_option.h"
#include "engine/cipher/cipher_id.h"
#include "engine/keys/key_id.h"
#include "engine/ops/file_info.h"
#include "platform/file_descriptor.h"

#include <CLI/CLI.hpp>

namespace kv::cli {

namespace {

// Filled by CLI11 while the arguments are parsed and read afterwards by runInfo; both sides reach
// it through the shared pointer that addInfoCommand makes.
struct InfoOptions {
  bool json = false;
  std::string file;
};

// The status as a one-word token for the JSON "status" field; a value outside the listed cases
// yields an empty string.
const char* statusName(FileInfoStatus status) {
  switch (status) {
    case FileInfoStatus::Ok: return "ok";
    case FileInfoStatus::TooShort: return "tooShort";
    case FileInfoStatus::TooLong: return "tooLong";
    case FileInfoStatus::UnknownMethod: return "unknownMethod";
    case FileInfoStatus::UnknownFlags: return "unknownFlags";
  }
  return "";
}

// The reason that follows "not an encrypted file: " in runInfo's message; Ok maps to "" because
// runInfo prints no such message for it.
const char* statusText(FileInfoStatus status) {
  switch (status) {
    case FileInfoStatus::Ok: return "";
    case FileInfoStatus::TooShort: return "too short for an encrypted file";
    case FileInfoStatus::TooLong: return "4 GiB or more, longer than any encrypted file";
    case FileInfoStatus::UnknownMethod: return "its first byte is no method 1..20";
    case FileInfoStatus::UnknownFlags: return "its flags byte is not one Korvessan writes";
  }
  return "";
}

// Empty when the header carries no key ID, so both printers test hasKeyId before showing it.
std::string keyIdText(const EncryptedFileInfo& info) {
  return info.hasKeyId ? FormatKeyId(loadKeyId(info.keyId)) : "";
}

// Fields that need a readable header are added only for Ok, so a rejected file still yields its
// status, length and checksum result; the path goes through validUtf8 because JSON takes only
// valid UTF-8, and an absent key ID is written as null.
void printJson(const std::string& path, const EncryptedFileInfo& info) {
  nlohmann::json report;
  report["file"] = validUtf8(path);
  report["status"] = statusName(info.status);
  report["length"] = info.length;
  report["checksum"] = info.checksumMatches;
  if (info.status == FileInfoStatus::Ok) {
    report["method"] = info.method;
    report["cipher"] = cipherName(cipherOf(info.method));
    report["mode"] = modeText(info.method);
    report["key"] = info.userKey ? "user key" : "passphrase";
    report["compressed"] = info.compressed;
    report["keyId"] = info.hasKeyId ? nlohmann::json(keyIdText(info)) : nlohmann::json(nullptr);
  }
  std::printf("%s\n", report.dump(2).c_str());
}

void printReport(const std::string& path, const EncryptedFileInfo& info) {
  std::printf("File:        %s\n", escapedText(path).c_str());
  std::printf("Method:      %d (%s)\n", info.method, methodText(info.method).c_str());
  std::printf("Key:         %s\n", info.userKey ? "user key" : "passphrase");
  std::printf("Compressed:  %s\n", info.compressed ? "yes" : "no");
  std::printf("Key ID:      %s\n", info.hasKeyId ? keyIdText(info).c_str() : "none");
  std::printf("Checksum:    %s\n", info.checksumMatches ? "holds" : "does not hold");
}

// The JSON object is printed before the status is judged, so a script gets it even for a file that
// is not encrypted; the text report waits until the status is Ok, and a checksum that does not
// hold still prints the report but ends in failure.
int runInfo(const InfoOptions& o) {
  struct stat st;
  std::string problem;
  const FileDescriptor fd(openRegularFile(o.file, st, problem));
  if (fd.get() < 0) {
    printMessage(o.file + ": " + problem);
    return kExitFailed;
  }
  EncryptedFileInfo info;
  if (!describeEncryptedFile(fd.get(), info)) {
    // errno is read right after describeEncryptedFile fails, before anything else can change it.
    printMessage(o.file + ": cannot read it: " + std::strerror(errno));
    return kExitFailed;
  }
  if (o.json) printJson(o.file, info);
  if (info.status != FileInfoStatus::Ok) {
    printMessage(o.file + ": not an encrypted file: " + statusText(info.status));
    return kExitFailed;
  }
  if (!o.json) printReport(o.file, info);
  if (!info.checksumMatches) {
    printMessage(o.file + ": Invalid checksum. File may be corrupted.");
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

Command addInfoCommand(CLI::App& app) {
  // Shared ownership lets the options outlive this function: CLI11 writes into them during parsing
  // and the returned lambda reads them when main runs the command.
  auto o = std::make_shared<InfoOptions>();
  CLI::App* c =
      app.add_subcommand("info", "What an encrypted file's header says, and whether its checksum holds");
  c->add_flag("--json", o->json, "Print one JSON object");
  c->add_option("FILE", o->file, "The encrypted file")->type_name("")->required()->check(nonEmpty());
  return {c, [o] { return runInfo(*o); }};
}

}  // namespace kv::cli
