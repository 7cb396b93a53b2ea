// corvane-cli: builds, inspects and runs filter graphs and reads what the
// tools record, from the command line. `corvane-cli --help` lists the
// subcommands; every subcommand has --help of its own.
#include "commands.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Nothing here opens a window: the device screen stays in memory unless
    // the caller asked for another presenter.
    setenv("CORVANE_PRESENTER", "headless", 0);

    CLI::App app{"corvane-cli: filter graphs and the files the tools record, from the command line"};
    app.require_subcommand(1);
    app.fallthrough(false);
    cli::CommandContext context;
    cli::AddLogCommands(app, context);
    cli::AddStreamCommands(app, context);
    cli::AddGraphCommands(app, context);
    cli::AddFiltersCommand(app, context);
    cli::AddRunCommand(app, context);
    cli::AddAttachCommands(app, context);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : cli::kUsageExitCode;
    }
    return context.exitCode;
}
