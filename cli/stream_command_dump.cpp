// `stream dump` (every record with its offset, or --summary) and `stream
// verify` (is every byte part of a well-formed record, as playback reads it).
#include <algorithm>
#include <memory>

#include "stream/common.h"
#include "stream/output.h"
#include "stream/subcommands.h"

namespace cli::stream {
namespace {

using serialize::RecordKind;
using serialize::WalkRecord;

// Prints a media type record, which may be the file's header or a later type change, as one line
// or one JSON object. The record's type pointer is dereferenced unchecked, so only records of kind
// Type may come here; RecordLine sees to that.
void TypeLine(Output& out, const WalkRecord& r, bool json)
{
    const AM_MEDIA_TYPE& mt = *r.type;
    const ALLOCATOR_PROPERTIES& p = r.props;
    if (json) {
        out << "{\"offset\":" << r.offset << ",\"record\":\"type\",\"header\":" << (r.header ? "true" : "false")
            << ",\"mediaType\":";
        // JsonString writes its own quotes, while Guid writes bare text, so the quotes around the
        // three GUIDs sit in the literals on either side. Keep them paired when a field is added
        // or moved.
        out.JsonString(MediaTypeText(mt)) << ",\"majortype\":\"";
        out.Guid(mt.majortype) << "\",\"subtype\":\"";
        out.Guid(mt.subtype) << "\",\"formattype\":\"";
        out.Guid(mt.formattype) << "\",\"fixedSizeSamples\":" << (mt.bFixedSizeSamples ? "true" : "false")
                                << ",\"temporalCompression\":" << (mt.bTemporalCompression ? "true" : "false")
                                << ",\"sampleSize\":" << uint64_t(mt.lSampleSize) << ",\"formatLength\":"
                                << uint64_t(mt.cbFormat) << ",\"allocator\":{\"buffers\":" << p.cBuffers
                                << ",\"bufferSize\":" << p.cbBuffer << ",\"align\":" << p.cbAlign
                                << ",\"prefix\":" << p.cbPrefix << "}}";
    } else {
        out << r.offset << (r.header ? " type header " : " type ") << std::string_view(MediaTypeText(mt))
            << " major=";
        out.Guid(mt.majortype) << " sub=";
        out.Guid(mt.subtype) << " format=";
        out.Guid(mt.formattype) << " fixed=" << (mt.bFixedSizeSamples ? 1 : 0)
                                << " temporal=" << (mt.bTemporalCompression ? 1 : 0)
                                << " samplesize=" << uint64_t(mt.lSampleSize) << " formatlength=" << uint64_t(mt.cbFormat)
                                << " buffers=" << p.cBuffers << " buffersize=" << p.cbBuffer << " align=" << p.cbAlign
                                << " prefix=" << p.cbPrefix;
    }
    out.EndLine();
}

// The names of a flags word, made once while the word repeats (most files
// carry the same flags on every sample).
template <class Word, std::string (*Names)(Word)>
const std::string& CachedNames(Word flags)
{
    // Each instantiation has its own pair of statics, so the DWORD sample flags and the BYTE body
    // flags don't disturb each other. The names start as Names(0) to match last = 0; otherwise a
    // first word of 0 would count as a repeat and return an empty string. The returned reference
    // changes its text at the next call with a different word.
    static Word last = 0;
    static std::string names = Names(0);
    if (flags != last) {
        last = flags;
        names = Names(flags);
    }
    return names;
}

// JSON gives the type-specific flags as a decimal number, the plain line as hex: a value of 16 is
// 16 in one and 0x10 in the other.
void PropertiesLine(Output& out, const WalkRecord& r, bool json)
{
    const std::string& names = CachedNames<DWORD, serialize::SampleFlagNames>(r.sampleFlags);
    if (json) {
        out << "{\"offset\":" << r.offset << ",\"record\":\"properties\",\"sampleFlags\":";
        out.JsonNames(names) << ",\"typeSpecificFlags\":" << uint64_t(r.typeSpecificFlags) << '}';
    } else {
        // All but the offset, made again only when the flags change.
        static std::string tail;
        static DWORD tailSampleFlags = 0, tailTypeFlags = 0;
        // The empty test forces the first build. Without it a first record with both words 0 would
        // equal the initial values and print nothing after its offset. Both words are compared
        // because the text holds both.
        if (tail.empty() || tailSampleFlags != r.sampleFlags || tailTypeFlags != r.typeSpecificFlags) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(r.typeSpecificFlags));
            tail = " properties sampleflags=" + names + " typeflags=" + hex;
            tailSampleFlags = r.sampleFlags;
            tailTypeFlags = r.typeSpecificFlags;
        }
        out << r.offset << std::string_view(tail);
    }
    out.EndLine();
}

