// `corvane-cli log FILE`: the monitor's UTF-16LE log as UTF-8 lines, filtered
// by instance or word, as text or JSON Lines, and followed as it grows; the
// group's shared file loop.
#include "log_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <nlohmann/json.hpp>

#include "log/utf16_line_reader.h"

namespace cli {
namespace {

using corvane_log::EventKind;
using corvane_log::LogEvent;
using corvane_log::Utf16LineReader;

// Prints a log's lines, either once through or as the file grows. The log callback fills these
// options and picks PrintWholeFile, which runs on the shared ForEachLogLine, or Follow, which
// drives a reader of its own because it must go on after the end of the file. Both pass every
// line, in file order, to one LinePrinter, whose tracker carries state from line to line. Lines go
// to standard output and warnings to standard error, so the output can be piped.
struct PrintOptions {
    std::string file;
    bool follow = false;
    std::string monitor;
    std::string grep;
    bool json = false;
};

// An id as the user may type it: any case, with or without "0x".
std::string NormalizeId(std::string id)
{
    // Only the prefix and the case are evened out: "0x00AB" becomes "00ab", and leading zeros
    // stay, so they count in the comparison.
    if (id.starts_with("0x") || id.starts_with("0X")) id.erase(0, 2);
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

// Fields that don't apply are left out rather than written as null: ms without a time column, id
// when the line names none, start and stop for an untimed sample. The text is there for each kind,
// so a line of kind Other still shows what it said.
nlohmann::json LineJson(uint64_t number, const LogEvent& e)
{
    nlohmann::json j;
    j["line"] = number;
    if (e.hasMs) j["ms"] = e.ms;
    j["kind"] = corvane_log::KindName(e.kind);
    if (!e.id.empty()) j["id"] = e.id;
    switch (e.kind) {
    case EventKind::CheckInputType:
    case EventKind::SetTypeInput:
    case EventKind::SetTypeOutput: j["type"] = e.detail; break;
    case EventKind::GetState: j["state"] = e.value; break;
    case EventKind::FilterWaiting:
        j["filter"] = e.detail;
        j["reason"] = e.reason == corvane_log::WaitReason::NotReady ? "not ready" : "can't cue";
        break;
    case EventKind::Sample:
        j["bytes"] = e.length;
        j["discontinuity"] = e.discontinuity;
        j["timed"] = e.timed;
        if (e.timed) {
            j["start"] = e.start;
            j["stop"] = e.stop;
        }
        break;
    case EventKind::Late: j["late_ms"] = e.value; break;
    case EventKind::Run:
    case EventKind::Other: break;
    }
    j["text"] = e.text;
    return j;
}

// Prints the lines the options keep, for one reader's worth of the file.
class LinePrinter {
public:
    // Keeps a reference to the options, which must outlive the printer; the id is normalised once
    // here instead of for each line.
    explicit LinePrinter(const PrintOptions& o) : o_(o), monitor_(NormalizeId(o.monitor)) {}

    void Print(uint64_t number, std::string_view line)
    {
        // Plain lines without --monitor need no parse: they go out as read.
        LogEvent e;
        if (o_.json || !o_.monitor.empty()) e = corvane_log::ParseLogLine(line);
        // The tracker has to see each line in order, because a line without an id belongs to the
        // instance named before it. That is why this test stands before the --grep one: a line
        // that --grep drops may still name the instance for the lines after it.
        if (!o_.monitor.empty() && tracker_.Attribute(e) != monitor_) return;
        if (!o_.grep.empty() && line.find(o_.grep) == std::string_view::npos) return;
        if (o_.json) {
            // The replace handler puts U+FFFD for invalid UTF-8, where the default one would throw
            // and end the output. An indent of -1 keeps the object on one line, as line breaks
            // inside strings are escaped.
            const std::string text = LineJson(number, e).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            std::fwrite(text.data(), 1, text.size(), stdout);
        } else {
            // Written by length, since a string_view has no terminating NUL and the line may hold
            // a NUL itself.
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        std::fputc('\n', stdout);
    }

private:
    const PrintOptions& o_;
    const std::string monitor_;
    corvane_log::InstanceTracker tracker_;
};

void Pause()
{
    // The log has no change notice: --follow looks again twenty times a second.
    timespec wait{0, 50 * 1000 * 1000};
    nanosleep(&wait, nullptr);
}

int OpenForFollow(const std::string& file)
{
    bool told = false;
    for (;;) {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        // Only a missing file is waited for. Any other failure, such as a lack of permission,
        // returns -1 with errno still set for the caller's message.
        if (fd >= 0 || errno != ENOENT) return fd;
        if (!told) LogWarning(file, "not there yet; waiting for it");
        told = true;
        Pause();
    }
}

int PrintWholeFile(const PrintOptions& o)
{
    LinePrinter printer(o);
    return ForEachLogLine(o.file, [&](const LogLineView& v) { printer.Print(v.number, v.line); }) ? 0
                                                                                                 : kLogUnreadable;
}

// Returns only when the file can't be opened or read; otherwise it runs until the process is
// ended.
int Follow(const PrintOptions& o)
{
    const int fd = OpenForFollow(o.file);
    if (fd < 0) {
        LogWarning(o.file, std::string("cannot open: ") + std::strerror(errno));
        return kLogUnreadable;
    }
    LinePrinter printer(o);
    auto warn = [&](const std::string& m) { LogWarning(o.file, m); };
    Utf16LineReader reader(fd, Utf16LineReader::Mode::Follow, warn);
    std::string_view line;
    for (;;) {
        const auto status = reader.Next(&line);
        if (status == Utf16LineReader::Status::Line) {
            printer.Print(reader.LineNumber(), line);
            continue;
        }
        if (status == Utf16LineReader::Status::Error) {
            LogWarning(o.file, std::string("cannot read: ") + std::strerror(errno));
            close(fd);
            return kLogUnreadable;
        }
        // Standard output is fully buffered here, so without this flush new lines would stay
        // unseen until the buffer filled up.
        std::fflush(stdout);
        struct stat st{};
        if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) < reader.BytesRead()) {
            // Not something the monitor does (it only appends); say so and go on
            // from where the file ends now.
            LogWarning(o.file, "the file got shorter; following its new end");
            lseek(fd, 0, SEEK_END);
        }
        Pause();
    }
}

}  // namespace

void LogWarning(const std::string& file, const std::string& message)
{
    std::fprintf(stderr, "corvane-cli log: %s: %s\n", file.c_str(), message.c_str());
}

// The view and the event passed to each live only for that call, so a callback must copy what it
// wants to keep. On a read error the lines before it have already been passed on, so false doesn't
// mean that nothing was delivered.
bool ForEachLogLine(const std::string& file, const std::function<void(const LogLineView&)>& each)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        LogWarning(file, std::string("cannot open: ") + std::strerror(errno));
        return false;
    }
    struct stat st{};
    // Opening a directory for reading succeeds and only the read fails, so it is caught here with
    // a plainer message.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        LogWarning(file, "is a directory");
        close(fd);
        return false;
    }
    Utf16LineReader reader(fd, Utf16LineReader::Mode::WholeFile, [&](const std::string& m) { LogWarning(file, m); });
    std::string_view line;
    Utf16LineReader::Status status;
    while ((status = reader.Next(&line)) == Utf16LineReader::Status::Line) {
        const LogEvent event = corvane_log::ParseLogLine(line);
        each(LogLineView{reader.LineNumber(), line, event});
    }
    // close may overwrite errno, so the reason for a failed read is saved before it.
    const int readErrno = errno;
    close(fd);
    if (status == Utf16LineReader::Status::Error) {
        LogWarning(file, std::string("cannot read: ") + std::strerror(readErrno));
        return false;
    }
    return true;
}

