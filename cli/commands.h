#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace kv::cli {

// A command of the tool: its subcommand with the options, and what runs it
// once the arguments are parsed (returning the exit status).
struct Command {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

Command addEncryptCommand(CLI::App& app);
Command addDecryptCommand(CLI::App& app);
Command addWipeCommand(CLI::App& app);
Command addStatsCommand(CLI::App& app);
Command addInfoCommand(CLI::App& app);
Command addKeygenCommand(CLI::App& app);
Command addFindKeyCommand(CLI::App& app);
Command addSettingsCommand(CLI::App& app);

}  // namespace kv::cli
