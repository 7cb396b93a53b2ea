// One run of the media type text over an AM_MEDIA_TYPE made from arbitrary
// bytes, as the viewer's Filter Info dialog and the monitor's log use it on
// types that peers hand them. The fuzz target calls it for every input and
// mediatype_fuzz_regression_test for every input kept in
// mediatype/tests/fuzz_regressions/.
//
// Input: major type, subtype and format type GUIDs (16 bytes each, in memory
// order), bFixedSizeSamples, bTemporalCompression and lSampleSize (4 bytes
// each), one flags byte, then the format block: every remaining byte, in a
// block of exactly that size (cbFormat). With flags bit 0 there is no block
// (pbFormat null) and the next 4 bytes are an arbitrary cbFormat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <platform/dshow_types.h>

namespace mediatype::fuzz {

constexpr uint8_t kNoFormatBlock = 0x01;

void ExerciseMediaType(const uint8_t* data, size_t size);

// The input that ExerciseMediaType reads back as mt (for the seed maker).
std::vector<uint8_t> EncodeMediaType(const AM_MEDIA_TYPE& mt);

}  // namespace mediatype::fuzz
