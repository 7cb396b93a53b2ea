// `stream export FILE OUT`: what a stream file holds, as a video, numbered
// pictures or a sound file (MediaExport does the FFmpeg side).
#include <memory>
#include <vector>

#include "stream/common.h"
#include "stream/media_export.h"
#include "stream/output.h"
#include "stream/progress.h"
#include "stream/subcommands.h"

namespace cli::stream {
namespace {

using serialize::RecordKind;
using serialize::WalkRecord;

struct ExportOptions {
    std::string file, out;
    bool quiet = false;
    bool json = false;
};

int RunExport(const ExportOptions& o)
{
    StreamFile file;
    if (!file.Open(o.file)) return kExitUnreadable;
    serialize::RecordWalker& walker = file.Walker();
    if (walker.Start() != S_OK) {
        PrintError(o.file + " is not a stream file: at " + std::to_string(walker.badOffset()) + ": " + walker.why());
        return kExitUnreadable;
    }
    MediaExport media;
    Progress progress(!o.quiet, walker.FileSize());
    std::vector<BYTE> data;
    std::string why;
    uint64_t records = 0, samples = 0, skipped = 0;
    WalkRecord r;
    while (walker.Next(r)) {
        progress.Update(r.offset, ++records);
        bool ok = true;
        switch (r.kind) {
            case RecordKind::Type:
                ok = r.header ? media.Open(o.out, *r.type, &why) : media.ChangeType(*r.type, &why);
                break;
            case RecordKind::Body:
                data.resize(r.available);
                data.resize(walker.ReadData(data.data(), data.size()));
                ok = media.WriteSample(data.data(), data.size(), r.timed, r.start, r.stop, r.flags & 1, &why);
                ++samples;
                break;
            case RecordKind::Properties: break;
            case RecordKind::Corrupt:
            case RecordKind::Cut: ++skipped; break;
        }
        if (!ok) {
            progress.Done();
            PrintError(o.out + ": " + why);
            return kExitBad;
        }
    }
    progress.Done();
    if (!media.Finish(&why)) {
        PrintError(o.out + ": " + why);
        return kExitBad;
    }
    if (skipped) PrintError("warning: " + std::to_string(skipped) + " corrupt or cut places in " + o.file + " were left out");
    if (media.Dropped()) {
        PrintError("warning: " + std::to_string(media.Dropped()) + " samples were too short for their picture and were left out");
    }
    if (!o.quiet || o.json) {
        Output out;
        if (o.json) {
            out << "{\"out\":";
            out.JsonString(o.out) << ",\"samples\":" << samples << ",\"dropped\":" << media.Dropped()
                                  << ",\"plan\":";
            out.JsonString(media.Plan()) << '}';
        } else {
            out << std::string_view(o.out) << ": " << samples << " samples (" << std::string_view(media.Plan()) << ")";
        }
        out.EndLine();
    }
    return 0;
}

} // namespace

void AddExportCommand(CLI::App& group, CommandContext& context)
{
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