// Prints one sample's index, length, times and flags, but not its data. The length is the one the
// record declares, even where the file holds fewer bytes.
void SampleLine(Output& out, const WalkRecord& r, bool json)
{
    const std::string& flags = CachedNames<BYTE, serialize::BodyFlagNames>(r.flags);
    // A sample that declares 1000 bytes with only 600 of them in the file prints length=1000
    // infile=600. When all the bytes are there the second number is left out, so its presence
    // alone marks a short sample.
    const bool cut = r.available < static_cast<uint64_t>(r.length);
    if (json) {
        out << "{\"offset\":" << r.offset << ",\"record\":\"sample\",\"index\":" << r.index << ",\"length\":"
            << int64_t(r.length);
        if (cut) out << ",\"inFile\":" << r.available;
        if (r.timed) {
            out << ",\"start\":" << int64_t(r.start) << ",\"stop\":" << int64_t(r.stop);
        } else {
            // An untimed sample keeps both keys with null, so a reader of the JSON can tell it
            // from one that starts at 0.
            out << ",\"start\":null,\"stop\":null";
        }
        out << ",\"flags\":";
        out.JsonNames(flags) << '}';
    } else {
        out << r.offset << " sample " << r.index << " length=" << int64_t(r.length);
        if (cut) out << " infile=" << r.available;
        if (r.timed) {
            out << " time=" << int64_t(r.start) << ".." << int64_t(r.stop);
        } else {
            out << " untimed";
        }
        out << " flags=" << std::string_view(flags);
    }
    out.EndLine();
}

void ProblemLine(Output& out, const WalkRecord& r, bool json)
{
    // Any kind other than Corrupt is worded as a cut, so callers must pass only these two kinds.
    // The length printed is the size of the bad stretch in bytes, not a sample length.
    const char* kind = r.kind == RecordKind::Corrupt ? "corrupt" : "cut";
    if (json) {
        out << "{\"offset\":" << r.offset << ",\"record\":\"" << std::string_view(kind) << "\",\"length\":" << r.size
            << ",\"why\":";
        out.JsonString(r.why) << '}';
    } else {
        out << r.offset << ' ' << std::string_view(kind) << " length=" << r.size << ' ' << std::string_view(r.why);
    }
    out.EndLine();
}

void RecordLine(Output& out, const WalkRecord& r, bool json)
{
    // There is no default case, so a compiler that warns about unhandled enum values will point
    // here when a record kind is added.
    switch (r.kind) {
        case RecordKind::Type: TypeLine(out, r, json); return;
        case RecordKind::Properties: PropertiesLine(out, r, json); return;
        case RecordKind::Body: SampleLine(out, r, json); return;
        case RecordKind::Corrupt:
        case RecordKind::Cut: ProblemLine(out, r, json); return;
    }
}

// The load check's refusal, as a line of its own.
void RefusalLine(Output& out, serialize::RecordWalker& walker, bool json)
{
    // The walker hands out no record when Start refuses a file, so one is made up here as a cut
    // and goes through the same printing as a real one.
    WalkRecord r;
    r.kind = RecordKind::Cut;
    r.offset = walker.badOffset();
    // The sizes are unsigned, so a bad offset at or past the end must give 0 instead of wrapping
    // to a huge number. A 10-byte file refused at offset 4 gives 6.
    r.size = walker.FileSize() > r.offset ? walker.FileSize() - r.offset : 0;
    r.why = "not a stream file: " + walker.why();
    ProblemLine(out, r, json);
}

