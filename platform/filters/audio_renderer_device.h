// AudioDevice: the audio renderer's output, SDL2's default playback device
// fed through SDL's queue (SDL_QueueAudio), for 16-bit PCM.
//
// Open answers null, with the reason, when there is no device: the setting
// CORVANE_AUDIO=none, SDL_INIT_AUDIO failing, or the device refusing to
// open. The renderer then paces by the clock alone. The device starts paused;
// SDL converts our format to the device's. Every method is safe from any
// thread (SDL locks its queue); the counts are the bytes handed to SDL since
// opening, so ConsumedBytes only grows while the device plays.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <platform/dshow.h>
#include <string>

namespace stockfilters {

struct AudioFormat {
    DWORD samplesPerSecond = 0;
    WORD channels = 0;
    WORD blockAlign = 0; // bytes per frame of all channels
    DWORD bytesPerSecond = 0;

    REFERENCE_TIME Duration(uint64_t bytes) const
    {
        return bytesPerSecond ? static_cast<REFERENCE_TIME>(bytes * 10000000ull / bytesPerSecond) : 0;
    }
    bool operator==(const AudioFormat&) const = default;
};

// S_OK and *out when mt is 16-bit PCM the renderer plays (out may be null);
// VFW_E_TYPE_NOT_ACCEPTED otherwise.
HRESULT ParseAudioType(const AM_MEDIA_TYPE& mt, AudioFormat* out);

class AudioDevice {
public:
    static std::unique_ptr<AudioDevice> Open(const AudioFormat& format, std::string* reason);
    // Closes the device and drops what it had queued.
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    const AudioFormat& Format() const { return format_; }
    bool Queue(const BYTE* data, uint32_t bytes);
    // Drops everything queued and not yet played.
    void Clear();
    void SetPlaying(bool playing);
    uint64_t QueuedBytes() const;                             // waiting to play
    uint64_t ConsumedBytes() const;                           // taken by the device since opening
    uint64_t TotalBytes() const { return handedOut_.load(); } // queued since opening, less cleared

private:
    AudioDevice(uint32_t id, const AudioFormat& format) : id_(id), format_(format) {}

    const uint32_t id_;
    const AudioFormat format_;
    std::atomic<uint64_t> handedOut_{0}; // bytes queued since opening, minus cleared ones
};

} // namespace stockfilters
