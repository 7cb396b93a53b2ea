/*
 * Opens a file through a kernel handle and feeds it to libavformat through an I/O context with two
 * callbacks. Open runs OpenHandle, which makes the handle and the context, then OpenFormat, which
 * probes the format, scans the streams and fixes start_ and duration_. Read and Seek then work on
 * format_, which fetches its bytes through ReadCallback and SeekCallback. Both callbacks share the
 * one file position of file_.
 */
#include "media_file.h"

#include <algorithm>
#include <string>

namespace stockfilters {
namespace {

constexpr int kIoBufferSize = 64 * 1024;

std::string Utf8(LPCWSTR text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // 0 is a failed conversion and 1 a lone terminator; "clip" gives 5, trimmed to 4 characters
    // below.
    if (size <= 1) return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

} // namespace

HRESULT MediaFile::Open(LPCWSTR path, std::unique_ptr<MediaFile>& out)
{
    if (!path) return E_POINTER;
    QuietFfmpegLog();
    // Until the move below, a failure destroys file, whose destructor copes with a half-finished
    // open, and out stays untouched.
    std::unique_ptr<MediaFile> file(new (std::nothrow) MediaFile);
    if (!file) return E_OUTOFMEMORY;
    HRESULT hr = file->OpenHandle(path);
    if (SUCCEEDED(hr)) hr = file->OpenFormat(Utf8(path).c_str());
    if (FAILED(hr)) return hr;
    out = std::move(file);
    return S_OK;
}

MediaFile::~MediaFile()
{
    avformat_close_input(&format_); // leaves our own I/O context alone
    // Frees io_->buffer rather than the block first allocated, because libavformat may have
    // replaced it; freeing the context does not free the buffer.
    if (io_) av_freep(&io_->buffer);
    avio_context_free(&io_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

HRESULT MediaFile::OpenHandle(LPCWSTR path)
{
    file_ = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) return E_OUTOFMEMORY;
    // The callbacks get this as their opaque pointer, so the object must stay at one address while
    // io_ exists.
    io_ = avio_alloc_context(buffer, kIoBufferSize, 0, this, &ReadCallback, nullptr, &SeekCallback);
    if (!io_) {
        av_free(buffer);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT MediaFile::OpenFormat(const char* name)
{
    format_ = avformat_alloc_context();
    if (!format_) return E_OUTOFMEMORY;
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The name only hints at the format by its extension; the bytes come from io_.
    const AVInputFormat* input = nullptr;
    int score = av_probe_input_buffer2(io_, &input, name, nullptr, 0, 0);
    if (score == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
    if (score < 0 || !input) return VFW_E_UNKNOWN_FILE_TYPE;
    int error = avformat_open_input(&format_, name, input, nullptr); // frees format_ on failure
    if (error == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
    // A format that claimed the file by its contents but cannot read it: a
    // damaged file of that format. One that claimed it by the name alone
    // found nothing it knows inside.
    if (error < 0) return score > AVPROBE_SCORE_RETRY ? VFW_E_INVALID_FILE_FORMAT : VFW_E_UNKNOWN_FILE_TYPE;
    if (avformat_find_stream_info(format_, nullptr) < 0) return VFW_E_INVALID_FILE_FORMAT;

    if (format_->start_time != AV_NOPTS_VALUE) start_ = ToReferenceTime(format_->start_time, AV_TIME_BASE_Q);
    if (format_->duration > 0) {
        duration_ = ToReferenceTime(format_->duration, AV_TIME_BASE_Q);
    } else {
        // Without an overall duration the longest stream counts: 180000 ticks of 1/90000 s give
        // 20,000,000.
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const AVStream* s = format_->streams[i];
            if (s->duration > 0) duration_ = std::max(duration_, ToReferenceTime(s->duration, s->time_base));
        }
    }
    return S_OK;
}

REFERENCE_TIME MediaFile::MediaTime(int stream, int64_t ts) const
{
    // A stamp of 180000 at 1/90000 s is 20,000,000; with start_ at 5,000,000 the media time is
    // 15,000,000.
    return ToReferenceTime(ts, format_->streams[stream]->time_base) - start_;
}

int MediaFile::Read(AVPacket* packet)
{
    return av_read_frame(format_, packet);
}

HRESULT MediaFile::Seek(REFERENCE_TIME position)
{
    // Stream -1 makes the target count in microseconds; passing it as the upper limit too keeps
    // the seek from landing later.
    int64_t target = FromReferenceTime(position + start_, AV_TIME_BASE_Q);
    if (avformat_seek_file(format_, -1, INT64_MIN, target, target, 0) >= 0) return S_OK;
    if (av_seek_frame(format_, -1, target, AVSEEK_FLAG_BACKWARD) >= 0) return S_OK;
    // Formats without an index still start over from their first byte.
    if (position <= 0 && av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BYTE) >= 0) return S_OK;
    return E_FAIL;
}

int MediaFile::ReadCallback(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<MediaFile*>(opaque);
    DWORD read = 0;
    if (!ReadFile(self->file_, buffer, static_cast<DWORD>(size), &read, nullptr)) return AVERROR(EIO);
    // FFmpeg expects AVERROR_EOF, not 0, at the end of the file.
    return read == 0 ? AVERROR_EOF : static_cast<int>(read);
}

int64_t MediaFile::SeekCallback(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<MediaFile*>(opaque);
    if (whence == AVSEEK_SIZE) {
        DWORD high = 0;
        DWORD low = GetFileSize(self->file_, &high);
        // The low half of a valid size can equal INVALID_FILE_SIZE, so the last error decides.
        if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return AVERROR(EIO);
        return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    }
    DWORD method = FILE_BEGIN;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        method = FILE_BEGIN;
        break;
    case SEEK_CUR:
        method = FILE_CURRENT;
        break;
    case SEEK_END:
        method = FILE_END;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // The 64-bit offset travels in two halves: 0x100000010 becomes high 1 and low 0x10. On return
    // high holds the upper half of the new position.
    LONG high = static_cast<LONG>(offset >> 32);
    DWORD low = SetFilePointer(self->file_, static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return AVERROR(EIO);
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low);
}

} // namespace stockfilters
