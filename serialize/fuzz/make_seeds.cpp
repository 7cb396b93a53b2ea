// Writes a seed corpus of valid stream files for the fuzz target: headers
// with and without format blocks, timed and untimed samples, properties
// records, mid-stream type changes and a second run's header.
#include <cstdio>
#include <string>
#include <vector>

#include "stream_file.h"

namespace {

// Borrows the FILE: WriteSeed opens it before building the sink and closes it after the last
// record.
class StdioSink final : public serialize::ByteSink {
public:
    explicit StdioSink(std::FILE* file) : file_(file) {}
    void Put(const void* data, size_t size) override { std::fwrite(data, 1, size, file_); }

private:
    std::FILE* file_;
};

void WriteSeed(const std::string& path, int variant)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    StdioSink sink(file);
    BYTE format[40] = {};
    for (int i = 0; i < 40; ++i) format[i] = static_cast<BYTE>(i * 13 + variant);
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB565;
    mt.formattype = FORMAT_VideoInfo;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = 64;
    // Odd variants store the 40-byte block; even ones store none, although pbFormat stays set.
    mt.cbFormat = variant % 2 ? sizeof format : 0;
    mt.pbFormat = format;
    const ALLOCATOR_PROPERTIES props{2, 64, 1, 0};
    serialize::WriteTypeRecord(sink, mt, props);
    BYTE data[64];
    for (int i = 0; i < 64; ++i) data[i] = static_cast<BYTE>(i + variant);
    for (int i = 0; i < 4 + variant; ++i) {
        // From variant 2 on, a second type record precedes the third sample, so a reader meets one
        // in mid-stream.
        if (variant >= 2 && i == 2) serialize::WriteTypeRecord(sink, mt, props);
        serialize::SampleGroup group;
        // The variant shifts the parity: variant 0 gives properties to samples 0 and 2, variant 1
        // to samples 1 and 3.
        group.hasProperties = (i + variant) % 2 == 0;
        group.sampleFlags = AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_TIMEVALID;
        group.typeSpecificFlags = static_cast<DWORD>(i);
        // Samples 1, 4 and 7 are untimed.
        group.timed = i % 3 != 1;
        group.start = i * 333333;
        group.stop = (i + 1) * 333333;
        group.syncPoint = i % 2 == 0;
        group.discontinuity = i == 0;
        // The remainder keeps the length within 0 to 64, the size of data. Variant 0 starts with
        // an empty sample, and its sample 3 has 51 bytes.
        group.length = (i * 17 + variant) % 65;
        serialize::WriteSampleGroup(sink, group, data);
    }
    std::fclose(file);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    // The folder must already exist, because fopen creates only the file. Variant 5 writes the
    // longest seed, nine samples.
    for (int variant = 0; variant < 6; ++variant)
        WriteSeed(std::string(argv[1]) + "/seed-" + std::to_string(variant) + ".stream", variant);
    return 0;
}
