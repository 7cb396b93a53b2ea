// In-memory ends of the stream file for tests: a sink that collects what the
// writer puts, a source that serves bytes to a StreamReader (counting its
// reads), and a little-endian byte builder for writing expected records by
// hand.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include <platform/dshow.h>

#include "stream_file.h"

namespace serialize::testing {

using Bytes = std::vector<unsigned char>;

// Holds both ends of a stream file in byte vectors, so that tests need no disk. The sink appends
// what it is given and counts calls, empty ones included. The source copies from its current
// position, which reads advance and seeks replace, and can be made to serve short reads. The
// builder appends fields through chained calls that end in a copy or a move of the collected
// bytes.
class MemorySink final : public ByteSink {
public:
    void Put(const void* data, size_t size) override
    {
        const auto* p = static_cast<const unsigned char*>(data);
        if (size) bytes.insert(bytes.end(), p, p + size);
        ++puts;
    }
    Bytes bytes;
    int puts = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(Bytes data) : bytes(std::move(data)) {}
    size_t Get(void* data, size_t size) override
    {
        // Short reads, when asked for: each Get serves at most the next of chunks, in turn.
        if (!chunks.empty()) size = std::min(size, chunks[size_t(gets) % chunks.size()]);
        ++gets;
        // SeekTo accepts offsets past the end, so the position is compared first; the unsigned
        // subtraction would otherwise wrap to a huge count.
        const size_t n = position < bytes.size() ? std::min(size, bytes.size() - position) : 0;
        if (n) std::memcpy(data, bytes.data() + position, n);
        position += n;
        return n;
    }
    bool SeekTo(uint64_t offset) override
    {
        position = static_cast<size_t>(offset);
        return true;
    }
    uint64_t Size() override { return bytes.size(); }

    Bytes bytes;
    std::vector<size_t> chunks;
    size_t position = 0;
    int gets = 0;
};

// Bytes().U8(0xF2).U8(1).I32(3).Raw("abc") and so on.
class ByteBuilder {
public:
    ByteBuilder& U8(unsigned v)
    {
        bytes_.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    // Takes 64 bits so that signed values and DWORDs both pass unchanged, then keeps the low 32:
    // 0x1234 becomes 34 12 00 00.
    ByteBuilder& I32(int64_t v)
    {
        for (int i = 0; i < 4; ++i) U8(static_cast<unsigned>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    ByteBuilder& I64(int64_t v)
    {
        for (int i = 0; i < 8; ++i) U8(static_cast<unsigned>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    // The first three fields go out little-endian and Data4 in array order, which matches a GUID's
    // layout in memory on Windows.
    ByteBuilder& Guid(const GUID& g)
    {
        I32(g.Data1);
        U8(g.Data2 & 0xFF).U8(g.Data2 >> 8).U8(g.Data3 & 0xFF).U8(g.Data3 >> 8);
        for (unsigned char b : g.Data4) U8(b);
        return *this;
    }
    ByteBuilder& Raw(const Bytes& b)
    {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    ByteBuilder& Fill(size_t n, unsigned char v)
    {
        bytes_.insert(bytes_.end(), n, v);
        return *this;
    }
    // A whole type record.
    ByteBuilder& Type(const GUID& major, const GUID& sub, const GUID& format, const Bytes& block,
                      ALLOCATOR_PROPERTIES props, bool fixed = true, unsigned sampleSize = 1)
    {
        U8(0xF0).Guid(major).Guid(sub).Guid(format).U8(fixed ? 1 : 0).U8(0).I32(sampleSize);
        I32(static_cast<int64_t>(block.size())).Raw(block);
        return I32(props.cBuffers).I32(props.cbBuffer).I32(props.cbAlign).I32(props.cbPrefix);
    }
    // Takes 22 bytes plus the data.
    ByteBuilder& Timed(int64_t start, int64_t stop, unsigned flags, const Bytes& data)
    {
        return U8(0xF1).I64(start).I64(stop).U8(flags).I32(static_cast<int64_t>(data.size())).Raw(data);
    }
    ByteBuilder& Untimed(unsigned flags, const Bytes& data)
    {
        return U8(0xF2).U8(flags).I32(static_cast<int64_t>(data.size())).Raw(data);
    }
    ByteBuilder& Properties(uint32_t sampleFlags, uint32_t typeFlags)
    {
        return U8(0xF3).I32(sampleFlags).I32(typeFlags);
    }
    // Moves the bytes out, so the builder should not be read afterwards; the conversion below
    // copies and leaves it usable.
    Bytes Take() { return std::move(bytes_); }
    operator Bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

}  // namespace serialize::testing
