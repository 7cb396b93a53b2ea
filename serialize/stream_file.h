// The stream file: one media stream stored as a flat run of tagged records.
// "Serial to File" writes it (WriteTypeRecord, WriteSampleGroup) and "Serial
// from file" checks and plays it back (StreamReader). The format is the
// contract between the two, and between two graphs or two runs.
//
// Conventions. Integers are little-endian of the width given; GUIDs are 16
// bytes in their binary layout (Data1 32-bit, Data2 and Data3 16-bit, each
// little-endian, then the 8 bytes of Data4); times are signed 64-bit counts
// of 100 ns. Records follow each other with no padding and no length prefix:
// each starts with a one-byte tag and its length follows from the tag and the
// length fields inside. No magic, version, index or trailer: the only
// signature is the first byte, 0xF0. A byte 0xF0..0xF3 (upper six bits
// 111100) counts as a tag.
//
//   0xF0  type record        a media type and the allocator properties
//   0xF1  timed body         a sample with start and stop time
//   0xF2  untimed body       a sample without times
//   0xF3  properties record  IMediaSample2 flags of the next body
//
// Type record, 75 + cbFormat bytes:
//
//   offset        size      field
//   0             1         tag 0xF0
//   1             16        majortype
//   17            16        subtype
//   33            16        formattype
//   49            1         bFixedSizeSamples (1 or 0)
//   50            1         bTemporalCompression (1 or 0)
//   51            4         lSampleSize (unsigned)
//   55            4         cbFormat (read as signed: 0 or below, no block)
//   59            cbFormat  the format block
//   59+cbFormat   4         cBuffers   ALLOCATOR_PROPERTIES (signed) of the
//   63+cbFormat   4         cbBuffer   writer's input allocator at the time
//   67+cbFormat   4         cbAlign    the record was written
//   71+cbFormat   4         cbPrefix
//
// Properties record, 9 bytes (note: sample flags first, unlike the struct):
//
//   0  1  tag 0xF3
//   1  4  dwSampleFlags         only AM_SAMPLE_DATADISCONTINUITY (0x4) and
//   5  4  dwTypeSpecificFlags   AM_SAMPLE_TIMEDISCONTINUITY (0x40) are restored
//
// Timed body, 22 + length bytes; the untimed body (0xF2) is the same without
// the two times, 6 + length bytes:
//
//   0   1       tag 0xF1
//   1   8       tStart
//   9   8       tStop
//   17  1       flags: bit 0 sync point, bit 1 discontinuity, others 0
//   18  4       length: signed actual data length
//   22  length  the data
//
// A file is a header type record, then one group per sample: an optional type
// record (the sample carried a new media type), an optional properties record
// (the sample offered IMediaSample2), and exactly one body (timed only when
// the sample had both times). The file simply ends; a later run of the writer
// appends a type record, which the reader takes as a type change of the next
// sample. Tags are recognised only in that order within a group; any other
// byte where a tag is expected is skipped.
//
// Worked example: a MEDIATYPE_Stream header with no format block, 4 buffers
// of 188 bytes, then one sync-point sample "abc" timed 0 to 333333:
//
//   0    F0
//   1    83 EB 36 E4 4F 52 CE 11 9F 53 00 20 AF 0B A7 70   {E436EB83-524F-11CE-9F53-0020AF0BA770}
//   17   00 x 16                                           subtype GUID_NULL
//   33   00 x 16                                           formattype GUID_NULL
//   49   01 00                                             fixed size, not temporal
//   51   01 00 00 00  00 00 00 00                          lSampleSize 1, cbFormat 0
//   59   04 00 00 00  BC 00 00 00  01 00 00 00  00 00 00 00   4 x 188, align 1, prefix 0
//   75   F3 11 01 00 00 00 00 00 00                        sample flags 0x111, type flags 0
//   84   F1 00 00 00 00 00 00 00 00 15 16 05 00 00 00 00 00   0 to 333333
//   101  01 03 00 00 00 61 62 63                           sync point, 3 bytes "abc"
//   109  (end of file)
//
// Reading is defensive: every length is checked against what is left before
// anything is allocated or copied; a record cut short ends the stream; a
// negative body length is skipped like an unknown tag; a body longer than the
// buffer offered for it is skipped whole, so reading stays in step.
//
// Threads: a StreamReader and its source belong to one thread at a time (the
// filter's Load, then its reader thread). The writer functions keep no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <framework/media_type_record.h>
#include <platform/dshow.h>

