// korvessan-cli: the file engine from a terminal and from scripts.

#include <CLI/CLI.hpp>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"

int main(int argc, char** argv) {
  using namespace kv::cli;
  // Installed before parsing, so a signal during any later prompt is noted rather than ending the
  // process at once.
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
  // A first argument that is not an option must name a command; this gives the list of commands
  // instead of CLI11's own error, while --help and --version go straight to the parser.
  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    for (const Command& command : commands) known = known || command.app->get_name() == argv[1];
    if (!known) {
      printMessage(std::string("unknown command: ") + argv[1] +
                   " (the commands are encrypt, decrypt, wipe, stats, info, keygen, find-key, settings)");
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help, version or error text; it returns 0 only for help and version.
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }
  try {
    for (const Command& command : commands) {
      // Exceptions from a command become a failure status with a message instead of ending the
      // process.
      if (command.app->parsed()) return command.run();
    }
  } catch (const std::exception& e) {
    printMessage(std::string("internal error, the command stopped: ") + e.what());
    return kExitFailed;
  } catch (...) {
    printMessage("internal error, the command stopped");
    return kExitFailed;
  }
  // Reached only when no command's subcommand was parsed.
  return kExitUsage;
}
