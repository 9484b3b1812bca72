#include "engine/job/host.h"

namespace kv {

bool Host::fileFinished(const FileResult& result, WindowRef progress) {
  const FileMessages messages = fileMessages(result);
  for (const FileNotice& notice : messages.notices)
    messageBox(notice.text, notice.caption, MessageButtons::Ok, notice.icon,
               notice.overProgress ? progress : 0);
  if (!messages.asks()) return true;
  return messageBox(messages.question(), "Korvessan error", MessageButtons::YesNo, MessageIcon::Warning,
                    activeWindow()) == MessageAnswer::Yes;
}

}  // namespace kv
