/*
 * Turns a METHOD argument into a method number, and a method number back into text. Names are
 * matched through small tables whose position plus one is the CipherId or ChainingMode, and
 * isValidMethod guards every reverse lookup.
 */
#include "cli/method_option.h"

#include <charconv>

#include "engine/cipher/cipher_id.h"
#include "engine/ops/output_naming.h"

namespace kv::cli {

namespace {

constexpr const char* kCipherNames[] = {"blowfish", "cast", "gost", "idea", "rc5"};
constexpr const char* kModeNames[] = {"ecb", "cbc", "ofb", "cfb"};
constexpr const char* kModeTexts[] = {"Electronic Codebook", "Cipher Block Chaining", "Output Feedback",
                                      "Cipher Feedback"};

template <size_t N>
std::optional<int> indexOf(const char* const (&names)[N], const std::string& name) {
  for (size_t i = 0; i < N; ++i) {
    if (name == names[i]) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint8_t> parseMethod(const std::string& text) {
  int number = 0;
  const char* end = text.data() + text.size();
  // The number path applies only when from_chars takes the whole text: "7" is tried as method 7,
  // while "7x" falls through to the name path and fails for want of a dash.
  if (const auto [at, error] = std::from_chars(text.data(), end, number); error == std::errc() && at == end) {
    if (isValidMethod(number)) return static_cast<uint8_t>(number);
    return std::nullopt;
  }
  const std::string lowered = lowerCase(text);
  const size_t dash = lowered.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const std::optional<int> cipher = indexOf(kCipherNames, lowered.substr(0, dash));
  const std::optional<int> mode = indexOf(kModeNames, lowered.substr(dash + 1));
  if (!cipher || !mode) return std::nullopt;
  // Example: "Blowfish-CBC" lowers to "blowfish-cbc", giving indexes 0 and 1, so CipherId 1 and
  // ChainingMode 2.
  return methodNumber(static_cast<CipherId>(*cipher + 1), static_cast<ChainingMode>(*mode + 1));
}

const char* modeText(uint8_t method) {
  return isValidMethod(method) ? kModeTexts[static_cast<int>(modeOf(method)) - 1] : "";
}

std::string methodText(uint8_t method) {
  if (!isValidMethod(method)) return "";
  return std::string(cipherName(cipherOf(method))) + ", " + modeText(method);
}

std::string methodName(uint8_t method) {
  if (!isValidMethod(method)) return "";
  return std::string(kCipherNames[static_cast<int>(cipherOf(method)) - 1]) + "-" +
         kModeNames[static_cast<int>(modeOf(method)) - 1];
}

}  // namespace kv::cli
