#include "exercise_media_type.h"

#include <cstring>
#include <memory>
#include <string>

#include <framework/media_type_record.h>
#include <mediatype/media_type_text.h>

#include "fuzz_input.h"

namespace mediatype::fuzz {
namespace {

template <class T> void Put(std::vector<uint8_t>& out, const T& value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// A line is never empty and always holds the separator of the two names.
void Check(const std::u16string& line)
{
    if (line.find(u'/') == std::u16string::npos) __builtin_trap();
}

}  // namespace

void ExerciseMediaType(const uint8_t* data, size_t size)
{
    fuzzing::FuzzInput in(data, size);
    AM_MEDIA_TYPE mt{};
    mt.majortype = in.Take<GUID>();
    mt.subtype = in.Take<GUID>();
    mt.formattype = in.Take<GUID>();
    mt.bFixedSizeSamples = in.Take<BOOL>();
    mt.bTemporalCompression = in.Take<BOOL>();
    mt.lSampleSize = in.Take<ULONG>();
    const uint8_t flags = in.Take<uint8_t>();
    // Exactly cbFormat bytes, on the heap, so that any read past the block is
    // caught; new[] gives a distinct pointer even for an empty block.
    std::unique_ptr<uint8_t[]> block;
    if (flags & kNoFormatBlock) {
        mt.cbFormat = in.Take<ULONG>();
    } else {
        mt.cbFormat = ULONG(in.Left());
        block.reset(new uint8_t[in.Left()]);
        if (in.Left()) std::memcpy(block.get(), in.Here(), in.Left());
        mt.pbFormat = block.get();
    }

    Check(DescribeMediaType(mt));
    GuidName(mt.majortype);
    GuidName(mt.subtype);
    GuidName(mt.formattype);
    FormatDetails(mt);

    // The records the viewer keeps of a peer's type: a copy must describe and
    // compare as the original does.
    if (!mt.pbFormat) return;
    framework::MediaTypeRecord copy;
    copy.CopyFrom(mt);
    if (copy.cbFormat == mt.cbFormat) {
        if (!copy.Equals(mt) || DescribeMediaType(copy) != DescribeMediaType(mt)) __builtin_trap();
        if (!copy.MatchesPattern(mt)) __builtin_trap();
    }
}

std::vector<uint8_t> EncodeMediaType(const AM_MEDIA_TYPE& mt)
{
    std::vector<uint8_t> out;
    Put(out, mt.majortype);
    Put(out, mt.subtype);
    Put(out, mt.formattype);
    Put(out, mt.bFixedSizeSamples);
    Put(out, mt.bTemporalCompression);
    Put(out, mt.lSampleSize);
    if (!mt.pbFormat) {
        out.push_back(kNoFormatBlock);
        Put(out, mt.cbFormat);
        return out;
    }
    out.push_back(0);
    out.insert(out.end(), mt.pbFormat, mt.pbFormat + mt.cbFormat);
    return out;
}

}  // namespace mediatype::fuzz
