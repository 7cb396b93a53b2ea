// `corvane-cli stream`: the group of commands that read the stream files
// "Serial to File" writes, with one reader, the playback reader of "Serial
// from file" (serialize's stream_file library).
#include "commands.h"
#include "stream/subcommands.h"

namespace cli {

void AddStreamCommands(CLI::App& app, CommandContext& context)
{
    CLI::App* group = app.add_subcommand(
        "stream", "Read, check, compare and export the stream files that \"Serial to File\" writes");
    group->require_subcommand(1);
    stream::AddDumpCommand(*group, context);
    stream::AddVerifyCommand(*group, context);
    stream::AddDiffCommand(*group, context);
    stream::AddExportCommand(*group, context);
}

} // namespace cli
