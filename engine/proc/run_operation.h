#pragma once

#include <string>
#include <vector>

#include "engine/job/host.h"
#include "engine/ops/worker.h"

namespace kv {

// One operation over a list of files, as the window's commands and the file
// managers' menu start it: the operation's dialog (or the wipe
// confirmation), then the file loop behind a progress window. Returns 0 when
// the loop ran or the operation ended without one (preferences, a first
// file that cannot be decrypted), 2 when the dialog was cancelled, the wipe
// was declined, or `op` is not an operation (0..5; nothing is done).
// Every return after the start posts the owner's enable notice; the disable
// notice is posted first unless a window titled "Korvessan" exists.
//
// A decryption with a passphrase reads its first file's plain header first:
// a file encrypted with a user key is decrypted with the user-key dialog
// instead, and a file that is missing, unreadable or not an encrypted file
// is told about by name and reason, with nothing else done. A passphrase
// that does not open some of the files is asked for again, for those files,
// until it does or the dialog is cancelled.
//
// A folder among the files stands for the files under it (see
// walkFolders): encrypted each beside itself, decrypted, or wiped, after
// which the folders the wipe emptied are removed. Such a run ends with a box
// that counts the files done, skipped and failed and names the entries
// refused.
//
// The file managers' menu handler runs the same flow with two differences:
// the disable notice is always posted, and the operation's dialog has no
// parent window (the progress window still has the owner). It offers no
// preferences: `op` 5 from the handler does nothing and gives 2.
//
// `report`, when given, receives every file's outcome (a file asked for
// again keeps its last one); finishedFiles() reads from it what the run
// left for a person to find.
enum class OperationCaller { Program, ShellHandler };
int RunOperation(Host& host, const std::vector<std::string>& files, int op, WindowRef owner,
                 OperationCaller caller = OperationCaller::Program, RunReport* report = nullptr);

// The files a run finished, in the run's order: the complete outputs it
// wrote (an encryption's, a decryption's), or for a wipe the files it
// removed. Files that failed, were skipped or cancelled are not among them.
std::vector<std::string> finishedFiles(const RunReport& report, int op);

// The wipe confirmation for `count` files.
std::string wipeConfirmationText(int count);
// The wipe's question: that sentence, the names of the first five files
// ("and N more" for the rest), and that wiped files cannot be recovered.
std::string wipeQuestionText(const std::vector<std::string>& files);

}  // namespace kv
