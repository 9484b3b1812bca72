/*
 * Default host behaviour: the title text for a re-asked save dialog, and the per-file report built
 * from fileMessages.
 */
#include "engine/job/host.h"

namespace kv {

std::string FileDialogRequest::refusalText() const {
  // With no '/', find_last_of gives npos, npos + 1 wraps to 0, and the whole path is the name.
  const std::string name = refusedPath.substr(refusedPath.find_last_of('/') + 1);
  switch (refusal) {
    case Refusal::Exists: return name + " already exists";
    case Refusal::RunsOwn: return name + " is a file of this run and is not replaced";
    case Refusal::KeptExisting: return name + " exists and is kept";
    case Refusal::None: break;
  }
  return {};
}

bool Host::fileFinished(const FileResult& result, WindowRef progress, bool filesRemain) {
  const FileMessages messages = fileMessages(result, filesRemain);
  // Every box waits for OK before the next one. Boxes not marked overProgress are owned by no
  // window (0).
  for (const FileNotice& notice : messages.notices)
    messageBox(notice.text, notice.caption, MessageButtons::Ok, notice.icon,
               notice.overProgress ? progress : 0);
  if (!messages.tells()) return true;
  const MessageAnswer answer = messageBox(messages.text(), "Korvessan error",
                                          messages.asks() ? MessageButtons::YesNo : MessageButtons::Ok,
                                          MessageIcon::Warning, activeWindow());
  // Only a No to an asked question stops the run. A box with only OK always lets the run go on.
  return !messages.asks() || answer == MessageAnswer::Yes;
}

}  // namespace kv
