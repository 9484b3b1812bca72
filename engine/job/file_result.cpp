#include "engine/job/file_result.h"

namespace kv {

namespace {

constexpr const char* kInvalidChecksum = "Invalid checksum. File may be corrupted.";

FileNotice plainError(const char* text) { return {text, "Error", MessageIcon::None, false}; }
FileNotice invalidChecksum() { return {kInvalidChecksum, "Korvessan", MessageIcon::Warning, true}; }

// The question's opening words for a problem that asks one; nullptr for the
// problems the window only tells.
const char* questionWords(FileProblem problem) {
  switch (problem) {
    case FileProblem::CannotOpen:
    case FileProblem::CannotOpenNoMemory: return "Cannot open the file: ";
    case FileProblem::NotRegularFile:
      return "This is not a regular file (it is a folder, a device or a pipe), so it was not opened: ";
    case FileProblem::TooLarge: return "The file is too large to encrypt: ";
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

}  // namespace

std::string FileMessages::question() const {
  return asks() ? continueQuestion(what.c_str(), path) : std::string();
}

const char* problemDetail(FileProblem problem) {
  switch (problem) {
    case FileProblem::KeyDoesNotFit: return "the key does not open it, or its header was altered";
    case FileProblem::UnsafeStoredName: return "the name stored in it is not a plain file name";
    case FileProblem::CannotRead: return "it is not an encrypted file, or it is damaged";
    default: return nullptr;
  }
}

bool isOutputProblem(FileProblem problem) {
  switch (problem) {
    case FileProblem::CannotWrite:
    case FileProblem::ChecksumNotWritten:
    case FileProblem::OutputNotOpened: return true;
    default: return false;
  }
}

FileMessages fileMessages(const FileResult& result) {
  FileMessages messages;
  if (result.status != FileStatus::Failed) return messages;
  switch (result.problem) {
    case FileProblem::CannotOpenNoMemory:
      messages.notices.push_back({"Cannot open file.", "Korvessan", MessageIcon::Warning, false});
      break;
    case FileProblem::SourceUnreadable:
      messages.notices.push_back(plainError("Cannot open the file."));
      messages.notices.push_back(invalidChecksum());
      break;
    case FileProblem::SourceNotOpened:
      messages.notices.push_back(plainError("Cannot write checksum for file"));
      messages.notices.push_back(invalidChecksum());
      break;
    case FileProblem::InvalidChecksum: messages.notices.push_back(invalidChecksum()); break;
    case FileProblem::NotPasswordFile:
      messages.notices.push_back(
          {"This file is not encrypted with password.", "Korvessan", MessageIcon::None, true});
      break;
    case FileProblem::WrongPassword:
      messages.notices.push_back({"Invalid password.", "Korvessan", MessageIcon::Warning, false});
      break;
    case FileProblem::ChecksumNotWritten:
      messages.notices.push_back(plainError("Cannot write checksum for file"));
      break;
    case FileProblem::OutputNotOpened:
      messages.notices.push_back({"Cannot open file.", "Korvessan", MessageIcon::Warning, false});
      break;
    default: break;
  }
  if (const char* words = questionWords(result.problem)) {
    messages.what = words;
    messages.path = result.subject.empty() ? result.source : result.subject;
  }
  return messages;
}

}  // namespace kv
