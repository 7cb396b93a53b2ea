// corvane_cli_export.so: `stream export` with FFmpeg's libraries (MediaExport),
// walked by the same reader as every other stream command.
#include <vector>

#include "common.h"
#include "export_module.h"
#include "media_export.h"
#include "output.h"
#include "progress.h"

namespace cli::stream {
namespace {

using serialize::RecordKind;
using serialize::WalkRecord;

// Drives one export from start to end: it walks the records of the stream file in order and feeds
// them to a MediaExport, which writes the output. Type records open or change the export, body
// records become samples, and damaged places are counted and passed over. The first failed step
// ends the run with an error line and an exit code. After the walk, Finish must succeed before the
// warnings and the closing line are printed.
int RunExport(const ExportRequest& o)
{
    const std::string in = o.file, outName = o.out;
    StreamFile file;
    if (!file.Open(in)) return kExitUnreadable;
    serialize::RecordWalker& walker = file.Walker();
    if (walker.Start() != S_OK) {
        PrintError(in + " is not a stream file: at " + std::to_string(walker.badOffset()) + ": " + walker.why());
        return kExitUnreadable;
    }
    MediaExport media;
    Progress progress(!o.quiet, walker.FileSize());
    std::vector<BYTE> data;
    std::string why;
    uint64_t records = 0, samples = 0, skipped = 0;
    while (const WalkRecord* next = walker.Next()) {
        const WalkRecord& r = *next;
        progress.Update(r.offset, ++records);
        bool ok = true;
        switch (r.kind) {
            case RecordKind::Type:
                // The header's type creates the output file; a later type record only adapts the
                // export already open.
                ok = r.header ? media.Open(outName, *r.type, &why) : media.ChangeType(*r.type, &why);
                break;
            case RecordKind::Body:
                data.resize(r.available);
                // The buffer is cut to what was really read, so a short read never passes stale
                // bytes on as sample data.
                data.resize(walker.ReadData(data.data(), data.size()));
                ok = media.WriteSample(data.data(), data.size(), r.timed, r.start, r.stop, r.flags & 1, &why);
                // Samples that MediaExport drops as too short are counted here too: 100 bodies
                // with 3 dropped report 100 samples and 3 dropped.
                ++samples;
                break;
            case RecordKind::Properties: break;
            case RecordKind::Corrupt:
            case RecordKind::Cut: ++skipped; break;
        }
        if (!ok) {
            progress.Done();
            PrintError(outName + ": " + why);
            return kExitBad;
        }
    }
    progress.Done();
    if (!media.Finish(&why)) {
        PrintError(outName + ": " + why);
        return kExitBad;
    }
    // Left-out places only cause a warning; the exit code stays 0.
    if (skipped) PrintError("warning: " + std::to_string(skipped) + " corrupt or cut places in " + in + " were left out");
    if (media.Dropped()) {
        PrintError("warning: " + std::to_string(media.Dropped()) + " samples were too short for their picture and were left out");
    }
    // JSON was asked for explicitly, so it is printed even when quiet.
    if (!o.quiet || o.json) {
        Output out;
        if (o.json) {
            out << "{\"out\":";
            out.JsonString(outName) << ",\"samples\":" << samples << ",\"dropped\":" << media.Dropped()
                                  << ",\"plan\":";
            out.JsonString(media.Plan()) << '}';
        } else {
            out << std::string_view(outName) << ": " << samples << " samples (" << std::string_view(media.Plan()) << ")";
        }
        out.EndLine();
    }
    return 0;
}

} // namespace
} // namespace cli::stream

extern "C" __attribute__((visibility("default"))) int CorvaneStreamExport(const cli::stream::ExportRequest* request)
{
    // A C++ exception must not leave through the C entry point, so a std::exception, such as a
    // failed allocation, becomes an error line and exit code 1.
    try {
        return cli::stream::RunExport(*request);
    } catch (const std::exception& e) {
        cli::stream::PrintError(std::string("export failed: ") + e.what());
        return cli::stream::kExitBad;
    }
}
