// EventLog: opening, closing and line writing of the monitor's trace file.
#include "event_log.h"

#include <bit>
#include <charconv>

#include <platform/com.h>

namespace monitor {

static_assert(std::endian::native == std::endian::little, "the log is written as the host's UTF-16 units");

int64_t LogClockMs()
{
    LARGE_INTEGER counter{}, frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    const int64_t f = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    // counter * 1000 / f without forming the product: a nanosecond counter
    // would overflow it after some 106 days of uptime.
    return counter.QuadPart / f * 1000 + counter.QuadPart % f * 1000 / f;
}

LogText& LogText::Number(int64_t value)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text_.append(digits, end);
    return *this;
}

LogText& LogText::Hex(uint64_t value)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    text_.append(digits, end);
    return *this;
}

EventLog::EventLog() : start_(LogClockMs()) {}

EventLog::~EventLog() { CloseLogFile(); }

bool EventLog::SetFileName(const WCHAR* name)
{
    std::lock_guard<std::mutex> guard(lock_);
    const bool stored = name_.Assign(name);
    OpenLogFile(name, true);
    return stored;
}

HRESULT EventLog::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt)
{
    if (!name) return E_POINTER;
    HRESULT hr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        hr = framework::DuplicateTaskString(name_.get(), name);
    }
    if (FAILED(hr)) return hr;
    if (mt) {
        *mt = AM_MEDIA_TYPE{};
        mt->majortype = MEDIATYPE_Stream;
    }
    return S_OK;
}

void EventLog::OpenLogFile(const WCHAR* name, bool create)
{
    CloseLogFile();
    HANDLE file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE || !file) return;
    SetFilePointer(file, 0, nullptr, FILE_END);
    file_ = file;
    open_.store(true, std::memory_order_release);
}

void EventLog::CloseLogFile()
{
    open_.store(false, std::memory_order_release);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

void EventLog::WriteLogLine()
{
    // Modulo 2^32 on both sides, so the column wraps instead of overflowing.
    const auto elapsed = static_cast<int32_t>(static_cast<uint32_t>(LogClockMs()) - static_cast<uint32_t>(start_));
    line_.Clear();
    line_.Number(elapsed).Text(u": ").Text(pending_.View()).Text(u"\r\n");
    // One write for the line and its end, so a reader never sees half a line.
    // The result is not looked at: a failed or short write loses (part of)
    // this line and the next one is tried as usual.
    const std::u16string_view text = line_.View();
    WriteFile(file_, text.data(), static_cast<DWORD>(text.size() * sizeof(char16_t)), nullptr, nullptr);
}

}  // namespace monitor