namespace serialize {

inline constexpr BYTE kTagMediaType = 0xF0;
inline constexpr BYTE kTagTimes = 0xF1;
inline constexpr BYTE kTagNoTimes = 0xF2;
inline constexpr BYTE kTagSampleProperties = 0xF3;
inline constexpr size_t kTypeRecordFixedSize = 75;   // without the format block
inline constexpr size_t kGroupHeadMax = 9 + 22;      // a properties record and a timed body's head

inline constexpr bool IsTag(BYTE b) { return (b & 0xFC) == 0xF0; }

// --- Writing ------------------------------------------------------------------

// Where written records go: a file, or memory in tests and tools. Write
// results are not reported: the format has no room for an error marker.
class ByteSink {
public:
    virtual void Put(const void* data, size_t size) = 0;

protected:
    ~ByteSink() = default;
};

// What one sample contributes to its group, apart from a new media type.
struct SampleGroup {
    bool hasProperties = false;   // the sample offered IMediaSample2
    DWORD sampleFlags = 0;
    DWORD typeSpecificFlags = 0;
    bool timed = false;           // GetTime answered exactly S_OK
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool syncPoint = false;
    bool discontinuity = false;
    LONG length = 0;              // bytes of data, 0 or more
};

// A type record: three writes (fixed part, format block, allocator properties).
void WriteTypeRecord(ByteSink& sink, const AM_MEDIA_TYPE& mt, const ALLOCATOR_PROPERTIES& props);
// The properties record (when present) and the body with group.length bytes
// of data: one write, or two (heads, data) when the data is above 4 KiB.
void WriteSampleGroup(ByteSink& sink, const SampleGroup& group, const BYTE* data);

// --- Reading ------------------------------------------------------------------

// Where records are read from. Get answers how many bytes it read (0 at the
// end or on failure); Size is the whole length as it is now (a file may grow).
class ByteSource {
public:
    virtual size_t Get(void* data, size_t size) = 0;
    virtual bool SeekTo(uint64_t offset) = 0;
    virtual uint64_t Size() = 0;

protected:
    ~ByteSource() = default;
};

enum class ReadResult {
    Ok,
    Truncated,     // the file ended inside the record, or a length is larger than the file
    NoMemory,      // a format block could not be allocated
};

// The head of one sample group, up to and including the body's length field.
struct GroupHead {
    bool hasType = false;         // a type record came first; type holds it
    framework::MediaTypeRecord type;
    bool hasProperties = false;
    DWORD sampleFlags = 0;
    DWORD typeSpecificFlags = 0;
    bool timed = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    BYTE flags = 0;               // bit 0 sync point, bit 1 discontinuity
    LONG length = 0;
    BYTE tag = 0;                 // the last tag byte read: the skipped one after Skipped, 0 when none
};

enum class GroupStep {
    End,       // no more samples: the end of the file, or a record cut short
    Skipped,   // a byte that is not a tag in its place was consumed
    Body,      // the head of a body was read; its data follows
};

// Reads a stream file through a buffer, so that small records cost no system
// call of their own; large data goes from the source straight to the caller.
class StreamReader {
public:
    explicit StreamReader(ByteSource& source);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Reading goes on at offset; false when the source cannot seek there.
    bool Rewind(uint64_t offset);

    // The load check: a type record at offset 0 (kept in mt and props) and a
    // tag after it. S_OK; E_INVALIDARG for a file that is not a stream file;
    // E_OUTOFMEMORY when the header's format block cannot be allocated.
    HRESULT CheckFile(framework::MediaTypeRecord& mt, ALLOCATOR_PROPERTIES& props);

    // A type record's body (after its tag) into mt (cleared first) and props.
    // On failure mt holds no format block and props may be partly updated.
    ReadResult ReadTypeBody(framework::MediaTypeRecord& mt, ALLOCATOR_PROPERTIES& props);

    // One step of playback: the tags of a group in the writer's order up to
    // a body's length field. A type record's allocator properties go to props.
    GroupStep ReadGroupHead(GroupHead& head, ALLOCATOR_PROPERTIES& props);

