// MediaExport: the samples of a stream file written as media a person can
// play or look at, through FFmpeg's libraries. Uncompressed video is
// converted (libswscale) and encoded with the container's own video codec, or
// written as numbered PNG pictures when the output name holds %d; PCM audio is
// converted (libswresample) and encoded for .wav or .flac; compressed samples
// of a codec FFmpeg knows by its FOURCC or WAVE tag are copied as they are.
//
// Pictures keep their sample's start time (a start that goes back, as when a
// second run was appended, continues after the previous picture; an untimed
// sample follows the previous one). A mid-stream type change to a new picture
// size is scaled to the first size. RGB rows are bottom-up when biHeight is
// positive; YUV pictures are always top-down, as the bitmap header's rules say.
//
// One thread; errors come back as text for the command to print.
#pragma once

#include <memory>
#include <string>

#include <platform/dshow.h>

namespace cli::stream {

class MediaExport {
public:
    MediaExport();
    ~MediaExport();
    MediaExport(const MediaExport&) = delete;
    MediaExport& operator=(const MediaExport&) = delete;

    // Prepares out for a stream of the header's type.
    bool Open(const std::string& out, const AM_MEDIA_TYPE& header, std::string* why);
    // The type of the samples from here on.
    bool ChangeType(const AM_MEDIA_TYPE& mt, std::string* why);
    bool WriteSample(const BYTE* data, size_t size, bool timed, REFERENCE_TIME start, REFERENCE_TIME stop,
                     bool syncPoint, std::string* why);
    // Flushes the encoder and writes the container's end.
    bool Finish(std::string* why);

    // Samples that could not be used (too short for their picture), for a warning.
    uint64_t Dropped() const;
    // What export does with this stream, for people ("encode h264", "copy h264", ...).
    std::string Plan() const;

    struct State;

private:
    std::unique_ptr<State> s_;
};

} // namespace cli::stream
