// Fields read off a fuzz target's bytes: what is missing at the end reads as
// zeros, and nothing is read past the end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fuzzing {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The next sizeof(T) bytes as a T; what is missing at the end reads as 0.
    template <class T> T Take()
    {
        T value{};
        const size_t n = std::min(sizeof value, Left());
        std::memcpy(&value, data_ + at_, n);
        at_ += n;
        return value;
    }
    // The next n bytes, or as many as are left.
    std::vector<uint8_t> Bytes(size_t n)
    {
        n = std::min(n, Left());
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }
    std::string Text(size_t n)
    {
        const std::vector<uint8_t> bytes = Bytes(n);
        return std::string(bytes.begin(), bytes.end());
    }
    const uint8_t* Here() const { return data_ + at_; }
    size_t Left() const { return size_ - at_; }
    bool Done() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace fuzzing
