// `stream diff A B`: two stream files compared record by record: media types
// and allocator properties of type records; per sample its length, times,
// flags (the body's and its properties record's) and a hash of its data.
#include <array>
#include <memory>
#include <vector>

#include "stream/common.h"
#include "stream/output.h"
#include "stream/subcommands.h"

namespace cli::stream {
namespace {

using serialize::RecordKind;
using serialize::WalkRecord;

// One unit of comparison: a type record, a sample (with its properties
// record), a corrupt run or a cut.
struct Item {
    // The default kind also serves the placeholder that Extra builds, which must not pass for a
    // sample.
    RecordKind kind = RecordKind::Cut;
    uint64_t offset = 0;
    std::string text;          // type: the media type text; corrupt, cut: why
    GUID major{}, sub{}, format{};
    uint64_t formatHash = 0;
    ALLOCATOR_PROPERTIES props{};
    // Stays -1 for anything but a sample; Report takes a negative index to mean there is no sample
    // number to print.
    int64_t index = -1;
    LONG length = 0;
    bool timed = false;
    REFERENCE_TIME start = 0, stop = 0;
    BYTE flags = 0;
    bool hasProperties = false;
    DWORD sampleFlags = 0, typeFlags = 0;
    uint64_t hash = 0;
    uint64_t size = 0;
};

constexpr uint64_t kHashStart = 0xcbf29ce484222325ull;

// The result depends only on the bytes and their order, so passing the last result back in as h
// hashes a long sample block by block to the same value as in one go. With n zero, p is not read
// and h comes back unchanged.
uint64_t Hash(uint64_t h, const BYTE* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// Reads the next item; false at the end of the file.
bool NextItem(serialize::RecordWalker& walker, Item& item, std::vector<BYTE>& buffer)
{
    // A properties record is no item of its own: its flags wait in these locals until the sample
    // after it is read. They start afresh on each call, so flags cannot leak from one item to the
    // next.
    bool properties = false;
    DWORD sampleFlags = 0, typeFlags = 0;
    while (const WalkRecord* next = walker.Next()) {
        const WalkRecord& r = *next;
        if (r.kind == RecordKind::Properties) {
            properties = true;
            sampleFlags = r.sampleFlags;
            typeFlags = r.typeSpecificFlags;
            continue;
        }
        // The caller reuses one Item for the whole file, so it is cleared here, or a type record
        // would keep the previous sample's times and hash. When the file has ended, item is left
        // as it was.
        item = Item{};
        item.kind = r.kind;
        item.offset = r.offset;
        item.size = r.size;
        switch (r.kind) {
            case RecordKind::Type:
                item.text = MediaTypeText(*r.type);
                item.major = r.type->majortype;
                item.sub = r.type->subtype;
                item.format = r.type->formattype;
                // The format block is kept only as a hash, so two blocks of any size compare as
                // one number and nothing has to be copied.
                item.formatHash = Hash(kHashStart, r.type->pbFormat, r.type->cbFormat);
                item.props = r.props;
                break;
            case RecordKind::Body: {
                item.index = r.index;
                item.length = r.length;
                item.timed = r.timed;
                item.start = r.start;
                item.stop = r.stop;
                item.flags = r.flags;
                item.hasProperties = properties;
                item.sampleFlags = sampleFlags;
                item.typeFlags = typeFlags;
                item.hash = kHashStart;
                // Reads until ReadData gives 0. The buffer must not be empty, as its size is the
                // most that one call can take.
                for (size_t got; (got = walker.ReadData(buffer.data(), buffer.size())) > 0;) {
                    item.hash = Hash(item.hash, buffer.data(), got);
                }
                break;
            }
            case RecordKind::Properties: break;
            case RecordKind::Corrupt:
            case RecordKind::Cut: item.text = r.why; break;
        }
        return true;
    }
    return false;
}

// The values index both counts_ and kKindNames, so a new kind goes before kKinds and its name at
// the same place in the list.
enum Kind { kType, kAllocator, kLength, kTimes, kFlags, kData, kRecord, kExtra, kKinds };
constexpr const char* kKindNames[kKinds] = {"type", "allocator", "length", "times", "flags", "data", "record", "extra"};

std::string Describe(const Item& i)
{
    switch (i.kind) {
        case RecordKind::Type: return "type " + i.text;
        case RecordKind::Body: return "sample " + std::to_string(i.index);
        case RecordKind::Properties: return "properties";
        case RecordKind::Corrupt: return "corrupt " + std::to_string(i.size) + " bytes";
        case RecordKind::Cut: return "cut: " + i.text;
    }
    return {};
}

std::string Times(const Item& i)
{
    // Start and stop are left out for an untimed sample, as TimesMatch does not look at them
    // either.
    return i.timed ? std::to_string(i.start) + ".." + std::to_string(i.stop) : "untimed";
}

// Compare uses this text for the test as well as for the report. A sample with a properties record
// therefore differs from one without, even when all the flags in that record are zero.
std::string Flags(const Item& i)
{
    std::string text = serialize::BodyFlagNames(i.flags);
    if (i.hasProperties) text += " sampleflags=" + serialize::SampleFlagNames(i.sampleFlags) + " typeflags=" + std::to_string(i.typeFlags);
    return text;
}

// All four fields are in the text, with words between them, so equal texts mean equal properties.
// Two buffers of 4096 bytes read "2x4096 align 1 prefix 0" when the alignment is 1.
std::string Props(const ALLOCATOR_PROPERTIES& p)
{
    return std::to_string(p.cBuffers) + "x" + std::to_string(p.cbBuffer) + " align " + std::to_string(p.cbAlign) +
           " prefix " + std::to_string(p.cbPrefix);
}

struct DiffOptions {
    std::string a, b;
    // In 100 ns units; 0 asks for exactly equal times.
    int64_t timesWithin = 0;
    std::vector<std::string> ignore;
    int max = 10;
    bool json = false;
};

class Comparison {
public:
    Comparison(const DiffOptions& o, Output& out) : o_(o), out_(out)
    {
        // The names are turned into flags once, so that no strings are compared per sample. Naming
        // a field twice does no harm.
        for (const std::string& field : o.ignore) {
            ignoreData_ |= field == "data";
            ignoreTimes_ |= field == "times";
            ignoreFlags_ |= field == "flags";
        }
    }

    void Compare(const Item& a, const Item& b, uint64_t n)
    {
        // Items of different kinds share no fields worth comparing, so this gives one record
        // difference and nothing else. The two files are not lined up again afterwards: an item
        // that only one file has shifts every later comparison by one.
        if (a.kind != b.kind) return Report(kRecord, n, a, b, Describe(a), Describe(b));
        switch (a.kind) {
            case RecordKind::Type:
                // The text is there for people and need not show every detail, so the GUIDs and
                // the format hash are compared as well.
                if (a.text != b.text || !IsEqualGUID(a.major, b.major) || !IsEqualGUID(a.sub, b.sub) ||
                    !IsEqualGUID(a.format, b.format) || a.formatHash != b.formatHash) {
                    Report(kType, n, a, b, a.text, b.text);
                }
                if (Props(a.props) != Props(b.props)) Report(kAllocator, n, a, b, Props(a.props), Props(b.props));
                return;
            case RecordKind::Body:
                // Each field is tested by itself, so one sample can give several differences. The
                // length is compared even when data is ignored.
                if (a.length != b.length) Report(kLength, n, a, b, std::to_string(a.length), std::to_string(b.length));
                if (!ignoreTimes_ && !TimesMatch(a, b)) Report(kTimes, n, a, b, Times(a), Times(b));
                if (!ignoreFlags_ && Flags(a) != Flags(b)) Report(kFlags, n, a, b, Flags(a), Flags(b));
                if (!ignoreData_ && a.hash != b.hash) Report(kData, n, a, b, HashText(a.hash), HashText(b.hash));
                return;
            case RecordKind::Properties: return;
            case RecordKind::Corrupt:
            case RecordKind::Cut:
                if (a.size != b.size || a.text != b.text) Report(kRecord, n, a, b, Describe(a), Describe(b));
                return;
        }
    }

    // One file has records the other has not.
    void Extra(const Item& item, bool inA, uint64_t n)
    {
        // Stands for the side that has ended. Its offset, UINT64_MAX, is what Offset prints as
        // null or "-".
        Item none;
        none.offset = UINT64_MAX;
        if (inA) Report(kExtra, n, item, none, Describe(item), "(end of file)");
        else Report(kExtra, n, none, item, "(end of file)", Describe(item));
    }

    // Goes by the counts, not by the lines printed, so differences held back by --max still count.
    // Ignored fields never reach Report and leave the files the same.
    bool Same() const
    {
        for (uint64_t c : counts_)
            if (c) return false;
        return true;
    }

    void PrintCounts(uint64_t records, uint64_t samples, uint64_t types)
    {
        if (o_.json) {
            out_ << "{\"same\":" << (Same() ? "true" : "false") << ",\"records\":" << records
                 << ",\"samples\":" << samples << ",\"typeRecords\":" << types << ",\"counts\":{";
            for (int k = 0; k < kKinds; ++k) out_ << (k ? "," : "") << '"' << std::string_view(kKindNames[k]) << "\":" << counts_[k];
            out_ << "}}";
        } else if (Same()) {
            out_ << "same: " << samples << (samples == 1 ? " sample and " : " samples and ") << types
                 << (types == 1 ? " type record" : " type records");
        } else {
            out_ << "differences:";
            for (int k = 0; k < kKinds; ++k) out_ << ' ' << std::string_view(kKindNames[k]) << ' ' << counts_[k];
        }
        out_.EndLine();
    }

private:
    static std::string HashText(uint64_t h)
    {
        char text[24];
        // Leading zeros are kept, so every hash is 16 digits wide.
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
        return text;
    }

    bool TimesMatch(const Item& a, const Item& b) const
    {
        // A timed sample never matches an untimed one, whatever the tolerance.
        if (a.timed != b.timed) return false;
        const auto near = [this](REFERENCE_TIME x, REFERENCE_TIME y) {
            // The smaller time is taken from the larger, so the order of the files does not
            // matter. With a tolerance of 5, 100 and 104 match but 100 and 106 do not.
            return (x > y ? x - y : y - x) <= o_.timesWithin;
        };
        return !a.timed || (near(a.start, b.start) && near(a.stop, b.stop));
    }

    void Offset(const Item& i)
    {
        if (i.offset == UINT64_MAX) out_ << (o_.json ? "null" : "-");
        else out_ << i.offset;
    }

    void Report(Kind kind, uint64_t n, const Item& a, const Item& b, const std::string& va, const std::string& vb)
    {
        // Counts every difference, printed or not. The first of a kind is always printed, so a
        // rare kind is not hidden by a common one; later ones are printed only while shown_, which
        // includes those firsts, is below max.
        if (counts_[kind]++ == 0 || shown_ < o_.max) ++shown_;
        else return;
        // Takes A's sample number where A has a sample, otherwise B's. The two can differ once the
        // files have gone out of step.
        const int64_t index = a.kind == RecordKind::Body ? a.index : b.kind == RecordKind::Body ? b.index : -1;
        if (o_.json) {
            out_ << "{\"difference\":\"" << std::string_view(kKindNames[kind]) << "\",\"record\":" << n
                 << ",\"sample\":";
            if (index >= 0) out_ << index;
            else out_ << "null";
            out_ << ",\"aOffset\":";
            Offset(a);
            out_ << ",\"bOffset\":";
            Offset(b);
            out_ << ",\"a\":";
            out_.JsonString(va) << ",\"b\":";
            out_.JsonString(vb) << '}';
        } else {
            out_ << "record " << n;
            if (index >= 0) out_ << " (sample " << index << ')';
            out_ << ": " << std::string_view(kKindNames[kind]) << ": A at ";
            Offset(a);
            out_ << ' ' << std::string_view(va) << ", B at ";
            Offset(b);
            out_ << ' ' << std::string_view(vb);
        }
        out_.EndLine();
    }

    // Held by reference: the options and the output must outlive the comparison.
    const DiffOptions& o_;
    Output& out_;
    bool ignoreData_ = false, ignoreTimes_ = false, ignoreFlags_ = false;
    std::array<uint64_t, kKinds> counts_{};
    int shown_ = 0;
};

int RunDiff(const DiffOptions& o)
{
    StreamFile a, b;
    if (!a.Open(o.a) || !b.Open(o.b)) return kExitUnreadable;
    // Both walkers are started before anything is compared, so a file that is no stream file ends
    // the command with no output but the error.
    for (StreamFile* f : {&a, &b}) {
        if (f->Walker().Start() != S_OK) {
            PrintError(f->Path() + " is not a stream file: at " + std::to_string(f->Walker().badOffset()) + ": " +
                       f->Walker().why());
            return kExitUnreadable;
        }
    }
    Output out;
    Comparison comparison(o, out);
    std::vector<BYTE> buffer(64 * 1024);
    Item ia, ib;
    uint64_t n = 0, samples = 0, types = 0;
    // n numbers the items from 0; a properties record has no number of its own. At the end n is
    // the item count of the longer file.
    for (;; ++n) {
        // Both files are read on every turn, even after one has ended, so a finished walker has to
        // go on returning null.
        const bool hasA = NextItem(a.Walker(), ia, buffer);
        const bool hasB = NextItem(b.Walker(), ib, buffer);
        if (!hasA && !hasB) break;
        if (hasA && hasB) comparison.Compare(ia, ib, n);
        else comparison.Extra(hasA ? ia : ib, hasA, n);
        // Adds one per position, not per file: a sample in both files counts once. hasA and hasB
        // are needed because the item of a file that has ended still holds its last record.
        samples += (hasA && ia.kind == RecordKind::Body) || (hasB && ib.kind == RecordKind::Body);
        types += (hasA && ia.kind == RecordKind::Type) || (hasB && ib.kind == RecordKind::Type);
    }
    comparison.PrintCounts(n, samples, types);
    return comparison.Same() ? 0 : kExitBad;
}

} // namespace

void AddDiffCommand(CLI::App& group, CommandContext& context)
{
    // Shared with the callback, which runs only after this function has returned; the option
    // bindings also write into it during parsing. context is captured by reference and must live
    // as long.
    auto o = std::make_shared<DiffOptions>();
    CLI::App* diff = group.add_subcommand("diff", "Compare two stream files record by record");
    diff->footer("Compares type records (media type with its format block, allocator properties) and samples (length, "
                 "times, the body's flags and its properties record's flags, a hash of the data) in file order; "
                 "prints the first differences with both offsets and a count of each kind.\n"
                 "Exit: 0 when the same, 1 when they differ, 2 when a file cannot be read as a stream file.");
    diff->add_option("A", o->a, "The first stream file")->required();
    diff->add_option("B", o->b, "The second stream file")->required();
    diff->add_option("--times-within", o->timesWithin, "Times that differ by at most N (100 ns units) are the same")
        ->check(CLI::NonNegativeNumber);
    diff->add_option("--ignore", o->ignore, "Leave a field out: data, times or flags (may be repeated)")
        ->check(CLI::IsMember({"data", "times", "flags"}));
    diff->add_option("--max", o->max, "Show at most N differences beyond the first of each kind (default 10)")
        ->check(CLI::NonNegativeNumber);
    diff->add_flag("--json", o->json, "JSON Lines instead of plain lines");
    diff->callback([o, &context] { context.exitCode = RunDiff(*o); });
}

} // namespace cli::stream
