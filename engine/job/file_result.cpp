/*
 * Turns one file's FileResult into what the window tells the person. fileMessages builds the OK
 * boxes a problem needs and, when questionWords has words for it, the question box. problemReason
 * supplies that box's reason: the partly-wiped note, else the engine's own detail, else the errno
 * text. FileMessages::text then lays the question out. Skipped files always get a box, failed
 * files are always told, and Cancelled ones speak only when a wipe was cut short.
 */
#include "engine/job/file_result.h"

#include <cctype>
#include <cstring>

namespace kv {

namespace {

constexpr const char* kInvalidChecksum = "Invalid checksum. File may be corrupted.";

// Captioned "Error", with no icon and owned by no window.
FileNotice plainError(const char* text) { return {text, "Error", MessageIcon::None, false}; }
// Owned by the progress window, unlike plainError's box.
FileNotice invalidChecksum() { return {kInvalidChecksum, "Korvessan", MessageIcon::Warning, true}; }

// The question's opening words for a problem that asks one; nullptr for the
// problems the window only tells.
const char* questionWords(FileProblem problem) {
  // Problems without a case here (SourceUnreadable, SourceNotOpened, InvalidChecksum,
  // NotPasswordFile, WrongPassword) get only their OK boxes and never the question.
  switch (problem) {
    case FileProblem::CannotOpen:
    case FileProblem::CannotOpenNoMemory: return "Cannot open the file: ";
    case FileProblem::NotRegularFile:
      return "This is not a regular file (it is a folder, a device or a pipe), so it was not opened: ";
    case FileProblem::TooLarge: return "The file is too large to encrypt: ";
    case FileProblem::InUse:
      return "Another run of Korvessan is reading or wiping the file, so it was left untouched: ";
    case FileProblem::CannotRead:
    case FileProblem::KeyDoesNotFit:
    case FileProblem::UnsafeStoredName: return "Cannot read the file: ";
    case FileProblem::InvalidMethod:
      return "The encryption method is not one of the methods 1 to 20, so nothing was written: ";
    case FileProblem::CannotProcess:
    case FileProblem::OutputNotOpened: return "Cannot process the file: ";
    case FileProblem::CannotWrite:
    case FileProblem::ChecksumNotWritten: return "Cannot write the file: ";
    case FileProblem::OutputNotRegularFile:
      return "The output is not a regular file (it is a folder, a device, a pipe or a link to one), so it "
             "was not replaced: ";
    case FileProblem::ChangedWhileRead:
      return "The file changed while it was encrypted; the encrypted file may not hold what the file holds "
             "now: ";
    case FileProblem::ChangedNotWiped:
      return "The file changed while it was encrypted, so it was kept and not wiped: ";
    case FileProblem::ChangedUnfinished:
      return "The file changed while it was encrypted, so nothing was written: ";
    case FileProblem::SourceWipeCancelled:
      return "The file was encrypted; the wipe of the original was cancelled: ";
    case FileProblem::SourceNotRemoved:
      return "The file was encrypted and the original overwritten, but its name could not be removed: ";
    case FileProblem::SourceReplaced:
      return "The file was encrypted, but the original was replaced while it was wiped; the new file was "
             "left as it is: ";
    case FileProblem::SourceNotWiped: return "The file was encrypted, but the original could not be wiped: ";
    case FileProblem::WipeCancelled: return "The wipe was cancelled: ";
    case FileProblem::WipeNotRemoved: return "The file was overwritten, but its name could not be removed: ";
    case FileProblem::WipeReplaced:
      return "The file was replaced while it was wiped; the new file was left as it is: ";
    case FileProblem::CannotWipe: return "Cannot wipe the file: ";
    default: return nullptr;
  }
}

// Cancel ends a run without a word, but not when it leaves a file partly
// overwritten: the person is told which.
bool isPartlyWiped(const FileResult& result) {
  // A Cancelled result that has partlyWiped set but carries any other problem stays silent.
  return result.status == FileStatus::Cancelled && result.partlyWiped &&
         (result.problem == FileProblem::WipeCancelled || result.problem == FileProblem::SourceWipeCancelled);
}

// Example: "the key does not open it, or its header was altered" becomes "The key does not open
// it, or its header was altered." The unsigned char cast keeps toupper defined for bytes above
// 127.
std::string sentence(std::string text) {
  if (text.empty()) return text;
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (text.back() != '.') text += '.';
  return text;
}

// strerror is not safe beside other threads; the GNU strerror_r returns the
// text, in `buffer` or a static string.
std::string systemErrorText(int error) {
  // The returned char pointer is copied into the std::string before `buffer` goes out of scope.
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace

// Example: "Cannot open the file: ", "/a/b", "Permission denied." and askToContinue give "Cannot
// open the file: \n\n/a/b\n\nPermission denied.\n\nContinue?".
std::string FileMessages::text() const {
  if (!tells()) return {};
  std::string text = what + "\n\n" + path;
  if (!reason.empty()) text += "\n\n" + reason;
  if (askToContinue) text += "\n\nContinue?";
  return text;
}

std::string problemReason(const FileResult& result) {
  // A partly wiped file outranks every other cause, so its errno is not shown.
  if (result.partlyWiped) return "The file is kept, partly overwritten.";
  // The engine's detail wins over errno because those problems share the words "Cannot read the
  // file: ".
  if (const char* detail = problemDetail(result.problem)) return sentence(detail);
  // 0 means no errno is known, so the result is empty.
  if (result.systemError != 0) return sentence(systemErrorText(result.systemError));
  return {};
}

const char* problemDetail(FileProblem problem) {
  switch (problem) {
    case FileProblem::KeyDoesNotFit: return "the key does not open it, or its header was altered";
    case FileProblem::UnsafeStoredName: return "the name stored in it is not a plain file name";
    case FileProblem::CannotRead: return "it is not an encrypted file, or it is damaged";
    default: return nullptr;
  }
}

// Every other problem, including OutputNotRegularFile, counts as not an output problem here.
bool isOutputProblem(FileProblem problem) {
  switch (problem) {
    case FileProblem::CannotWrite:
    case FileProblem::ChecksumNotWritten:
    case FileProblem::OutputNotOpened: return true;
    default: return false;
  }
}

FileMessages fileMessages(const FileResult& result, bool filesRemain) {
  FileMessages messages;
  // Checked before the status filter. Its box names the source and never leads to the question.
  if (result.status == FileStatus::Skipped) {
    // The save dialog for its output was cancelled.
    messages.notices.push_back(
        {"No name was chosen for the output, so the file was skipped.\n\n" + result.source, "Korvessan",
         MessageIcon::Information, true, result.source});
    return messages;
  }
  const bool partlyWiped = isPartlyWiped(result);
  // Done, NotReached and a plain Cancel end with nothing to tell.
  if (result.status != FileStatus::Failed && !partlyWiped) return messages;
  // failFile's default subject is empty, which falls back here to the source.
  const std::string& path = result.subject.empty() ? result.source : result.subject;
  const std::string reason = problemReason(result);
  const char* words = questionWords(result.problem);
  // The output's own boxes name the output, where one was settled.
  const std::string& output = result.output.empty() ? path : result.output;
  // The boxes before the question name the file too; the first carries the
  // reason when no question follows to tell it.
  const auto add = [&](FileNotice notice, const std::string& about) {
    notice.text += "\n\n" + about;
    notice.path = about;
    // Only the first box gets the reason, and only when no question box will carry it. Example:
    // SourceUnreadable with errno set adds the reason to "Cannot open the file." but not to the
    // checksum box after it.
    if (messages.notices.empty() && words == nullptr && !reason.empty()) notice.text += "\n\n" + reason;
    messages.notices.push_back(std::move(notice));
  };
  switch (result.problem) {
    case FileProblem::CannotOpenNoMemory:
      // CannotOpen shares this problem's question words, but only this problem also gets this box
      // first.
      add({"Cannot open file.", "Korvessan", MessageIcon::Warning, false}, path);
      break;
    case FileProblem::SourceUnreadable:
      add(plainError("Cannot open the file."), path);
      // Two boxes, shown in this order, both naming the source or the subject.
      add(invalidChecksum(), path);
      break;
    case FileProblem::SourceNotOpened:
      add(plainError("Cannot write checksum for file"), path);
      add(invalidChecksum(), path);
      break;
    case FileProblem::InvalidChecksum: add(invalidChecksum(), path); break;
    case FileProblem::NotPasswordFile:
      add({"This file is not encrypted with password.", "Korvessan", MessageIcon::None, true}, path);
      break;
    case FileProblem::WrongPassword:
      add({"Invalid password.", "Korvessan", MessageIcon::Warning, false}, path);
      break;
    // These two name the output, or the subject or source when no output was settled.
    case FileProblem::ChecksumNotWritten: add(plainError("Cannot write checksum for file"), output); break;
    case FileProblem::OutputNotOpened:
      add({"Cannot open file.", "Korvessan", MessageIcon::Warning, false}, output);
      break;
    default: break;
  }
  // The question box carries the same path and reason as the boxes above it.
  if (words != nullptr) {
    messages.what = words;
    messages.path = path;
    messages.reason = reason;
    // Cancel already ended the run: nothing to ask.
    messages.askToContinue = filesRemain && !partlyWiped;
  }
  return messages;
}

}  // namespace kv
