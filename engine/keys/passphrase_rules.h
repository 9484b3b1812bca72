#pragma once

#include <optional>
#include <string_view>

#include "engine/job/host.h"

namespace kv {

// The check of a new passphrase (the encryption dialog's OK): the message
// to show, or nothing when the passphrase is accepted.
struct PassphraseProblem {
  const char* text;
  MessageIcon icon;
};
std::optional<PassphraseProblem> checkNewPassphrase(std::string_view passphrase, std::string_view verify);

}  // namespace kv
