/*
 * Turns decoded AVFrames into RGB samples for the output pin. While the pins connect, output types
 * are proposed from the input picture and checked against it; StreamingStarts then stores the
 * agreed type in format_ and picture_, which DeliverFrame and Convert use for each frame.
 * DeliverFrame settles a frame's time, drops preroll, fetches a sample, has Convert fill it and
 * passes it downstream. The scaler context is kept from frame to frame and released when streaming
 * stops.
 */
#include "video_decoder.h"

#include "stock_clsids.h"

#include <cstdlib>
#include <framework/com_ref.h>

namespace stockfilters {
namespace {

using framework::ComRef;
using framework::MediaTypeRecord;

// Room after each picture: some of libswscale's vector writers store a few
// bytes past the last pixel they were asked for.
constexpr LONG kWriteSlack = 64;

const REGPINTYPES kInputTypes[] = {{&MEDIATYPE_Video, &GUID_NULL}};
const REGPINTYPES kOutputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB565},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
};
const REGFILTERPINS kPins[] = {
    {const_cast<LPWSTR>(u"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kInputTypes},
    {const_cast<LPWSTR>(u"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kOutputTypes},
};

// The sign of biHeight only gives the row order, so size sums and comparisons take the magnitude:
// -144 and 144 are both 144 rows.
LONG PictureHeight(const BITMAPINFOHEADER& picture)
{
    return std::labs(picture.biHeight);
}

} // namespace

const framework::FilterSetup VideoDecoder::kSetup = {&CLSID_StockVideoDecoder, u"Video Decoder", MERIT_NORMAL,
                                                     2, kPins};

framework::ComObjectBase* VideoDecoder::Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) VideoDecoder(outer);
    if (!filter) {
        *hr = E_OUTOFMEMORY;
        return nullptr;
    }
    *hr = filter->MakePins();
    // The filter is returned even when MakePins failed, so a non-null result alone is no success;
    // *hr decides.
    return filter;
}

VideoDecoder::VideoDecoder(IUnknown* outer)
    : DecoderFilter(outer, CLSID_StockVideoDecoder, AVMEDIA_TYPE_VIDEO)
{
}

HRESULT VideoDecoder::ProposeOutputType(int index, const AM_MEDIA_TYPE& input, MediaTypeRecord* mt)
{
    const RgbFormat* format = RgbFormatAt(index);
    if (!format) return VFW_S_NO_MORE_ITEMS;
    BITMAPINFOHEADER picture;
    REFERENCE_TIME frameTime = 0;
    if (!ReadVideoPicture(input, picture, frameTime)) return VFW_S_NO_MORE_ITEMS;
    return MakeRgbType(*format, picture.biWidth, PictureHeight(picture), frameTime, *mt);
}

HRESULT VideoDecoder::CheckOutputType(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output)
{
    BITMAPINFOHEADER in, out;
    REFERENCE_TIME frameTime = 0;
    const RgbFormat* format = nullptr;
    if (!ReadVideoPicture(input, in, frameTime) || FAILED(ReadRgbType(output, format, out)))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A 16-bit DIB marked BI_RGB means 5-5-5 pixels, so RGB565 has to come as BI_BITFIELDS with
    // its masks; the other depths must be BI_RGB.
    DWORD compression = format->bits == 16 ? BI_BITFIELDS : BI_RGB;
    // Heights are compared without their sign, which lets downstream choose top-down rows. The
    // width must match exactly.
    bool sameSize = out.biWidth == in.biWidth && PictureHeight(out) == PictureHeight(in);
    return sameSize && out.biCompression == compression ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

ALLOCATOR_PROPERTIES VideoDecoder::OutputBuffers(const AM_MEDIA_TYPE& output)
{
    const RgbFormat* format = nullptr;
    BITMAPINFOHEADER picture{};
    LONG size = 0;
    // A type that cannot be read leaves size at 0. For 176 x 144 in RGB565 the stride is 352, the
    // picture 50688 bytes and the buffer, with the slack, 50752.
    if (SUCCEEDED(ReadRgbType(output, format, picture)))
        size = DibStride(picture.biWidth, format->bits) * PictureHeight(picture);
    // Two pictures: one shown by the renderer while the next is decoded.
    return {2, size + kWriteSlack, 16, 0};
}

HRESULT VideoDecoder::StreamingStarts()
{
    HRESULT hr = ReadRgbType(OutputType(), format_, picture_);
    if (FAILED(hr)) return hr;
    BITMAPINFOHEADER in;
    // With frameTime_ at 0, DeliverFrame neither extrapolates missing stamps nor sets stop times.
    if (!ReadVideoPicture(InputType(), in, frameTime_)) frameTime_ = 0;
    scaler_.reset();
    hasLast_ = false;
    return S_OK;
}

void VideoDecoder::StreamingStops()
{
    scaler_.reset();
}

void VideoDecoder::Flushed()
{
    // The next picture may come from elsewhere in the stream, so an unstamped one must not be
    // timed from the picture before the flush.
    hasLast_ = false;
}

HRESULT VideoDecoder::DeliverFrame(AVFrame& frame)
{
    REFERENCE_TIME start = frame.best_effort_timestamp;
    // With a frame time of 400000 and the last start at 800000, an unstamped frame gets 1200000.
    // The start is remembered below before the preroll test, so dropped frames keep the count
    // going too.
    if (start == AV_NOPTS_VALUE && hasLast_ && frameTime_ > 0) start = lastStart_ + frameTime_;
    bool hasTime = start != AV_NOPTS_VALUE;
    if (hasTime) {
        hasLast_ = true;
        lastStart_ = start;
    }
    REFERENCE_TIME stop = start + frameTime_;
    bool hasStop = hasTime && frameTime_ > 0;
    // With a frame time of 400000, a start of -400000 ends at 0 and is dropped, while -100000 ends
    // at 300000 and is shown. Without a duration only the start can decide.
    if (hasTime && (hasStop ? stop <= 0 : start < 0)) return S_OK; // preroll before the segment start

    ComRef<IMediaSample> sample;
    HRESULT hr = GetDeliveryBuffer(sample.Out());
    if (FAILED(hr)) return hr;
    BYTE* buffer = nullptr;
    hr = sample->GetPointer(&buffer);
    if (FAILED(hr)) return hr;
    LONG size = DibStride(picture_.biWidth, format_->bits) * PictureHeight(picture_);
    // Checked before Convert, which writes the whole picture without knowing the buffer's length.
    if (sample->GetSize() < size) return VFW_E_BUFFER_OVERFLOW;
    hr = Convert(frame, buffer);
    if (FAILED(hr)) return hr;
    sample->SetActualDataLength(size);
    sample->SetTime(hasTime ? &start : nullptr, hasStop ? &stop : nullptr);
    sample->SetSyncPoint(TRUE);
    return Deliver(sample.get());
}

// Converts, scales if the stream's pictures differ from the connected size,
// and lays the rows out bottom-up by writing them backwards.
HRESULT VideoDecoder::Convert(const AVFrame& frame, BYTE* buffer)
{
    int width = picture_.biWidth, height = PictureHeight(picture_);
    // sws_getCachedContext returns the old context if the parameters still match, else frees it
    // and makes a new one. Ownership is therefore given up with release() first; keeping it would
    // free the context twice.
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame.width, frame.height,
                                       AVPixelFormat(frame.format), width, height, format_->pixels,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler_) return E_OUTOFMEMORY;
    int stride = DibStride(width, format_->bits);
    uint8_t* rows[4] = {buffer, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    if (picture_.biHeight > 0) {
        // For 144 rows of 352 bytes, the first picture row goes to offset 143 * 352 = 50336 and
        // each later row 352 bytes lower, so the last lands at offset 0.
        rows[0] = buffer + ptrdiff_t(height - 1) * stride;
        strides[0] = -stride;
    }
    sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, rows, strides);
    return S_OK;
}

} // namespace stockfilters
