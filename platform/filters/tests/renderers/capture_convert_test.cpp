// The camera frame converter: YUYV and Motion JPEG to bottom-up RGB565 and
// RGB24 rows, and bad input refused without reading past it.
#include "video_capture_convert.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace renderers::testing {
namespace {

using stockfilters::FrameConverter;

// Small enough to reason about by hand: a YUYV row is 32 bytes, an RGB565 row 32 and an RGB24 row
// 48, and each half of the picture is four rows.
constexpr int kW = 16, kH = 8;

// A YUYV picture whose top half has luma `top`, the bottom half `bottom`,
// with chroma (u, v).
std::vector<uint8_t> Yuyv(uint8_t top, uint8_t bottom, uint8_t u = 128, uint8_t v = 128)
{
    std::vector<uint8_t> frame(kW * 2 * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; x += 2) {
            // Four bytes hold two pixels that share one pair of chroma values, hence the step of 2
            // in x. For x = 6, y = 1 the offset is 32 + 12 = 44.
            uint8_t* p = &frame[y * kW * 2 + x * 2];
            uint8_t luma = y < kH / 2 ? top : bottom;
            p[0] = luma, p[1] = u, p[2] = luma, p[3] = v;
        }
    return frame;
}

// `row` counts from the start of the buffer, so in a bottom-up picture row 0 is the lowest line.
uint16_t Pixel565(const std::vector<uint8_t>& out, int row, int x)
{
    uint16_t p;
    std::memcpy(&p, &out[row * kW * 2 + x * 2], 2);
    return p;
}

// A JPEG of the same halves, made with FFmpeg's encoder.
std::vector<uint8_t> Jpeg(uint8_t top, uint8_t bottom)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    // An empty result stands for any failure, here or further down; the tests check the size
    // before they use the bytes.
    if (!codec) return {};
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = kW;
    c->height = kH;
    // 4:2:2 chroma has half the width but the full height, so the fill below writes kW / 2 bytes
    // in every one of the kH rows. The J marks full-range luma, where 0 is black and 255 white.
    c->pix_fmt = AV_PIX_FMT_YUVJ422P;
    c->time_base = AVRational{1, 15};
    std::vector<uint8_t> jpeg;
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    f->format = c->pix_fmt;
    f->width = kW;
    f->height = kH;
    if (avcodec_open2(c, codec, nullptr) == 0 && av_frame_get_buffer(f, 0) == 0) {
        for (int y = 0; y < kH; ++y) {
            // Rows are stepped by linesize, since FFmpeg may pad them beyond the picture's width.
            std::memset(f->data[0] + y * f->linesize[0], y < kH / 2 ? top : bottom, kW);
            std::memset(f->data[1] + y * f->linesize[1], 128, kW / 2);
            std::memset(f->data[2] + y * f->linesize[2], 128, kW / 2);
        }
        // The packet's bytes are copied out before the packet is freed below.
        if (avcodec_send_frame(c, f) == 0 && avcodec_receive_packet(c, p) == 0)
            jpeg.assign(p->data, p->data + p->size);
    }
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return jpeg;
}

TEST(CaptureConvertTest, YuyvBecomesBottomUpRgb565)
{
    FrameConverter converter;
    ASSERT_TRUE(converter.Init(FrameConverter::Input::Yuyv, kW, kH, kW * 2, MEDIASUBTYPE_RGB565));
    std::vector<uint8_t> in = Yuyv(235, 16); // white above, black below
    // The 0x55 fill would show up as pixel 0x5555 wherever the converter left a row unwritten.
    std::vector<uint8_t> out(kW * kH * 2, 0x55);
    ASSERT_TRUE(converter.Convert(in.data(), in.size(), out.data(), out.size()));
    EXPECT_EQ(Pixel565(out, 0, 3), 0x0000) << "the first row in memory is the picture's bottom";
    // Luma 235 and 16 with neutral chroma are white and black in limited range. They must spread
    // to the full 0xFFFF and 0x0000, which a conversion without range expansion would miss.
    EXPECT_EQ(Pixel565(out, kH - 1, 3), 0xFFFF);
}

