// `corvane-cli log diff A B`: two logs compared line by line without what
// differs on every run (the millisecond column, the instance ids).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "log/log_compare.h"
#include "log/utf16_line_reader.h"
#include "log_command.h"

namespace cli {
namespace {

using corvane_log::DiffLine;
using corvane_log::EventKind;
using corvane_log::Hunk;
using corvane_log::Utf16LineReader;

// What --ignore takes, and the kinds each word leaves out.
const std::map<std::string, std::vector<EventKind>> kIgnorable = {
    {"type", {EventKind::CheckInputType, EventKind::SetTypeInput, EventKind::SetTypeOutput}},
    {"run", {EventKind::Run}},
    {"state", {EventKind::GetState, EventKind::FilterWaiting}},
    {"sample", {EventKind::Sample}},
    {"late", {EventKind::Late}},
    {"other", {EventKind::Other}},
};

// The values of `log diff`. shown limits only how many differences are printed, not how many are
// counted, so `--show 0` still gives the counts and the right exit code.
struct DiffOptions {
    std::string a, b;
    std::vector<std::string> ignore;
    size_t shown = 10;
    bool json = false;
};

// One file's side of the comparison: its reader, normalizer and the kinds left out.
class DiffInput {
public:
    // Holds a reference to the caller's set, which must outlive this object. An object must not be
    // copied either: both copies would close the same descriptor, and the copied reader would
    // still warn through the first object.
    DiffInput(std::string file, const std::set<EventKind>& ignored) : file_(std::move(file)), ignored_(ignored) {}
    ~DiffInput()
    {
        if (fd_ >= 0) close(fd_);
    }

