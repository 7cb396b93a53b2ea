// The class table of stockfilters.so and its exports. Every stock filter is
// one row here, and nothing else names the set: adding a filter is one more
// row below, with the filter's Create and its FilterSetup (merit, pins and
// their types) kept beside the filter in its own files. DllRegisterServer
// registers the rows in this order with COM and the filter mapper.
//
// Merits make intelligent connect build splitter -> decoder -> renderer: the
// splitter and the decoders register MERIT_NORMAL with "any video" / "any
// audio" inputs, the renderers MERIT_PREFERRED, so that an uncompressed
// output (a WAV file's PCM) reaches its renderer directly and a compressed
// one is offered to the decoders.
#include "audio_decoder.h"
#include "audio_renderer.h"
#include "media_splitter.h"
#include "stock_clsids.h"
#include "video_capture.h"
#include "video_decoder.h"
#include "video_renderer.h"

#include <framework/com_server.h>

namespace {

using framework::ClassTemplate;
using stockfilters::AudioDecoder;
using stockfilters::MediaSplitter;
using stockfilters::VideoDecoder;

const ClassTemplate kClasses[] = {
    {u"Media Splitter", &CLSID_StockSplitter, &MediaSplitter::Create, nullptr, &MediaSplitter::kSetup},
    {u"Video Decoder", &CLSID_StockVideoDecoder, &VideoDecoder::Create, nullptr, &VideoDecoder::kSetup},
    {u"Audio Decoder", &CLSID_StockAudioDecoder, &AudioDecoder::Create, nullptr, &AudioDecoder::kSetup},
    {u"Video Renderer", &CLSID_VideoRenderer, &stockfilters::VideoRenderer::Create, nullptr,
     &stockfilters::VideoRenderer::kSetup},
    {u"Audio Renderer", &CLSID_AudioRender, &stockfilters::AudioRenderer::Create, nullptr,
     &stockfilters::AudioRenderer::kSetup},
    {u"Video Capture", &CLSID_VideoCapture, &stockfilters::VideoCaptureFilter::Create, nullptr,
     &stockfilters::VideoCaptureFilter::kSetup},
};

}  // namespace

FRAMEWORK_COM_SERVER(kClasses)
