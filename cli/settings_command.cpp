// korvessan-cli settings: shows the seven settings, or one, or sets one
// after checking its range.

#include <charconv>
#include <cstdio>
#include <memory>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/method_option.h"
#include "engine/job/job_settings.h"
#include "engine/ops/output_naming.h"
#include "engine/settings/setting_writer.h"
#include "engine/settings/settings.h"

#include <CLI/CLI.hpp>

namespace kv::cli {

namespace {

// One row of the table: the setting's stored name, the inclusive range a new value must fall in,
// and the function that reads its current value.
struct SettingEntry {
  const char* name;
  int32_t low;
  int32_t high;
  bool count;  // a 4-byte count, not a byte
  int32_t (*read)();
};

// The mode is kept in a job record: a record built with the default mode is filled from the
// setting, and its method is the value shown.
int32_t readMode() {
  JobSettings job(setting::kDefaultMode);
  ReadMethodSetting(job);
  return job.method;
}
int32_t readOverwrite() {
  JobSettings job(setting::kDefaultMode);
  ReadOverwriteSetting(job);
  return job.overwrite;
}

// The ranges are those the preferences sheet keeps its values in.
const SettingEntry kSettings[] = {
    {setting::kMode, 1, 20, false, readMode},
    {setting::kWipe, 0, 1, false, [] { return int32_t{ReadWipeSetting()}; }},
    {setting::kCompress, 0, 2, false, [] { return int32_t{ReadCompressSetting()}; }},
    {setting::kOverwrite, 0, 1, false, readOverwrite},
    {setting::kObscure, 0, 1, false, [] { return int32_t{ReadObscureSetting()}; }},
    {setting::kWipeIterations, setting::kMinWipeIterations, setting::kMaxWipeIterations, true,
     ReadWipeRounds},
    {setting::kMashIterations, setting::kMinMashIterations, setting::kMaxMashIterations, true,
     ReadKeyGenerationRounds},
};

// Names compare without regard to letter case, and '-' or '_' may stand
// for the space ("wipe-iterations").
std::string folded(const std::string& name) {
  // "Wipe_Iterations" and "Wipe iterations" both fold to "wipe iterations", and so they match.
  std::string text = lowerCase(name);
  for (char& c : text) {
    if (c == '-' || c == '_') c = ' ';
  }
  return text;
}

// A linear search over the seven entries that folds both names at each step; the first match wins,
// and nullptr means the name is unknown.
const SettingEntry* findSetting(const std::string& name) {
  for (const SettingEntry& entry : kSettings) {
    if (folded(entry.name) == folded(name)) return &entry;
  }
  return nullptr;
}

struct SettingsOptions {
  std::string name;
  std::string value;
  CLI::Option* nameOption = nullptr;
  CLI::Option* valueOption = nullptr;
};

// Three cases, chosen by the arguments given: none lists every setting, NAME alone prints its
// value, and NAME with VALUE parses, checks and stores the value.
int runSettings(const SettingsOptions& o) {
  if (o.nameOption->count() == 0) {
    for (const SettingEntry& entry : kSettings) {
      const int32_t value = entry.read();
      // Only the mode row is recognised, by its read function, and it gets its method text in
      // parentheses after the number.
      const std::string method = entry.read == readMode ? methodText(static_cast<uint8_t>(value)) : "";
      std::printf("%s: %d%s\n", entry.name, value, method.empty() ? "" : (" (" + method + ")").c_str());
    }
    return kExitOk;
  }
  const SettingEntry* entry = findSetting(o.name);
  if (entry == nullptr) {
    printMessage("no setting is called " + o.name +
                 "; the settings are Mode, Wipe, Compress, Overwrite, Obscure, \"Wipe iterations\" and "
                 "\"Mash iterations\"");
    return kExitUsage;
  }
  if (o.valueOption->count() == 0) {
    std::printf("%d\n", entry->read());
    return kExitOk;
  }
  int32_t value = 0;
  const char* end = o.value.data() + o.value.size();
  // The whole text must be a decimal integer: "12x" leaves at short of end and is refused, and so
  // is "2" for Wipe, whose range is 0..1.
  const auto [at, error] = std::from_chars(o.value.data(), end, value);
  if (error != std::errc() || at != end || value < entry->low || value > entry->high) {
    printMessage(std::string(entry->name) + " takes an integer between " + std::to_string(entry->low) +
                 " and " + std::to_string(entry->high) + ", not " + o.value);
    return kExitUsage;
  }
  // The range check above has already kept byte settings within 0..20, so the narrowing cast keeps
  // their value.
  const bool written = entry->count ? writeCountSetting(entry->name, value)
                                    : writeByteSetting(entry->name, static_cast<uint8_t>(value));
  if (!written) {
    printMessage(std::string("cannot save the setting ") + entry->name);
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

Command addSettingsCommand(CLI::App& app) {
  // The options sit in a shared_ptr held by the run closure, so the variables the parser writes
  // into outlive this function.
  auto o = std::make_shared<SettingsOptions>();
  CLI::App* c = app.add_subcommand("settings", "Show the settings, one setting, or set one");
  // Both positionals are optional, and nonEmpty refuses an empty one, so leaving an argument out
  // is the only way to ask for the listing or for a single value.
  o->nameOption = c->add_option("NAME", o->name,
                                "A setting: Mode, Wipe, Compress, Overwrite (1: outputs are replaced without "
                                "-f), Obscure, \"Wipe iterations\", \"Mash iterations\"")
                      ->type_name("")
                      ->check(nonEmpty());
  o->valueOption = c->add_option("VALUE", o->value, "The new value (within the setting's range)")
                       ->type_name("")
                       ->check(nonEmpty());
  return {c, [o] { return runSettings(*o); }};
}

}  // namespace kv::cli
