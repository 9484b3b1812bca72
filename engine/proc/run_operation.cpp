#include "engine/proc/run_operation.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "engine/dialogs/options_page.h"
#include "engine/dialogs/passphrase_dialogs.h"
#include "engine/dialogs/user_key_dialogs.h"
#include "engine/job/file_result.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/job/select_method.h"
#include "engine/keys/key_file.h"
#include "engine/ops/file_format.h"
#include "engine/ops/file_info.h"
#include "engine/ops/folder_walk.h"
#include "engine/ops/run_slot.h"
#include "engine/ops/worker.h"
#include "engine/proc/folder_run.h"
#include "engine/settings/settings.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"

namespace kv {

namespace {

constexpr const char* kMainWindowTitle = "Korvessan";

// The first two bytes of a file (method number and flags): how many of
// them could be read. A file that cannot be opened, or is not a regular
// file (a FIFO or a device would block or never end), gives none; the file
// is opened without blocking so that such a choice cannot freeze the caller.
int readLeadingBytes(const std::string& path, uint8_t bytes[2]) {
  uint8_t head[2];
  const ssize_t got = readRegularFilePrefix(path, head, sizeof head);
  if (got <= 0) return 0;
  for (ssize_t i = 0; i < got; ++i) bytes[i] = head[i];
  return static_cast<int>(got);
}

void copyPassphrase(KeyMaterial& keys, const std::string& text) {
  keys.passphrase.setTo(static_cast<uint32_t>(text.size()));
  keys.passphrase.assign(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

// What a decryption with a passphrase does with its first file, read from
// its plain header: a file encrypted with a user key gets the user-key
// decryption and its dialog; a file that is missing, unreadable or not an
// encrypted file gets nothing but a box that names it and says why.
std::optional<int> decryptionFor(Host& host, const std::string& path, WindowRef owner) {
  EncryptedFileInfo info;
  int error = 0;
  FileResult refused;
  refused.status = FileStatus::Failed;
  refused.source = path;
  if (!describeEncryptedHeader(path, info, error)) {
    refused.problem = error != 0 ? FileProblem::CannotOpen : FileProblem::NotRegularFile;
    refused.systemError = error;
  } else if (info.status != FileInfoStatus::Ok) {
    refused.problem = FileProblem::CannotRead;
  } else {
    return info.userKey ? DecryptWithUserKey : DecryptWithPassword;
  }
  host.messageBox(fileMessages(refused, false).text(), "Korvessan error", MessageButtons::Ok,
                  MessageIcon::Warning, owner);
  return std::nullopt;
}

// The files of a run whose passphrase did not open them.
std::vector<std::string> wrongPassphraseFiles(const RunReport& report) {
  std::vector<std::string> files;
  for (const FileResult& result : report.results) {
    if (result.status == FileStatus::Failed && result.problem == FileProblem::WrongPassword)
      files.push_back(result.source);
  }
  return files;
}

void rereadMethod(JobSettings& job) {
  ReadMethodSetting(job);
  SelectMethod(job);
}

// Puts the results of a run into `total`: a file run again replaces its
// earlier result.
void mergeResults(RunReport& total, const RunReport& run) {
  if (total.results.empty()) {
    total = run;
    return;
  }
  for (const FileResult& result : run.results) {
    auto same = std::find_if(total.results.begin(), total.results.end(),
                             [&](const FileResult& earlier) { return earlier.source == result.source; });
    if (same != total.results.end()) {
      *same = result;
    } else {
      total.results.push_back(result);
    }
  }
  total.cancelled = total.cancelled || run.cancelled;
}

// A run over folders: the walk that found its files.
struct RunInput {
  const std::vector<std::string>& files;
  const FolderWalk* walk = nullptr;  // null when no folder was given
};

// The dialog stage and the file loop; returns Proc's result. `report`
// receives every file's outcome.
int runStages(const RunSlot& slot, Host& host, const RunInput& input, int op, WindowRef owner,
              OperationCaller caller, RunReport& report) {
  const std::vector<std::string>& files = input.files;
  const bool fromHandler = caller == OperationCaller::ShellHandler;
  const WindowRef dialogParent = fromHandler ? 0 : owner;
  KeyMaterial keys;
  JobSettings job(setting::kDefaultMode);
  rereadMethod(job);
  if (input.walk != nullptr) {
    // Files found under a folder are encrypted beside themselves (the tree
    // is kept) and wiped by their exact names.
    for (size_t i = 0; i < files.size(); ++i) {
      if (input.walk->foundInFolder[i]) job.foundInFolders.insert(files[i]);
    }
  }
  const std::string first = files.empty() ? std::string() : files.front();
  const int count = static_cast<int>(files.size());

  if (op == DecryptWithPassword) {
    if (first.empty()) {
      host.messageBox("This file is not encrypted with password.", "Korvessan", MessageButtons::Ok,
                      MessageIcon::None, owner);
      return 0;
    }
    const std::optional<int> needed = decryptionFor(host, first, owner);
    if (!needed) return 0;
    op = *needed;
  }

  switch (op) {
    case DecryptWithPassword: {
      uint8_t lead[2] = {0, 0xFF};
      const int leadCount = readLeadingBytes(first, lead);
      // The first file's method, when it has one; each file's own header is
      // read again by the decryption.
      if (leadCount >= 1) {
        job.method = lead[0];
        SelectMethod(job);
      }
      // A passphrase that does not open a file is asked for again, for the
      // files it did not open; Cancel ends.
      std::vector<std::string> pending = files;
      for (bool asked = false;; asked = true) {
        auto dialog = std::make_unique<DecryptPassphraseDialog>(dialogParent, &keys, &job, pending.front());
        if (dialog->DoModal(host) != IDOK) return asked ? 0 : 2;
        copyPassphrase(keys, dialog->passphrase());
        dialog.reset();
        RunReport run;
        runJobInSlot(slot, host, pending, op, owner, job, keys, &run);
        mergeResults(report, run);
        if (run.cancelled) return 0;
        pending = wrongPassphraseFiles(run);
        if (pending.empty()) return 0;
      }
    }
    case EncryptWithUserKey: {
      auto dialog = std::make_unique<EncryptUserKeyDialog>(dialogParent, &keys, &job, first, count);
      if (dialog->DoModal(host) != IDOK) return 2;
      dialog.reset();
      rereadMethod(job);
      break;
    }
    case DecryptWithUserKey: {
      // A one-byte file still names its method.
      uint8_t lead[2] = {0, 0};
      if (readLeadingBytes(first, lead) >= 1) {
        job.method = lead[0];
        SelectMethod(job);
      }
      auto dialog = std::make_unique<DecryptUserKeyDialog>(dialogParent, &keys, &job, first, count);
      if (dialog->DoModal(host) != IDOK) return 2;
      break;
    }
    case Wipe:
      if (host.messageBox(
              input.walk != nullptr ? folderWipeQuestionText(*input.walk) : wipeQuestionText(files),
              "Korvessan Wipe", MessageButtons::YesNoDefaultNo, MessageIcon::Warning,
              0) != MessageAnswer::Yes) {
        return 2;
      }
      break;
    case Preferences: {
      if (fromHandler) return 2;
      OptionsPage sheet("Preferences", std::string(), 0, owner);
      sheet.DoModal(host);
      return 0;
    }
    default: {
      auto dialog = std::make_unique<EncryptPassphraseDialog>(dialogParent, &keys, &job, first, count);
      if (dialog->DoModal(host) != IDOK) return 2;
      copyPassphrase(keys, dialog->passphrase());
      dialog.reset();
      rereadMethod(job);
      break;
    }
  }
  runJobInSlot(slot, host, files, op, owner, job, keys, &report);
  return 0;
}

// An operation whose paths may name folders: a folder stands for the files
// under it, and the run ends with an account of them all.
int runOverPaths(const RunSlot& slot, Host& host, const std::vector<std::string>& paths, int op,
                 WindowRef owner, OperationCaller caller, RunReport& report) {
  if (op == Preferences) return runStages(slot, host, {paths}, op, owner, caller, report);
  const FolderWalk walk = walkFolders(paths, walkPurposeOf(op));
  if (!walk.anyFolder()) return runStages(slot, host, {paths}, op, owner, caller, report);
  if (walk.files.empty()) {
    std::string text = nothingFoundText(op, walk);
    if (!walk.passedOver.empty()) text += "\n\n" + folderRunReportText(walk, report, op, 0);
    host.messageBox(text, "Korvessan", MessageButtons::Ok, MessageIcon::Information, owner);
    return 0;
  }
  const int result = runStages(slot, host, {walk.files, &walk}, op, owner, caller, report);
  // Nothing more to tell when no file was reached (a dialog cancelled, a
  // first file refused).
  if (report.results.empty()) return result;
  const int removed = op == Wipe && !report.cancelled ? removeEmptiedFolders(walk) : 0;
  const FolderRunCounts counts = countOutcomes(walk, report);
  host.messageBox(folderRunReportText(walk, report, op, removed), "Korvessan", MessageButtons::Ok,
                  counts.failed > 0 ? MessageIcon::Warning : MessageIcon::Information, owner);
  return result;
}

}  // namespace

std::string wipeConfirmationText(int count) {
  std::string text = "Are you sure you want to wipe  file(s)?";
  text.insert(30, std::to_string(count));
  return text;
}

std::string wipeQuestionText(const std::vector<std::string>& files) {
  constexpr size_t kNamesShown = 5;
  std::string text = wipeConfirmationText(static_cast<int>(files.size())) + "\n";
  for (size_t i = 0; i < files.size() && i < kNamesShown; ++i) text += "\n    " + namePart(files[i]);
  if (files.size() > kNamesShown) text += "\n    and " + std::to_string(files.size() - kNamesShown) + " more";
  return text + "\n\nWiped files cannot be recovered.";
}

std::vector<std::string> finishedFiles(const RunReport& report, int op) {
  std::vector<std::string> finished;
  for (const FileResult& result : report.results) {
    if (op == Wipe) {
      if (result.sourceWiped) finished.push_back(result.source);
    } else if (result.outputWritten && !result.output.empty()) {
      finished.push_back(result.output);
    }
  }
  return finished;
}

int RunOperation(Host& host, const std::vector<std::string>& files, int op, WindowRef owner,
                 OperationCaller caller, RunReport* report) {
  if (op < EncryptWithPassword || op > Preferences) return 2;
  // One operation at a time, dialogs included.
  const RunSlot slot;
  if (!acceptRun(slot, host)) return 2;
  if (caller == OperationCaller::ShellHandler || !host.topLevelWindowExists(kMainWindowTitle))
    host.postEnableNotice(owner, false);
  RunReport own;
  RunReport& outcomes = report != nullptr ? *report : own;
  int result;
  try {
    result = runOverPaths(slot, host, files, op, owner, caller, outcomes);
  } catch (const std::bad_alloc&) {
    host.messageBox("Out of memory.", kLibraryModuleName, MessageButtons::Ok, MessageIcon::Warning, owner);
    result = 0;
  }
  host.postEnableNotice(owner, true);
  return result;
}

}  // namespace kv
