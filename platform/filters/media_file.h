// MediaFile: one media file opened with libavformat, read through the
// kernel's files (CreateFileW, ReadFile, SetFilePointer), so that a source
// sees device paths, share modes and errors exactly as any other file user.
//
//   std::unique_ptr<MediaFile> file;
//   HRESULT hr = MediaFile::Open(u"\\My Documents\\clip.mp4", file);
//   file->Seek(position);  file->Read(packet);  ...
//
// Open probes the format and the streams and answers a published error for
// a file it cannot use: HRESULT_FROM_WIN32 of the kernel's error when it
// cannot be opened (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ...),
// VFW_E_UNKNOWN_FILE_TYPE when no format recognises it, VFW_E_INVALID_FILE_FORMAT
// when a recognised format cannot be parsed. Times are media times: 100 ns
// from the start of the file's first stream.
//
// Threads: not locked. The source calls it from one thread at a time (the
// caller of Load, then the streaming thread of each run).
#pragma once

#include "ffmpeg.h"

#include <memory>
#include <platform/kernel.h>

namespace stockfilters {

class MediaFile {
public:
    [[nodiscard]] static HRESULT Open(LPCWSTR path, std::unique_ptr<MediaFile>& out);
    // Closes the format context, the I/O context and the file handle.
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    int StreamCount() const { return static_cast<int>(format_->nb_streams); }
    const AVStream& Stream(int index) const { return *format_->streams[index]; }
    // Length of the file in media time; 0 when the file does not say.
    REFERENCE_TIME Duration() const { return duration_; }
    // Media time of a stream time stamp.
    REFERENCE_TIME MediaTime(int stream, int64_t ts) const;

    // The next packet in file order: 0, AVERROR_EOF at the end, or another
    // negative FFmpeg error (a read error: the caller ends the stream there).
    int Read(AVPacket* packet);
    // Positions the file at the last key frame at or before position.
    HRESULT Seek(REFERENCE_TIME position);

private:
    MediaFile() = default;
    HRESULT OpenHandle(LPCWSTR path);
    HRESULT OpenFormat(const char* name);

    static int ReadCallback(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekCallback(void* opaque, int64_t offset, int whence);

    HANDLE file_ = INVALID_HANDLE_VALUE;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    REFERENCE_TIME start_ = 0; // the file's first time stamp, in 100 ns
    REFERENCE_TIME duration_ = 0;
};

} // namespace stockfilters
