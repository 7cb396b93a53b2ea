// `stream export FILE OUT`: placeholder while the FFmpeg writer is built.
#include "stream/subcommands.h"

namespace cli::stream {
void AddExportCommand(CLI::App&, CommandContext&) {}
} // namespace cli::stream
