// `stream export FILE OUT`: what a stream file holds, as a video, numbered
// pictures or a sound file. The work is in corvane_cli_export.so
// (stream/export_run.cpp), loaded only for this command.
#include <dlfcn.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "stream/common.h"
#include "stream/export_module.h"
#include "stream/subcommands.h"

namespace cli::stream {
namespace {

struct ExportOptions {
    std::string file, out;
    bool quiet = false;
    bool json = false;
};

// The export module beside the program, loaded for this command only.
int RunExport(const ExportOptions& o)
{
    // readlink adds no terminating zero, so the string is built from the returned length. Cutting
    // after the last slash leaves the program's folder: /opt/bin/corvane-cli becomes /opt/bin/
    // with the module's name behind it. The working directory plays no part.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    path = path.substr(0, path.rfind('/') + 1) + kExportModule;
    // RTLD_NOW resolves every symbol at load time, so a missing library function fails here with a
    // message and not in the middle of an export. RTLD_LOCAL keeps the module's symbols out of
    // later lookups.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = module ? reinterpret_cast<ExportEntry>(dlsym(module, kExportEntry)) : nullptr;
    // Covers both a module that did not load and one without the entry symbol; dlerror describes
    // whichever call failed last.
    if (!entry) {
        PrintError("cannot load " + path + ": " + dlerror());
        return kExitBad;
    }
    // The request holds plain pointers into o's strings, so o must stay unchanged until entry
    // returns. The values are matched to the fields by position.
    const ExportRequest request{o.file.c_str(), o.out.c_str(), o.quiet, o.json};
    return entry(&request);   // the module stays loaded until the process ends
}

} // namespace

void AddExportCommand(CLI::App& group, CommandContext& context)
{
    // Shared with the callback, which runs after this function has returned and needs the parsed
    // values then.
    auto o = std::make_shared<ExportOptions>();
    CLI::App* exp = group.add_subcommand("export", "Write what a stream file holds as media to play or look at");
    exp->footer(
        "OUT's extension chooses the container: .mp4, .mkv or .avi for video (encoded with the container's own "
        "video codec: H.264 for .mp4 and .mkv, MPEG-4 for .avi), .wav or .flac for PCM audio; a name with %d "
        "writes numbered PNG pictures (from 1).\n"
        "Uncompressed video: RGB565, RGB555, RGB24, RGB32 (rows bottom-up when biHeight is positive, top-down "
        "when negative), YUY2, I420/IYUV and YV12 (always top-down). Compressed samples whose subtype FOURCC or "
        "WAVE tag FFmpeg knows are copied without re-encoding.\n"
        "Each picture keeps its sample's start time; a start that goes back (a second run appended to the file) "
        "continues after the previous picture; an untimed sample follows the previous one.\n"
        "A mid-stream type change to a new picture size is scaled to the first size (one file). A sound format "
        "change is an error.\n"
        "Exit: 0 when written, 1 when the stream cannot be exported, 2 when FILE cannot be read.");
    exp->add_option("FILE", o->file, "The stream file")->required();
    exp->add_option("OUT", o->out, "The file to write (.mp4 .mkv .avi .wav .flac, or a name with %d)")->required();
    exp->add_flag("--quiet", o->quiet, "No progress bar and no closing line");
    exp->add_flag("--json", o->json, "The closing line as JSON");
    exp->callback([o, &context] { context.exitCode = RunExport(*o); });
}

} // namespace cli::stream
