// korvessan-cli: the file engine from a terminal and from scripts.

#include <CLI/CLI.hpp>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"

int main(int argc, char** argv) {
  using namespace kv::cli;
  installInterruptHandler();

  CLI::App app("Korvessan: encrypt, decrypt and wipe files, and judge how random they are.", "korvessan-cli");
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("korvessan-cli: ") + e.what() + "\nRun with --help for more information.\n";
  });
  app.set_version_flag("--version", "korvessan-cli " KV_CLI_VERSION);
  app.require_subcommand(1);
  const std::vector<Command> commands = {
      addEncryptCommand(app), addDecryptCommand(app), addWipeCommand(app),    addStatsCommand(app),
      addInfoCommand(app),    addKeygenCommand(app),  addFindKeyCommand(app), addSettingsCommand(app),
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }
  for (const Command& command : commands) {
    if (command.app->parsed()) return command.run();
  }
  return kExitUsage;
}