    // The data of the body whose head was just read, into buffer (capacity
    // bytes). True with *got bytes (fewer when the file ends early) when the
    // sample should be delivered. A negative length reads nothing; a length
    // above capacity skips the data; both answer false.
    // Inline for a body already buffered that fits (every small one but one in 64 KiB).
    bool ReadBodyData(const GroupHead& head, BYTE* buffer, LONG capacity, LONG* got)
    {
        const auto length = static_cast<size_t>(head.length);
        if (head.length < 0 || head.length > capacity || !ReadBuffered(buffer, length))
            return ReadBodyDataSlow(head, buffer, capacity, got);
        largeBodies_ = length >= kDirectRead;
        *got = head.length;
        return true;
    }

    // Raw access, for the record readers and tests. Inline when the bytes are
    // already buffered (every head and small body but one in 64 KiB).
    bool ReadByte(BYTE& b)
    {
        if (begin_ == end_) return RefillByte(b);
        b = buffer_[begin_++];
        ++position_;
        return true;
    }
    bool ReadExact(void* data, size_t size) { return ReadBuffered(data, size) || ReadSome(data, size) == size; }
    size_t ReadSome(void* data, size_t size);
    bool Skip(uint64_t size);
    uint64_t Remaining();
    // The source offset of the next byte this reader hands out.
    uint64_t Position() const { return position_; }

private:
    static constexpr size_t kBufferSize = 64 * 1024;
    static constexpr size_t kDirectRead = 16 * 1024;   // bodies from this size skip the buffer

    bool TakeBufferedHead(GroupHead& head);
    bool ReadBodyDataSlow(const GroupHead& head, BYTE* buffer, LONG capacity, LONG* got);
    bool Fill();
    bool RefillByte(BYTE& b);
    // The next size bytes (at most 16): in place when buffered, else copied
    // into scratch; null when the file ends first. Parsing them in place
    // avoids reloading bytes just copied (a stalled store forwarding).
    const BYTE* Take(size_t size, BYTE* scratch)
    {
        if (end_ - begin_ < size) return ReadSome(scratch, size) == size ? scratch : nullptr;
        const BYTE* p = buffer_.get() + begin_;
        begin_ += size;
        position_ += size;
        return p;
    }
    // size bytes when that many are buffered, else false and nothing read.
    bool ReadBuffered(void* data, size_t size)
    {
        if (end_ - begin_ < size) return false;
        std::memcpy(data, buffer_.get() + begin_, size);
        begin_ += size;
        position_ += size;
        return true;
    }

    ByteSource& source_;
    std::unique_ptr<BYTE[]> buffer_;   // null when it could not be allocated: nothing reads
    size_t begin_ = 0;   // next unread byte in buffer_
    size_t end_ = 0;     // end of the buffered bytes
    uint64_t position_ = 0;   // the source offset of buffer_[begin_]
    bool largeBodies_ = false;   // the last body was read directly: refill little ahead
};

// A ByteSource and ByteSink on a platform file handle (not owned).
// A read that fails answers 0 like the end of the file; Error() tells the two
// apart (the first failure's Win32 code, 0 when none since ClearError).
class FileSource final : public ByteSource {
public:
    explicit FileSource(HANDLE file = nullptr) : file_(file) {}
    void SetFile(HANDLE file) { file_ = file; error_ = 0; }
    HANDLE File() const { return file_; }
    size_t Get(void* data, size_t size) override;
    bool SeekTo(uint64_t offset) override;
    uint64_t Size() override;
    DWORD Error() const { return error_; }
    void ClearError() { error_ = 0; }

private:
    HANDLE file_;
    DWORD error_ = 0;
};

// A write that fails ends the sink: later Puts write nothing, so the file
// never holds a record with a hole in it. Error() is the first failure's
// Win32 code (0 while every write succeeded).
class FileSink final : public ByteSink {
public:
    explicit FileSink(HANDLE file) : file_(file) {}
    void Put(const void* data, size_t size) override;
    DWORD Error() const { return error_; }
    uint64_t Written() const { return written_; } // bytes of the Puts that succeeded

private:
    HANDLE file_;
    DWORD error_ = 0;
    uint64_t written_ = 0;
};

}  // namespace serialize