// Counts for --summary.
struct Summary {
    // Indexed by the numeric value of RecordKind. Print reads slot 0 as type, 1 as properties, 2
    // as sample and 3 as corrupt, so reordering the enum would silently mislabel the counts.
    uint64_t records[5] = {};
    uint64_t corruptBytes = 0;
    uint64_t samples = 0, timed = 0, dataBytes = 0;
    REFERENCE_TIME firstStart = 0, lastStop = 0;
    bool anyTime = false;
    std::string header;
    // A type record after the header: its offset, the index of the sample that follows it, and the
    // type as text.
    struct Change {
        uint64_t offset;
        int64_t before;
        std::string type;
    };
    std::vector<Change> changes;
    std::string end = "ends at a record boundary";
    uint64_t endOffset = 0;

    // Takes records in file order. nextSample is the index the next sample will have, counted by
    // the caller, which is how a type change learns the sample it stands before.
    void Add(const WalkRecord& r, int64_t nextSample)
    {
        ++records[static_cast<int>(r.kind)];
        switch (r.kind) {
            case RecordKind::Type:
                if (r.header) header = MediaTypeText(*r.type);
                else changes.push_back({r.offset, nextSample, MediaTypeText(*r.type)});
                break;
            case RecordKind::Properties: break;
            case RecordKind::Body:
                ++samples;
                // Adds the bytes present in the file, not the declared length, so a sample cut
                // short counts only for what is there.
                dataBytes += r.available;
                if (r.timed) {
                    // The first timed sample sets both ends, since the initial zeros would
                    // otherwise win the minimum. After that the range only widens, whatever the
                    // order of the samples: 500..600 followed by 0..100 gives 0 to 600.
                    firstStart = anyTime ? std::min(firstStart, r.start) : r.start;
                    lastStop = anyTime ? std::max(lastStop, r.stop) : r.stop;
                    anyTime = true;
                    ++timed;
                }
                break;
            case RecordKind::Corrupt: corruptBytes += r.size; break;
            case RecordKind::Cut:
                // Replaces the default text about a record boundary, which therefore stands only
                // when no Cut record was added.
                end = "cut: " + r.why;
                endOffset = r.offset;
                break;
        }
    }

    void Print(Output& out, const std::string& path, uint64_t size, bool json) const
    {
        // Times are in 100 ns units, so 10,000,000 make a second: a span of 400000 prints as
        // 0.040000. Only the plain form uses this value; JSON gives the raw units.
        const double seconds = anyTime ? double(lastStop - firstStart) / 1e7 : 0;
        if (json) {
            out << "{\"file\":";
            out.JsonString(path) << ",\"bytes\":" << size << ",\"mediaType\":";
            out.JsonString(header) << ",\"samples\":" << samples << ",\"timedSamples\":" << timed
                                   << ",\"dataBytes\":" << dataBytes << ",\"typeRecords\":" << records[0]
                                   << ",\"propertiesRecords\":" << records[1] << ",\"corruptRuns\":" << records[3]
                                   << ",\"corruptBytes\":" << corruptBytes;
            // With no timed sample the three time keys are left out altogether, as the zeros in
            // the fields would read as real times.
            if (anyTime) {
                out << ",\"firstStart\":" << int64_t(firstStart) << ",\"lastStop\":" << int64_t(lastStop)
                    << ",\"duration\":" << int64_t(lastStop - firstStart);
            }
            out << ",\"typeChanges\":[";
            for (size_t i = 0; i < changes.size(); ++i) {
                out << (i ? "," : "") << "{\"offset\":" << changes[i].offset << ",\"beforeSample\":"
                    << changes[i].before << ",\"mediaType\":";
                out.JsonString(changes[i].type) << '}';
            }
            out << "],\"end\":";
            out.JsonString(end) << '}';
            out.EndLine();
            return;
        }
        out << "file " << std::string_view(path) << ": " << size << " bytes";
        out.EndLine();
        out << "media type " << std::string_view(header);
        out.EndLine();
        out << "samples " << samples << " (" << timed << " timed), " << dataBytes << " bytes of data";
        out.EndLine();
        out << "records " << records[0] << " type, " << records[1] << " properties, " << records[2] << " sample, "
            << records[3] << " corrupt (" << corruptBytes << " bytes)";
        out.EndLine();
        if (anyTime) {
            char text[64];
            std::snprintf(text, sizeof text, "%.6f", seconds);
            out << "duration " << std::string_view(text) << " s (" << int64_t(firstStart) << " to "
                << int64_t(lastStop) << ")";
        } else {
            out << "duration unknown (no timed samples)";
        }
        out.EndLine();
        for (const Change& c : changes) {
            out << "type change at " << c.offset << " before sample " << c.before << ": "
                << std::string_view(c.type);
            out.EndLine();
        }
        out << std::string_view(end);
        // endOffset stays 0 unless a Cut record set it, so a file that ends at a record boundary
        // gets no offset here.
        if (endOffset) out << " (at " << endOffset << ")";
        out.EndLine();
    }
};