    bool Open()
    {
        fd_ = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            LogWarning(file_, std::string("cannot open: ") + std::strerror(errno));
            return false;
        }
        // The reader has const members and needs an open descriptor, so it is built in place here
        // rather than assigned. Next dereferences it unchecked and may be called only after Open
        // returned true.
        reader_.emplace(fd_, Utf16LineReader::Mode::WholeFile, [this](const std::string& m) { LogWarning(file_, m); });
        return true;
    }
    // Fills *out with the next line whose kind isn't ignored. A read error returns false just as
    // the end of the file does, so the caller must ask Failed afterwards to tell a short file from
    // a broken one.
    bool Next(DiffLine* out)
    {
        std::string_view line;
        for (;;) {
            const auto status = reader_->Next(&line);
            if (status == Utf16LineReader::Status::Error) {
                LogWarning(file_, std::string("cannot read: ") + std::strerror(errno));
                failed_ = true;
            }
            if (status != Utf16LineReader::Status::Line) return false;
            const corvane_log::LogEvent e = corvane_log::ParseLogLine(line);
            // Ignored lines never reach the normalizer, so they have no part in how it rewrites
            // the ids of the lines that are kept.
            if (ignored_.count(e.kind)) continue;
            out->number = reader_->LineNumber();
            out->kind = e.kind;
            out->text = normalizer_.Normalize(e);
            return true;
        }
    }
    bool Failed() const { return failed_; }

private:
    const std::string file_;
    const std::set<EventKind>& ignored_;
    int fd_ = -1;
    std::optional<Utf16LineReader> reader_;
    corvane_log::LogNormalizer normalizer_;
    bool failed_ = false;
};

constexpr size_t kLinesShownPerSide = 5;

// Prints at most kLinesShownPerSide lines and then how many are left: of 8 lines it shows 5 and
// "... 3 more". The text is the normalised one, not the line as it stands in the file. An empty
// side prints nothing.
void PrintSide(char mark, const std::vector<DiffLine>& lines)
{
    for (size_t i = 0; i < lines.size() && i < kLinesShownPerSide; ++i)
        std::printf("%c %" PRIu64 ": %s\n", mark, lines[i].number, lines[i].text.c_str());
    if (lines.size() > kLinesShownPerSide) std::printf("%c ... %zu more\n", mark, lines.size() - kLinesShownPerSide);
}

// A hunk with lines on both sides is "changed"; an empty side means the lines exist only in the
// other log. JSON lists all the lines of a hunk, while the text form shortens each side through
// PrintSide.
void PrintHunk(const Hunk& h, bool json)
{
    const char* what = h.a.empty() ? "only in B" : h.b.empty() ? "only in A" : "changed";
    if (json) {
        auto texts = [](const std::vector<DiffLine>& lines) {
            // Starts as an array so that an empty side comes out as [] and not as null.
            nlohmann::json list = nlohmann::json::array();
            for (const DiffLine& l : lines) list.push_back({{"line", l.number}, {"text", l.text}});
            return list;
        };
        nlohmann::json j{{"difference", what}, {"line_a", h.lineA}, {"line_b", h.lineB}, {"a", texts(h.a)}, {"b", texts(h.b)}};
        std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        return;
    }
    std::printf("@ A line %" PRIu64 ", B line %" PRIu64 ": %s\n", h.lineA, h.lineB, what);
    PrintSide('-', h.a);
    PrintSide('+', h.b);
}

void PrintCounts(const corvane_log::DiffCounts& c, bool json)
{
    if (json) {
        // An explicit object, so that equal logs give {} and not null.
        nlohmann::json kinds = nlohmann::json::object();
        // byKind is indexed by the number of the EventKind, so the cast back to a name relies on
        // index and enum value staying the same.
        for (size_t k = 0; k < c.byKind.size(); ++k)
            if (c.byKind[k]) kinds[corvane_log::KindName(static_cast<EventKind>(k))] = c.byKind[k];
        nlohmann::json j{{"same", c.hunks == 0}, {"lines_a", c.linesA}, {"lines_b", c.linesB}, {"differences", c.hunks},
                         {"lines_only_a", c.onlyA}, {"lines_only_b", c.onlyB}, {"by_kind", kinds}};
        std::printf("%s\n", j.dump().c_str());
        return;
    }
    if (c.hunks == 0) {
        // Without differences both logs have the same number of compared lines, so the count of A
        // stands for both.
        std::printf("same: %" PRIu64 " lines each\n", c.linesA);
        return;
    }
    std::printf("%" PRIu64 " differences: %" PRIu64 " of %" PRIu64 " lines of A, %" PRIu64 " of %" PRIu64
                " lines of B;",
                c.hunks, c.onlyA, c.linesA, c.onlyB, c.linesB);
    for (size_t k = 0; k < c.byKind.size(); ++k)
        if (c.byKind[k]) std::printf(" %s %" PRIu64, corvane_log::KindName(static_cast<EventKind>(k)), c.byKind[k]);
    std::printf("\n");
}

int Diff(const DiffOptions& o)
{
    std::set<EventKind> ignored;
    // The words were checked against the keys of kIgnorable while parsing; at would throw for any
    // other.
    for (const std::string& word : o.ignore)
        for (EventKind k : kIgnorable.at(word)) ignored.insert(k);
    DiffInput a(o.a, ignored), b(o.b, ignored);
    // Stops at the first file that can't be opened, so when both are missing only A is reported.
    if (!a.Open() || !b.Open()) return kLogUnreadable;
    size_t shown = 0;
    const auto counts = corvane_log::CompareLogs([&](DiffLine* l) { return a.Next(l); },
                                                 [&](DiffLine* l) { return b.Next(l); },
                                                 [&](const Hunk& h) {
                                                     // shown counts each hunk, printed or not. With 12
                                                     // hunks and a limit of 10, ten are printed, shown
                                                     // ends at 12 and the closing line says "... 2 more
                                                     // differences".
                                                     if (shown++ < o.shown) PrintHunk(h, o.json);
                                                 });
    // Checked before the counts are printed, because a log that broke off would look like one that
    // is merely shorter. Differences found up to then may already be on standard output; the exit
    // code marks them as incomplete.
    if (a.Failed() || b.Failed()) return kLogUnreadable;
    if (shown > o.shown && !o.json) std::printf("... %zu more differences\n", shown - o.shown);
    PrintCounts(counts, o.json);
    return counts.hunks == 0 ? 0 : 1;
}

}  // namespace

void AddLogDiffCommand(CLI::App& log, CommandContext& context)
{
    auto o = std::make_shared<DiffOptions>();
    CLI::App* cmd = log.add_subcommand("diff", "Compare two logs without the millisecond column and the instance ids");
    cmd->footer("Instance ids become #1, #2, ... in the order each file first names them. Where the logs part,\n"
                "the nearest line they have in common again (within 64 lines) ends the difference.\n"
                "Exit codes: 0 the same, 1 they differ, 2 a file cannot be read.");
    cmd->add_option("A", o->a, "The first log (a known-good run, say)")->required();
    cmd->add_option("B", o->b, "The second log")->required();
    std::vector<std::string> words;
    // Taken from the map itself, so a new word there is accepted by --ignore without a change
    // here.
    for (const auto& [word, kinds] : kIgnorable) words.push_back(word);
    // An option bound to a vector would otherwise take all the values after it, and `--ignore type
    // A B` would swallow both file names. Now each --ignore takes one argument, which the comma
    // may split: "type,run" gives two words.
    cmd->add_option("--ignore", o->ignore, "Leave lines of a kind out (repeatable, or several with commas)")
        ->check(CLI::IsMember(words))
        ->delimiter(',')
        ->allow_extra_args(false);
    cmd->add_option("--show", o->shown, "How many differences to show (the count covers all)")->capture_default_str();
    cmd->add_flag("--json", o->json, "JSON Lines: one object per difference shown, then the counts");
    cmd->callback([o, &context] {
        context.exitCode = Diff(*o);
        std::fflush(stdout);
    });
}

}  // namespace cli