TEST(CaptureConvertTest, YuyvBecomesBlueGreenRedRgb24)
{
    FrameConverter converter;
    ASSERT_TRUE(converter.Init(FrameConverter::Input::Yuyv, kW, kH, kW * 2, MEDIASUBTYPE_RGB24));
    // In BT.601 limited range, Y 81, U 90 and V 240 make pure red. The bounds below leave room for
    // rounding while still telling the byte order.
    std::vector<uint8_t> in = Yuyv(81, 81, 90, 240); // red
    std::vector<uint8_t> out(kW * 3 * kH);           // 48 bytes a row: already a multiple of 4
    ASSERT_TRUE(converter.Convert(in.data(), in.size(), out.data(), out.size()));
    EXPECT_LT(out[0], 40);  // blue
    EXPECT_LT(out[1], 40);  // green
    EXPECT_GT(out[2], 215); // red
}

TEST(CaptureConvertTest, MotionJpegIsDecodedAndScaledToThePicture)
{
    std::vector<uint8_t> jpeg = Jpeg(255, 0);
    ASSERT_FALSE(jpeg.empty());
    FrameConverter converter;
    // Compressed frames have no fixed row length, so the stride is 0.
    ASSERT_TRUE(converter.Init(FrameConverter::Input::Mjpeg, kW, kH, 0, MEDIASUBTYPE_RGB565));
    std::vector<uint8_t> out(kW * kH * 2);
    ASSERT_TRUE(converter.Convert(jpeg.data(), jpeg.size(), out.data(), out.size()));
    // Shifting by 11 leaves the five bits of red, 0 to 31. The bounds are loose because JPEG is
    // lossy.
    EXPECT_LT(Pixel565(out, 0, 8) >> 11, 4);       // bottom: dark
    EXPECT_GT(Pixel565(out, kH - 1, 8) >> 11, 27); // top: bright
}

TEST(CaptureConvertTest, BadFramesAreRefused)
{
    FrameConverter yuyv;
    ASSERT_TRUE(yuyv.Init(FrameConverter::Input::Yuyv, kW, kH, kW * 2, MEDIASUBTYPE_RGB565));
    std::vector<uint8_t> in = Yuyv(235, 16);
    std::vector<uint8_t> out(kW * kH * 2, 0x55);
    EXPECT_FALSE(yuyv.Convert(in.data(), in.size() - 1, out.data(), out.size())) << "a short frame";
    EXPECT_FALSE(yuyv.Convert(in.data(), in.size(), out.data(), out.size() - 1)) << "a short picture";
    // Both refusals must come before anything is written. The full frame is 32 × 8 = 256 bytes, so
    // the first call was one byte short at 255.
    EXPECT_EQ(out, std::vector<uint8_t>(kW * kH * 2, 0x55));

    FrameConverter mjpeg;
    ASSERT_TRUE(mjpeg.Init(FrameConverter::Input::Mjpeg, kW, kH, 0, MEDIASUBTYPE_RGB565));
    // A JPEG starts with the bytes FF D8, which this filler never contains.
    std::vector<uint8_t> garbage(300, 0xA7);
    EXPECT_FALSE(mjpeg.Convert(garbage.data(), garbage.size(), out.data(), out.size()));
    std::vector<uint8_t> jpeg = Jpeg(255, 0);
    // This makes sure that 40 bytes are a real cut and that the call below stays inside the
    // vector.
    ASSERT_GT(jpeg.size(), 40u);
    // Unlike the filler, this input begins as a proper JPEG, so the refusal has to come from the
    // missing rest.
    EXPECT_FALSE(mjpeg.Convert(jpeg.data(), 40, out.data(), out.size())) << "a cut JPEG";

    FrameConverter refused;
    // Sixteen YUYV pixels need 32 bytes a row, and a stride of kW offers only 16.
    EXPECT_FALSE(refused.Init(FrameConverter::Input::Yuyv, kW, kH, kW, MEDIASUBTYPE_RGB565))
        << "rows too short";
    EXPECT_FALSE(refused.Init(FrameConverter::Input::Yuyv, kW, kH, kW * 2, MEDIASUBTYPE_YUY2));
}

} // namespace
} // namespace renderers::testing