struct DumpOptions {
    std::string file;
    std::string samples;
    bool summary = false;
    bool json = false;
};

// Walks the file once, either printing records as they come or only counting them for the summary.
// Corrupt and cut records are part of the report and leave the exit code at 0; a file that Start
// refuses gives kExitBad.
int RunDump(const DumpOptions& o)
{
    std::optional<SampleRange> range = SampleRange{};
    // The assignment inside the test replaces the default range. A text that cannot be parsed
    // leaves the optional empty and returns here, so the loop below may dereference range without
    // checking it.
    if (!o.samples.empty() && !(range = ParseSampleRange(o.samples))) {
        PrintError("--samples takes A-B, A- or A (sample indexes from 0), not \"" + o.samples + "\"");
        return kExitUnreadable;
    }
    StreamFile file;
    if (!file.Open(o.file)) return kExitUnreadable;
    serialize::RecordWalker& walker = file.Walker();
    Output out;
    // Start has to succeed before the first call of Next; it is the check that decides whether
    // this is a stream file at all.
    if (walker.Start() != S_OK) {
        RefusalLine(out, walker, o.json);
        return kExitBad;
    }
    Summary summary;
    int64_t nextSample = 0;
    while (const WalkRecord* next = walker.Next()) {
        const WalkRecord& r = *next;
        if (o.summary) {
            // The summary takes every record and ignores the range, which is still the default
            // because the command line refuses --summary together with --samples.
            summary.Add(r, nextSample);
        } else if (r.header || range->Contains(nextSample)) {
            RecordLine(out, r, o.json);
        } else if (nextSample > range->last) {
            break;
        }
        // Counted after the record has been handled, so that a sample is tested against the range
        // with its own index and not the next one.
        if (r.kind == RecordKind::Body) ++nextSample;
    }
    if (o.summary) summary.Print(out, o.file, walker.FileSize(), o.json);
    return 0;
}

struct VerifyOptions {
    std::string file;
    bool json = false;
};

