// The reader's playback loop over bytes in memory.
#include "exercise_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "stream_file.h"

namespace serialize {
namespace {

class BytesSource final : public ByteSource {
public:
    BytesSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Get(void* out, size_t size) override
    {
        const size_t n = position_ < size_ ? std::min(size, size_ - position_) : 0;
        if (n) std::memcpy(out, data_ + position_, n);
        position_ += n;
        return n;
    }
    bool SeekTo(uint64_t offset) override
    {
        position_ = static_cast<size_t>(std::min<uint64_t>(offset, size_));
        return offset <= size_;
    }
    uint64_t Size() override { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// Output buffers are as large as the stored properties ask, within reason.
constexpr LONG kLargestBuffer = 1 << 20;

}  // namespace

int ExerciseStreamReader(const uint8_t* data, size_t size)
{
    BytesSource source(data, size);
    StreamReader reader(source);
    framework::MediaTypeRecord header;
    ALLOCATOR_PROPERTIES props{};
    if (reader.CheckFile(header, props) != S_OK) return 0;
    reader.Rewind(1);
    reader.ReadTypeBody(header, props);
    const LONG capacity = std::clamp<LONG>(props.cbBuffer, 0, kLargestBuffer);
    std::vector<BYTE> buffer(static_cast<size_t>(capacity) + 1);
    int delivered = 0;
    GroupHead head;
    // Every pass consumes at least one byte, so size + 1 passes always end it.
    for (size_t pass = 0; pass <= size; ++pass) {
        switch (reader.ReadGroupHead(head, props)) {
            case GroupStep::End: return delivered;
            case GroupStep::Skipped: continue;
            case GroupStep::Body: break;
        }
        LONG got = 0;
        if (reader.ReadBodyData(head, buffer.data(), capacity, &got)) ++delivered;
    }
    __builtin_trap();   // our bug: a pass that consumed nothing
}

}  // namespace serialize
