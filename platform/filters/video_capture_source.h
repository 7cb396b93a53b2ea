// CaptureSource: one camera as the video capture filter sees it: the
// pictures it can deliver, and a frame at a time once started. The synthetic
// camera (a moving test pattern) and V4L2 devices implement it.
//
// Frames are written as DIB rows, bottom-up, each row padded to 4 bytes, in
// RGB565 (5-6-5, little-endian) or RGB24 (blue, green, red). The capture
// thread calls WaitFrame, then ReadFrame or DropFrame, between Start and
// Stop; nothing else calls a started source.
#pragma once

#include <framework/media_type_record.h>
#include <platform/dshow.h>
#include <platform/kernel.h>
#include <vector>

namespace stockfilters {

struct CaptureFormat {
    GUID subtype = MEDIASUBTYPE_RGB565; // RGB565 or RGB24
    LONG width = 0;
    LONG height = 0;
    REFERENCE_TIME frameDuration = 0;

    WORD BitCount() const { return subtype == MEDIASUBTYPE_RGB24 ? 24 : 16; }
    LONG Stride() const { return ((width * BitCount() + 31) / 32) * 4; }
    LONG ImageSize() const { return Stride() * height; }
};

// The media type of a format: MEDIATYPE_Video, FORMAT_VideoInfo, rows
// bottom-up; RGB565 as BI_BITFIELDS with its masks after the header.
void MakeCaptureType(const CaptureFormat& format, framework::MediaTypeRecord* mt);

class CaptureSource {
public:
    virtual ~CaptureSource() = default;

    // What it can deliver, most wanted first; never empty.
    virtual const std::vector<CaptureFormat>& Formats() const = 0;
    // Starts capturing in one of Formats().
    virtual HRESULT Start(const CaptureFormat& format) = 0;
    // Waits for the next frame: S_OK when one is ready, S_FALSE when stop
    // was set first, a failure when the camera failed.
    virtual HRESULT WaitFrame(HANDLE stop) = 0;
    // Writes the ready frame into buffer (at least ImageSize() bytes); a
    // failure when the frame was bad (it is dropped).
    virtual HRESULT ReadFrame(BYTE* buffer, LONG size) = 0;
    // Lets the ready frame go unread.
    virtual void DropFrame() = 0;
    // How many frames the camera produced and let go, unseen, before the
    // ready one because the thread came late (0 when it cannot tell).
    virtual LONG FramesMissed() const { return 0; }
    virtual void Stop() = 0;
};

} // namespace stockfilters