// Stops at the first corrupt or cut record, so a file gets exactly one result line on standard
// output, good or bad. Samples too large for the buffers are only warned about and don't change
// the exit code.
int RunVerify(const VerifyOptions& o)
{
    StreamFile file;
    if (!file.Open(o.file)) return kExitUnreadable;
    serialize::RecordWalker& walker = file.Walker();
    Output out;
    // Returns the exit code as well as printing, so that each failure below can report and leave
    // in one statement.
    const auto bad = [&](uint64_t offset, const std::string& why) {
        if (o.json) {
            out << "{\"file\":";
            out.JsonString(o.file) << ",\"ok\":false,\"offset\":" << offset << ",\"expected\":";
            out.JsonString(why) << '}';
        } else {
            out << std::string_view(o.file) << ": bad at offset " << offset << ": " << std::string_view(why);
        }
        out.EndLine();
        return kExitBad;
    };
    if (walker.Start() != S_OK) return bad(walker.badOffset(), "not a stream file: " + walker.why());
    uint64_t records = 0, samples = 0;
    LONG buffer = 0;
    while (const WalkRecord* next = walker.Next()) {
        const WalkRecord& r = *next;
        // Counts records of every kind, samples included: a header followed by three samples ends
        // as 4 records, 3 samples.
        ++records;
        if (r.kind == RecordKind::Corrupt || r.kind == RecordKind::Cut) return bad(r.offset, r.why);
        // Only the header sets the limit. A later type change carries allocator properties too,
        // but the comparison below keeps using the header's.
        if (r.header) buffer = r.props.cbBuffer;
        if (r.kind != RecordKind::Body) continue;
        ++samples;
        // Goes to stderr so that standard output keeps its single result line, which matters most
        // with --json.
        if (r.length > buffer) {
            // Well formed, but playback asks for buffers of the header's size
            // and skips a sample that does not fit the one it gets.
            std::fprintf(stderr, "corvane-cli stream: warning: sample %lld at %llu has %ld bytes, more than the "
                         "%ld-byte buffers the file asks for: playback may skip it\n",
                         static_cast<long long>(r.index), static_cast<unsigned long long>(r.offset),
                         static_cast<long>(r.length), static_cast<long>(buffer));
        }
    }
    if (o.json) {
        out << "{\"file\":";
        out.JsonString(o.file) << ",\"ok\":true,\"records\":" << records << ",\"samples\":" << samples << '}';
    } else {
        out << std::string_view(o.file) << ": ok, " << records << " records, " << samples << " samples";
    }
    out.EndLine();
    return 0;
}

} // namespace

void AddDumpCommand(CLI::App& group, CommandContext& context)
{
    // The options outlive this function because the callback holds a copy of the shared pointer,
    // and CLI11 writes the parsed values into these same fields later. The context is held by
    // reference, so it must live until parsing is over.
    auto o = std::make_shared<DumpOptions>();
    CLI::App* dump = group.add_subcommand("dump", "Every record of a stream file with its byte offset");
    dump->footer(
        "Lines: OFFSET type [header] TEXT major= sub= format= fixed= temporal= samplesize= formatlength= "
        "buffers= buffersize= align= prefix=\n"
        "       OFFSET properties sampleflags=NAMES typeflags=HEX\n"
        "       OFFSET sample INDEX length=N [infile=N] time=START..STOP|untimed flags=sync|discontinuity|-\n"
        "       OFFSET corrupt length=N WHY   (bytes playback skips)\n"
        "       OFFSET cut length=N WHY       (playback stops here)\n"
        "Times are in 100 ns units. The stream file keeps no media times, so there are none to show.\n"
        "Exit: 0 when read, 1 when it is not a stream file, 2 when it cannot be opened.");
    dump->add_option("FILE", o->file, "The stream file")->required();
    auto* samples = dump->add_option("--samples", o->samples, "Only the records of samples A to B (from 0): A-B, A-, A");
    // excludes makes CLI11 reject the two options together, so RunDump never has to combine a
    // summary with a sample range.
    dump->add_flag("--summary", o->summary, "Counts, duration and the type changes only")->excludes(samples);
    dump->add_flag("--json", o->json, "JSON Lines instead of plain lines");
    // The exit code is passed back through the context, as a CLI11 callback returns nothing.
    dump->callback([o, &context] { context.exitCode = RunDump(*o); });
}

void AddVerifyCommand(CLI::App& group, CommandContext& context)
{
    auto o = std::make_shared<VerifyOptions>();
    CLI::App* verify = group.add_subcommand(
        "verify", "Check that every byte of a stream file belongs to a well-formed record, as \"Serial from file\" reads it");
    verify->footer("Exit: 0 when it does; 1 with the first bad offset and what was expected there; 2 when the file "
                   "cannot be opened. A sample larger than the buffers the file asks for is a warning on stderr.");
    verify->add_option("FILE", o->file, "The stream file")->required();
    verify->add_flag("--json", o->json, "One JSON line instead of a plain line");
    verify->callback([o, &context] { context.exitCode = RunVerify(*o); });
}

} // namespace cli::stream
