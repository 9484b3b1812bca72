/*
 * Checks a new passphrase against its repeat; emptiness is tested first, so two empty entries get
 * the enter-password message rather than the mismatch warning.
 */
#include "engine/keys/passphrase_rules.h"

namespace kv {

std::optional<PassphraseProblem> checkNewPassphrase(std::string_view passphrase, std::string_view verify) {
  if (passphrase.empty()) return PassphraseProblem{"Please, enter your password.", MessageIcon::None};
  if (passphrase != verify)
    return PassphraseProblem{"Wrong verify passphrase. Try again.", MessageIcon::Warning};
  return std::nullopt;
}

}  // namespace kv