void AddLogCommands(CLI::App& app, CommandContext& context)
{
    // The parser fills the options after this function has returned, so the callback shares
    // ownership of them.
    auto options = std::make_shared<PrintOptions>();
    CLI::App* log = app.add_subcommand("log", "Read the monitor's log (UTF-16LE) as UTF-8 lines; or summarise or compare logs");
    log->footer("Exit codes: 0 read, 2 the file cannot be read (or a usage error).\n"
                "State-query lines (GetState, Filter ... not ready) carry no instance id: --monitor keeps\n"
                "them with the instance whose line came last before them.\n"
                "Ill-formed UTF-16 is shown as U+FFFD, with one warning on standard error giving the byte\n"
                "offset of the first; a file of odd length is read up to its last whole character.");
    // Not marked as required, because `log summary X` would then ask for a FILE of the parent too;
    // the callback checks it instead.
    log->add_option("FILE", options->file, "The log file");
    log->add_flag("-f,--follow", options->follow,
                  "Keep reading as lines are appended (as tail -f); waits for a file that is not there yet");
    log->add_option("--monitor", options->monitor, "Only the lines of this monitor instance (its hexadecimal id)");
    log->add_option("--grep", options->grep, "Only the lines that contain this text");
    log->add_flag("--json", options->json, "One JSON object per line: its number, ms, kind, id and fields");
    AddLogSummaryCommand(*log, context);
    AddLogDiffCommand(*log, context);
    log->callback([log, options, &context] {
        // The parent's callback also runs when summary or diff was given, and then it has nothing
        // to print.
        if (!log->get_subcommands().empty()) return;
        if (options->file.empty()) throw CLI::RequiredError("FILE");
        // Static because stdout goes on using the buffer after this callback returns, up to the
        // flush at exit. setvbuf must come before the first output on the stream.
        static char buffer[1 << 16];
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
        context.exitCode = options->follow ? Follow(*options) : PrintWholeFile(*options);
        std::fflush(stdout);
    });
}

}  // namespace cli
