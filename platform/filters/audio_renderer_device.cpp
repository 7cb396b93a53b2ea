// The audio renderer's SDL2 output and its media type check.
#include "audio_renderer_device.h"

#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace stockfilters {
namespace {

// Checks wave formats and plays PCM through an SDL device that is fed by a queue. ParseAudioType
// fills the AudioFormat that Open takes, and the object Open returns owns one open device and one
// hold on SDL's audio subsystem, both given back by its destructor. The played position is not
// reported by SDL but worked out as handedOut_ less what still waits, so Queue and Clear have to
// keep that count in step.
constexpr DWORD kMinRate = 1000;
constexpr DWORD kMaxRate = 384000;
constexpr WORD kMaxChannels = 8;
constexpr Uint16 kDeviceFrames = 1024; // SDL's buffer: about 23 ms at 44.1 kHz

bool AudioDisabled()
{
    const char* setting = std::getenv("CORVANE_AUDIO");
    return setting && std::strcmp(setting, "none") == 0;
}

} // namespace

HRESULT ParseAudioType(const AM_MEDIA_TYPE& mt, AudioFormat* out)
{
    if (mt.majortype != MEDIATYPE_Audio || mt.subtype != MEDIASUBTYPE_PCM ||
        mt.formattype != FORMAT_WaveFormatEx)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // PCM may come without cbSize (the 16-byte PCMWAVEFORMAT).
    constexpr ULONG kPcmFormatSize = offsetof(WAVEFORMATEX, cbSize);
    if (!mt.pbFormat || mt.cbFormat < kPcmFormatSize) return VFW_E_TYPE_NOT_ACCEPTED;
    WAVEFORMATEX wf{};
    // A 16-byte block leaves cbSize at the zero set above, and a longer one is cut to the
    // structure.
    std::memcpy(&wf, mt.pbFormat, std::min<size_t>(mt.cbFormat, sizeof wf));
    if (wf.wFormatTag != WAVE_FORMAT_PCM || wf.wBitsPerSample != 16) return VFW_E_TYPE_NOT_ACCEPTED;
    // This also makes blockAlign at least 2, so RenderSample can divide by it.
    if (wf.nChannels < 1 || wf.nChannels > kMaxChannels || wf.nBlockAlign != wf.nChannels * 2)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // At the upper limits, 384000 frames of 16 bytes make 6144000 bytes a second, which fits a
    // DWORD.
    if (wf.nSamplesPerSec < kMinRate || wf.nSamplesPerSec > kMaxRate) return VFW_E_TYPE_NOT_ACCEPTED;
    if (out) {
        out->samplesPerSecond = wf.nSamplesPerSec;
        out->channels = wf.nChannels;
        out->blockAlign = wf.nBlockAlign;
        out->bytesPerSecond = wf.nSamplesPerSec * wf.nBlockAlign; // derived, not trusted from the block
    }
    return S_OK;
}

std::unique_ptr<AudioDevice> AudioDevice::Open(const AudioFormat& format, std::string* reason)
{
    if (AudioDisabled()) {
        *reason = "CORVANE_AUDIO=none";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *reason = std::string("SDL audio: ") + SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.samplesPerSecond);
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = kDeviceFrames;
    want.callback = nullptr;                                                   // fed through SDL_QueueAudio
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0); // SDL converts for the device
    if (id == 0) {
        *reason = std::string("no audio device: ") + SDL_GetError();
        // SDL counts subsystem starts, so each success above needs one quit on every way out.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<AudioDevice> device(new (std::nothrow) AudioDevice(id, format));
    if (!device) {
        SDL_CloseAudioDevice(id);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        *reason = "out of memory";
    }
    return device;
}

AudioDevice::~AudioDevice()
{
    SDL_CloseAudioDevice(id_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioDevice::Queue(const BYTE* data, uint32_t bytes)
{
    if (SDL_QueueAudio(id_, data, bytes) != 0) return false;
    // Counted only once SDL has taken the bytes; a refused block leaves the position unchanged.
    handedOut_ += bytes;
    return true;
}

void AudioDevice::Clear()
{
    // Read before clearing, when the size is still known. With 10000 bytes handed out and 4000
    // waiting, the count drops to 6000 and ConsumedBytes stays at 6000.
    uint64_t queued = SDL_GetQueuedAudioSize(id_);
    SDL_ClearQueuedAudio(id_);
    handedOut_ -= std::min<uint64_t>(queued, handedOut_.load());
}

void AudioDevice::SetPlaying(bool playing)
{
    SDL_PauseAudioDevice(id_, playing ? 0 : 1);
}

uint64_t AudioDevice::QueuedBytes() const
{
    return SDL_GetQueuedAudioSize(id_);
}

uint64_t AudioDevice::ConsumedBytes() const
{
    uint64_t handedOut = handedOut_.load();
    uint64_t queued = QueuedBytes();
    // SDL can hold a block that Queue has not yet counted; if that makes queued the larger, the
    // answer is 0 instead of a wrapped number.
    return handedOut > queued ? handedOut - queued : 0;
}

} // namespace stockfilters
