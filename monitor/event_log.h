// EventLog: the trace file of one monitor filter. The filter composes the text
// of each event (LogText) and the log turns it into one line of the file:
//
//   <elapsed ms>: <event text>\r\n        UTF-16LE, no byte-order mark
//
// where the elapsed time is the milliseconds since the log (and so its filter)
// was made, as a signed 32-bit number. Lines are appended to whatever the file
// holds; it is never truncated and gets no header. The file is opened for
// writing with FILE_SHARE_READ: anyone may read the log while it grows, and
// nobody else may write it (a second monitor given the same name logs nothing).
//
// Use (any thread):
//
//   log.SetFileName(u"\\Temp\\monitor.log");
//   log.Record([&](LogText& text) { text.Hex(id).Text(u" Run"); });
//
// Record holds the log's lock while the event is composed and its line is
// written, so lines of different threads never interleave. Callers never call
// into another filter from inside the composing function. While no file is
// open the event is not composed at all: the line would be dropped anyway.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include <framework/wide_string.h>
#include <platform/dshow.h>
#include <platform/kernel.h>

namespace monitor {

// Milliseconds of the platform's high-resolution counter, truncated toward
// zero. The origin is the counter's own; only differences mean anything.
int64_t LogClockMs();

// The text of one event: wide characters, numbers in decimal unless asked
// for hexadecimal (lower case, no prefix, no leading zeros).
class LogText {
public:
    LogText& Text(std::u16string_view text)
    {
        text_.append(text);
        return *this;
    }
    LogText& Number(int64_t value);
    LogText& Hex(uint64_t value);

    std::u16string_view View() const { return text_; }
    void Clear() { text_.clear(); }

private:
    std::u16string text_;
};

class EventLog {
public:
    // The start time is read now; no file.
    EventLog();
    // Closes the file; nothing is written at close.
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Stores name (replacing any earlier one) and opens it for appending,
    // creating it when missing. A file that cannot be opened leaves the log
    // without one, silently. False only when the name could not be stored.
    bool SetFileName(const WCHAR* name);
    // IFileSinkFilter::GetCurFile: a task-memory copy of the stored name ("" when
    // none) and, when mt is given, a zeroed record of major type MEDIATYPE_Stream.
    HRESULT GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt);
    // Whether lines go anywhere now; callers may skip gathering an event's facts.
    bool IsOpen() const { return open_.load(std::memory_order_acquire); }

    // Composes one event with compose(LogText&) and appends its line.
    template <class Compose>
    void Record(Compose&& compose)
    {
        if (!open_.load(std::memory_order_acquire)) return;   // no lock taken on the way to nowhere
        std::lock_guard<std::mutex> guard(lock_);
        if (file_ == INVALID_HANDLE_VALUE) return;
        try {
            compose(pending_);
            WriteLogLine();
        } catch (const std::bad_alloc&) {
            // Out of memory while composing: this line is lost, the next is tried.
        }
        pending_.Clear();
    }

private:
    // Called with lock_ held.
    void OpenLogFile(const WCHAR* name, bool create);
    void CloseLogFile();
    void WriteLogLine();

    // lock_ guards every field below. It is the innermost lock of the monitor:
    // under it only the kernel's file calls are made, never a call into a
    // filter, a pin or a sample.
    std::mutex lock_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::atomic<bool> open_{false};   // file_ is open; also read without the lock
    const int64_t start_;
    LogText pending_;   // the event being composed
    LogText line_;      // the line being written
    framework::OwnedWideString name_;
};

}  // namespace monitor
