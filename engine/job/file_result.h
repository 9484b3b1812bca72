#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/job/host_types.h"

namespace kv {

// What became of one file of a run.
enum class FileStatus : uint8_t {
  NotReached,  // the run ended before it
  Done,        // its step finished: the output is written (a wipe: the file is gone)
  Skipped,     // the person declined a name for its output: nothing was written
  Failed,      // its step did not finish; `problem` says why
  Cancelled,   // Cancel (Ctrl-C) stopped its step
};

// Why a step did not finish, in the engine's own terms. Each has the
// message text the window shows (see fileMessages).
enum class FileProblem : uint8_t {
  None,
  // Reading the source.
  CannotOpen,          // the source cannot be opened or read
  CannotOpenNoMemory,  // no memory to hold it
  NotRegularFile,      // a folder, device, pipe or socket: never opened
  InUse,               // another run of Korvessan reads or wipes it: left untouched
  TooLarge,            // its encrypted file would be longer than the format holds
  SourceUnreadable,    // an encrypted file that cannot be read through
  SourceNotOpened,     // an encrypted file that cannot be opened
  CannotRead,          // not an encrypted file, or damaged where no checksum tells
  KeyDoesNotFit,       // intact, but the user key does not decode its header
  UnsafeStoredName,    // intact, but the name stored in it is no plain file name
  InvalidChecksum,     // the checksum does not match: damaged
  NotPasswordFile,     // a user-key file given to the passphrase decryption
  WrongPassword,       // the passphrase does not open it
  // Writing the output.
  InvalidMethod,         // the job's method number names no method
  CannotProcess,         // no key could be made, or the output could not be finished
  CannotWrite,           // the encrypted file could not be written
  ChecksumNotWritten,    // the encrypted file's trailer could not be written
  OutputNotOpened,       // the decrypted file could not be created
  OutputNotRegularFile,  // the output path holds something that is not a regular file
  ChangedWhileRead,      // the source changed while it was read: its encrypted file may not match it
  // The wipe of an encryption's source.
  ChangedNotWiped,      // the source changed while it was read: kept
  ChangedUnfinished,    // the source changed (shrank) before it was all read: nothing written
  SourceWipeCancelled,  // Cancel stopped the wipe: the source is partly overwritten
  SourceNotRemoved,     // overwritten, but its name stayed
  SourceReplaced,       // its name came to hold another file, which was left alone
  SourceNotWiped,       // the wipe failed: the source is kept
  // The wipe operation.
  WipeCancelled,
  WipeNotRemoved,
  WipeReplaced,
  CannotWipe,
};

// One file's outcome, as the step leaves it in its task and the file loop
// hands it to the host.
struct FileResult {
  FileStatus status = FileStatus::NotReached;
  FileProblem problem = FileProblem::None;
  std::string source;          // the file the step was given
  std::string output;          // the output it wrote, or was writing; empty when none was settled
  std::string subject;         // the file the problem is about (the source, the output, a wipe's match)
  int systemError = 0;         // the errno behind the problem; 0 when none is known
  bool outputWritten = false;  // a complete output is in place, even though the step did not finish
  bool sourceWiped = false;    // the source is gone (an encryption's wipe, a wipe)
  bool partlyWiped = false;    // a wipe stopped part way: `subject` is partly overwritten
};

// How the window tells a person about a finished file: boxes with an OK
// button, each naming the file, then, when `what` is not empty, a box about
// `path` with the reason: the "Continue?" question (Yes goes on with the
// next file) while files remain, a box with an OK button after the last.
struct FileNotice {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::None;
  bool overProgress = false;  // owned by the progress window rather than by no window
  std::string path{};         // the file it names (the source, or the output it is about)
};
struct FileMessages {
  std::vector<FileNotice> notices;
  std::string what;    // "Cannot open the file: ", or empty when nothing more is told
  std::string path;    // the file it is about
  std::string reason;  // "Permission denied.", or empty when none is known
  bool askToContinue = false;
  bool tells() const { return !what.empty(); }
  bool asks() const { return tells() && askToContinue; }
  // what + "\n\n" + path [+ "\n\n" + reason] [+ "\n\nContinue?"]
  std::string text() const;
};
// `filesRemain`: whether the run has files after this one, so that asking
// whether to go on means something.
FileMessages fileMessages(const FileResult& result, bool filesRemain);

// The reason a step failed, as a sentence: the engine's own words where
// they tell the cause apart, else the system's ("Permission denied.");
// empty when none is known.
std::string problemReason(const FileResult& result);

// What a host that writes one line per file may add to the window's words,
// where they alone do not tell the cause apart ("the key does not open
// it"); nullptr when nothing.
const char* problemDetail(FileProblem problem);

// Whether the step failed creating or writing its output (rather than
// reading the source).
bool isOutputProblem(FileProblem problem);

}  // namespace kv
