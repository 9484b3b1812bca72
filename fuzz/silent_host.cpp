/*
 * Answers each message box without showing it, counting the call, returning No for Yes/No
 * questions and Ok otherwise.
 */
#include "silent_host.h"

namespace kv::fuzz {

MessageAnswer SilentHost::messageBox(const std::string&, const std::string&, MessageButtons buttons,
                                     MessageIcon, WindowRef) {
  ++messageCount;
  return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

}  // namespace kv::fuzz
