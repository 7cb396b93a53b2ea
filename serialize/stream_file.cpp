// The stream file's writer functions and its buffered, bounds-checked reader.
#include "stream_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <platform/com.h>
#include <platform/kernel.h>

namespace serialize {
namespace {

// Field encoders and decoders: little-endian whatever the host.
BYTE* Put8(BYTE* p, BYTE v)
{
    *p = v;
    return p + 1;
}

// Returns the place after the field, so that calls chain. 0x01020304 goes out as 04 03 02 01.
BYTE* Put32(BYTE* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
    return p + 4;
}

BYTE* Put64(BYTE* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
    return p + 8;
}

// Sixteen bytes in all: p already stands 4 bytes on after Put32, hence the 12 at the end. Data4 is
// a byte array and has no byte order to convert.
BYTE* PutGuid(BYTE* p, const GUID& g)
{
    p = Put32(p, g.Data1);
    p[0] = static_cast<BYTE>(g.Data2);
    p[1] = static_cast<BYTE>(g.Data2 >> 8);
    p[2] = static_cast<BYTE>(g.Data3);
    p[3] = static_cast<BYTE>(g.Data3 >> 8);
    std::memcpy(p + 4, g.Data4, 8);
    return p + 12;
}

uint32_t Get32(const BYTE* p)
{
    // Each byte is widened to unsigned before its shift: as an int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t Get64(const BYTE* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }

GUID GetGuid(const BYTE* p)
{
    GUID g;
    g.Data1 = Get32(p);
    g.Data2 = static_cast<uint16_t>(p[4] | p[5] << 8);
    g.Data3 = static_cast<uint16_t>(p[6] | p[7] << 8);
    std::memcpy(g.Data4, p + 8, 8);
    return g;
}

BYTE* PutProperties(BYTE* p, const ALLOCATOR_PROPERTIES& props)
{
    p = Put32(p, static_cast<uint32_t>(props.cBuffers));
    p = Put32(p, static_cast<uint32_t>(props.cbBuffer));
    p = Put32(p, static_cast<uint32_t>(props.cbAlign));
    return Put32(p, static_cast<uint32_t>(props.cbPrefix));
}

// Three GUIDs (48 bytes), two flag bytes, and the 32-bit sample size and format size: 48 + 2 + 8 =
// 58. WriteTypeRecord and ReadTypeBody both depend on this layout.
constexpr size_t kTypeHeadSize = 58;   // the type record's body up to the format block
constexpr size_t kPropertiesSize = 16;
constexpr size_t kCoalesceLimit = 4096;          // data up to this size is written with its heads
constexpr size_t kSmallFill = 512;     // refill size while bodies are read directly

}  // namespace

// --- Writing ------------------------------------------------------------------

void WriteTypeRecord(ByteSink& sink, const AM_MEDIA_TYPE& mt, const ALLOCATOR_PROPERTIES& props)
{
    // A cbFormat without a block is stored as 0, or a reader would take the properties that follow
    // for format bytes.
    const uint32_t formatSize = mt.pbFormat ? mt.cbFormat : 0;
    BYTE head[1 + kTypeHeadSize];
    BYTE* p = Put8(head, kTagMediaType);
    p = PutGuid(p, mt.majortype);
    p = PutGuid(p, mt.subtype);
    p = PutGuid(p, mt.formattype);
    p = Put8(p, mt.bFixedSizeSamples ? 1 : 0);
    p = Put8(p, mt.bTemporalCompression ? 1 : 0);
    p = Put32(p, mt.lSampleSize);
    Put32(p, formatSize);
    sink.Put(head, sizeof head);
    if (formatSize) sink.Put(mt.pbFormat, formatSize);
    BYTE tail[kPropertiesSize];
    PutProperties(tail, props);
    sink.Put(tail, sizeof tail);
}

// Stores optional properties, a times or no-times tag, a flag byte, the length and the data, in
// the order ReadGroupHead expects. An untimed group without properties and with 3 data bytes is 1
// + 1 + 4 + 3 = 9 bytes, in a single Put.
void WriteSampleGroup(ByteSink& sink, const SampleGroup& group, const BYTE* data)
{
    // The record heads and, when the data is small, the data too: one write
    // costs more than copying a few KiB, so small groups go out in one piece.
    BYTE out[kGroupHeadMax + kCoalesceLimit];
    BYTE* p = out;
    if (group.hasProperties) {
        p = Put8(p, kTagSampleProperties);
        p = Put32(p, group.sampleFlags);
        p = Put32(p, group.typeSpecificFlags);
    }
    // The tag itself says whether 16 bytes of times follow, so one of the two is written for every
    // group.
    p = Put8(p, group.timed ? kTagTimes : kTagNoTimes);
    if (group.timed) {
        p = Put64(p, static_cast<uint64_t>(group.start));
        p = Put64(p, static_cast<uint64_t>(group.stop));
    }
    p = Put8(p, static_cast<BYTE>((group.syncPoint ? 1 : 0) | (group.discontinuity ? 2 : 0)));
    const LONG length = std::max<LONG>(group.length, 0);
    p = Put32(p, static_cast<uint32_t>(length));
    const auto size = static_cast<size_t>(length);
    if (size <= kCoalesceLimit) {
        // data may be null when there is nothing to store, and memcpy must not be given a null
        // pointer even for zero bytes.
        if (size) std::memcpy(p, data, size);
        sink.Put(out, static_cast<size_t>(p - out) + size);
        return;
    }
    sink.Put(out, static_cast<size_t>(p - out));
    sink.Put(data, size);
}

void FileSink::Put(const void* data, size_t size)
{
    // The first error sticks and turns later Puts into no-ops, so a caller can write a whole
    // record in several Puts and ask Error() once at the end.
    if (!file_ || error_) return;
    if (!WriteFile(file_, data, static_cast<DWORD>(size), nullptr, nullptr)) {
        error_ = GetLastError();
        // A failure that left no error code still needs a nonzero one, since zero means success
        // here.
        if (!error_) error_ = ERROR_WRITE_FAULT;
        return;
    }
    written_ += size;
}

// --- Sources --------------------------------------------------------------------

size_t FileSource::Get(void* data, size_t size)
{
    DWORD got = 0;
    if (!file_) return 0;
    // Both a failed read and the end of the file return 0; only the stored error tells them apart.
    // The first error is kept, not overwritten by later ones.
    if (!ReadFile(file_, data, static_cast<DWORD>(size), &got, nullptr)) {
        if (!error_) error_ = GetLastError() ? GetLastError() : DWORD(ERROR_READ_FAULT);
        return 0;
    }
    return got;
}

bool FileSource::SeekTo(uint64_t offset)
{
    if (!file_) return false;
    LONG high = static_cast<LONG>(offset >> 32);
    // SetFilePointer returns the low half of the new position, and 0xFFFFFFFF is a valid low half
    // (offset 0x1FFFFFFFF, for example). Only the last error, cleared beforehand, separates that
    // from a failure.
    SetLastError(ERROR_SUCCESS);
    const DWORD low = SetFilePointer(file_, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS);
}

uint64_t FileSource::Size()
{
    if (!file_) return 0;
    DWORD high = 0;
    // Cleared for the same reason as in SeekTo: a low half of 0xFFFFFFFF can be a real size.
    SetLastError(ERROR_SUCCESS);
    const DWORD low = GetFileSize(file_, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return 0;
    return uint64_t(high) << 32 | low;
}

// --- Reading ----------------------------------------------------------------------

StreamReader::StreamReader(ByteSource& source) : source_(source), buffer_(new (std::nothrow) BYTE[kBufferSize]) {}

StreamReader::~StreamReader() = default;

// position_ is the file offset of the next byte to hand out, not that of the source, which is
// ahead by the end_ - begin_ bytes still buffered. The buffer is therefore dropped with every
// seek.
bool StreamReader::Rewind(uint64_t offset)
{
    begin_ = end_ = 0;
    position_ = offset;
    return source_.SeekTo(offset);
}

bool StreamReader::Fill()
{
    if (begin_ < end_) return true;
    if (!buffer_) return false;
    begin_ = 0;
    // While bodies are large, a refill takes little beyond the next head, so most of the following
    // body can be read straight into the caller's buffer instead of being copied through this one.
    end_ = source_.Get(buffer_.get(), largeBodies_ ? kSmallFill : kBufferSize);
    return end_ > 0;
}

bool StreamReader::RefillByte(BYTE& b)
{
    if (!Fill()) return false;
    b = buffer_[begin_++];
    ++position_;
    return true;
}

// Returns fewer bytes than asked only when the source delivers nothing more, be it the end of the
// file or a failed read.
size_t StreamReader::ReadSome(void* data, size_t size)
{
    if (ReadBuffered(data, size)) return size;
    auto* out = static_cast<BYTE*>(data);
    size_t done = 0;
    while (done < size) {
        if (begin_ == end_) {
            if (size - done >= kDirectRead) {
                // Large data goes straight into the caller's buffer.
                const size_t got = source_.Get(out + done, size - done);
                // A short read is not the end: the loop asks again until the source returns 0.
                // This path needs an empty buffer, because buffered bytes come earlier in the file
                // than anything the source would deliver now.
                if (got == 0) break;
                done += got;
                position_ += got;
                continue;
            }
            if (!Fill()) break;
        }
        const size_t take = std::min(end_ - begin_, size - done);
        std::memcpy(out + done, buffer_.get() + begin_, take);
        begin_ += take;
        position_ += take;
        done += take;
    }
    return done;
}


// Uses up buffered bytes first, then either reads through a short rest or seeks over a long one.
// False means that the file ended first or the seek failed.
bool StreamReader::Skip(uint64_t size)
{
    for (;;) {
        const uint64_t buffered = std::min<uint64_t>(end_ - begin_, size);
        begin_ += buffered;
        position_ += buffered;
        size -= buffered;
        if (size == 0) return true;
        // A rest shorter than the buffer is read through: one read of the
        // buffer costs less than the size query and the seek of a jump, and
        // the bytes after the rest are wanted next anyway.
        if (size >= kBufferSize || largeBodies_) break;
        if (!Fill()) return false;   // the file ends first
    }
    // The buffer is empty here. Seeking past the end can succeed, so the jump is cut to what the
    // file still holds: with 5000 bytes to skip and 3000 left, the reader stops at the end and
    // returns false.
    const uint64_t left = Remaining();
    const uint64_t skipped = std::min(size, left);
    if (!Rewind(position_ + skipped)) return false;
    return skipped == size;
}

uint64_t StreamReader::Remaining()
{
    const uint64_t size = source_.Size();
    // The file may be shorter than the position by now; a plain subtraction would wrap to a huge
    // number.
    return size > position_ ? size - position_ : 0;
}

// Expects the tag to have been consumed already. On failure mt is left empty and props untouched,
// since props is assigned only after the last read has succeeded.
ReadResult StreamReader::ReadTypeBody(framework::MediaTypeRecord& mt, ALLOCATOR_PROPERTIES& props)
{
    mt.Clear();
    mt.Reset();
    const auto fail = [&mt](ReadResult why) {
        mt.Clear();
        mt.Reset();
        return why;
    };
    BYTE head[kTypeHeadSize];
    if (!ReadExact(head, sizeof head)) return ReadResult::Truncated;
    mt.majortype = GetGuid(head);
    mt.subtype = GetGuid(head + 16);
    mt.formattype = GetGuid(head + 32);
    mt.bFixedSizeSamples = head[48] != 0;
    mt.bTemporalCompression = head[49] != 0;
    mt.lSampleSize = Get32(head + 50);
    // Read as signed: a stored size of 0x80000000 or more turns negative and is treated as no
    // format block.
    const auto formatSize = static_cast<int32_t>(Get32(head + 54));
    if (formatSize > 0) {
        // A length beyond the end of the file is corrupt: allocate nothing for it.
        if (static_cast<uint64_t>(formatSize) > Remaining()) return fail(ReadResult::Truncated);
        auto* block = static_cast<BYTE*>(CoTaskMemAlloc(static_cast<SIZE_T>(formatSize)));
        if (!block) return fail(ReadResult::NoMemory);
        // mt gets the block before it is filled, so a failed read needs no cleanup other than
        // clearing mt.
        mt.pbFormat = block;
        mt.cbFormat = static_cast<ULONG>(formatSize);
        if (!ReadExact(block, mt.cbFormat)) return fail(ReadResult::Truncated);
    }
    BYTE tail[kPropertiesSize];
    if (!ReadExact(tail, sizeof tail)) return fail(ReadResult::Truncated);
    props.cBuffers = static_cast<LONG>(Get32(tail));
    props.cbBuffer = static_cast<LONG>(Get32(tail + 4));
    props.cbAlign = static_cast<LONG>(Get32(tail + 8));
    props.cbPrefix = static_cast<LONG>(Get32(tail + 12));
    return ReadResult::Ok;
}

// Accepts a file that opens with a complete type record followed by one more known tag. The reader
// is left behind that second tag, so playback must first go back with Rewind(1), to the body of
// the first record.
HRESULT StreamReader::CheckFile(framework::MediaTypeRecord& mt, ALLOCATOR_PROPERTIES& props)
{
    if (!buffer_) return E_OUTOFMEMORY;
    BYTE tag = 0;
    if (!Rewind(0) || !ReadByte(tag) || tag != kTagMediaType) return E_INVALIDARG;
    switch (ReadTypeBody(mt, props)) {
        case ReadResult::Ok: break;
        case ReadResult::Truncated: return E_INVALIDARG;
        case ReadResult::NoMemory: return E_OUTOFMEMORY;
    }
    if (!ReadByte(tag) || !IsTag(tag)) return E_INVALIDARG;
    return S_OK;
}

// The common group, one without a type record and whole in the buffer, parsed
// in place: one bounds check, locals instead of the reader's fields (a byte
// stored into head may alias them, which reloads them after every byte), and
// begin_ moved once. Anything else is left to the general path, unread.
[[gnu::always_inline]] inline bool StreamReader::TakeBufferedHead(GroupHead& head)
{
    // The longest head without a type record is 9 bytes of properties, 17 of times and 5 of flags
    // and length, 31 in all. Close to the end of the buffered bytes even a shorter head takes the
    // general path.
    if (end_ - begin_ < kGroupHeadMax) return false;
    const BYTE* const start = buffer_.get() + begin_;
    const BYTE* p = start;
    BYTE tag = *p++;
    bool hasProperties = false;
    if (tag == kTagSampleProperties) {
        hasProperties = true;
        head.sampleFlags = Get32(p);
        head.typeSpecificFlags = Get32(p + 4);
        p += 8;
        tag = *p++;
    }
    const bool timed = tag == kTagTimes;
    if (timed) {
        head.start = static_cast<REFERENCE_TIME>(Get64(p));
        head.stop = static_cast<REFERENCE_TIME>(Get64(p + 8));
        p += 16;
    } else if (tag != kTagNoTimes) {
        // Some fields of head may be set by now, but begin_ has not moved: ReadGroupHead resets
        // the has-flags and parses the same bytes again.
        return false;
    }
    head.hasType = false;
    head.hasProperties = hasProperties;
    head.timed = timed;
    head.flags = p[0];
    head.length = static_cast<LONG>(Get32(p + 1));
    head.tag = tag;
    p += 5;
    const auto used = static_cast<size_t>(p - start);
    begin_ += used;
    position_ += used;
    return true;
}

// Body means that head.length bytes of data come next and must be consumed through ReadBodyData
// before the next call. End also covers a head cut off in the middle.
GroupStep StreamReader::ReadGroupHead(GroupHead& head, ALLOCATOR_PROPERTIES& props)
{
    if (TakeBufferedHead(head)) return GroupStep::Body;
    head.hasType = head.hasProperties = head.timed = false;
    head.tag = 0;
    BYTE& tag = head.tag;
    if (!ReadByte(tag)) return GroupStep::End;
    if (tag == kTagMediaType) {
        // A type record that fails has been consumed only in part, so nothing after it could be
        // read in step.
        if (ReadTypeBody(head.type, props) != ReadResult::Ok) return GroupStep::End;
        head.hasType = true;
        tag = 0;
        if (!ReadByte(tag)) return GroupStep::End;
    }
    BYTE scratch[16];
    if (tag == kTagSampleProperties) {
        const BYTE* flags = Take(8, scratch);
        if (!flags) return GroupStep::End;
        head.hasProperties = true;
        head.sampleFlags = Get32(flags);
        head.typeSpecificFlags = Get32(flags + 4);
        tag = 0;
        if (!ReadByte(tag)) return GroupStep::End;
    }
    if (tag == kTagTimes) {
        const BYTE* times = Take(16, scratch);
        if (!times) return GroupStep::End;
        head.timed = true;
        head.start = static_cast<REFERENCE_TIME>(Get64(times));
        head.stop = static_cast<REFERENCE_TIME>(Get64(times + 8));
    }
    // The unknown tag has been consumed, so the next call starts at the byte after it. Every
    // Skipped step thus advances by at least one byte, and a loop over a corrupt file comes to an
    // end.
    if (tag != kTagTimes && tag != kTagNoTimes) return GroupStep::Skipped;
    const BYTE* body = Take(5, scratch);
    if (!body) return GroupStep::End;
    // Bit 0 is the sync point and bit 1 the discontinuity, as WriteSampleGroup packs them.
    head.flags = body[0];
    head.length = static_cast<LONG>(Get32(body + 1));
    return GroupStep::Body;
}

bool StreamReader::ReadBodyDataSlow(const GroupHead& head, BYTE* buffer, LONG capacity, LONG* got)
{
    *got = 0;
    // A negative length is corrupt: nothing is read, and reading goes on at
    // the next byte as after an unknown tag.
    if (head.length < 0) return false;
    // The size of this body is the guess for the next ones: it selects the refill size in Fill and
    // makes Skip jump rather than read through.
    largeBodies_ = static_cast<size_t>(head.length) >= kDirectRead;
    // A capacity of -1, which the pin passes when it has no buffer, makes even an empty body too
    // long, so buffer is not touched.
    if (head.length > capacity) {
        // Too long for the buffer: skipped whole, so reading stays in step.
        Skip(static_cast<uint64_t>(head.length));
        return false;
    }
    *got = static_cast<LONG>(ReadSome(buffer, static_cast<size_t>(head.length)));
    // A body cut short by the end of the file still counts as read; *got then holds the smaller
    // number of bytes that arrived.
    return true;
}

}  // namespace serialize
