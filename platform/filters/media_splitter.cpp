/*
 * Builds pins from an opened media file and starts, stops and restarts the threads that feed them.
 * Load fills file_ and pins_ and publishes the pins by storing pinCount_ last; Pause, Stop and
 * SetPositions drive the run through StartRun, AbortRun and JoinRun. AbortRun has to precede
 * JoinRun, since it ends the queue waits that would keep a thread from finishing. position_ holds
 * the segment that StartRun snapshots and CurrentPosition builds on.
 */
#include "media_splitter.h"

#include "media_types.h"
#include "splitter_output_pin.h"
#include "splitter_reader.h"
#include "stock_clsids.h"

#include <algorithm>
#include <framework/media_type_record.h>
#include <framework/wide_string.h>

namespace stockfilters {
namespace {

using framework::LockGuard;

// Streams beyond this many are left out: nothing plays that many at once.
constexpr int kMaxPins = 16;

const REGPINTYPES kVideoAny = {&MEDIATYPE_Video, &GUID_NULL};
const REGPINTYPES kAudioAny = {&MEDIATYPE_Audio, &GUID_NULL};
// Neither kind is rendered here; both are outputs that may be absent or occur several times, as a
// file may lack a kind or hold several streams of it.
const REGFILTERPINS kPins[] = {
    {const_cast<LPWSTR>(u"Video"), FALSE, TRUE, TRUE, TRUE, &CLSID_NULL, nullptr, 1, &kVideoAny},
    {const_cast<LPWSTR>(u"Audio"), FALSE, TRUE, TRUE, TRUE, &CLSID_NULL, nullptr, 1, &kAudioAny},
};

// "Video", "Audio", then "Video 2", ... for further streams of a kind.
std::u16string PinName(AVMediaType kind, int number)
{
    std::u16string name = kind == AVMEDIA_TYPE_VIDEO ? u"Video" : u"Audio";
    if (number > 1) {
        name += u' ';
        for (char c : std::to_string(number))
            name += char16_t(c);
    }
    return name;
}

} // namespace

const framework::FilterSetup MediaSplitter::kSetup = {&CLSID_StockSplitter, u"Media Splitter", MERIT_NORMAL,
                                                      2, kPins};

framework::ComObjectBase* MediaSplitter::Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) MediaSplitter(outer);
    if (!filter) *hr = E_OUTOFMEMORY;
    return filter;
}

MediaSplitter::MediaSplitter(IUnknown* outer) : FilterBase(outer, &lock_, CLSID_StockSplitter) {}

MediaSplitter::~MediaSplitter()
{
    // Joined here, while the file, the pins and position_ that the run was given still exist.
    AbortRun();
    JoinRun();
}

HRESULT MediaSplitter::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IFileSourceFilter) return ReturnInterface(static_cast<IFileSourceFilter*>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags) return ReturnInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return FilterBase::InnerQueryInterface(riid, ppv);
}

// The pin list changes once, when Load makes the pins.
LONG MediaSplitter::PinListVersion()
{
    return PinCount() > 0 ? 2 : 1;
}

framework::PinBase* MediaSplitter::PinAt(int index)
{
    // PinCount's acquire load pairs with the release store in Load, so an index below it finds a
    // finished pin without the lock.
    if (index < 0 || index >= PinCount()) return nullptr;
    return pins_[size_t(index)].get();
}

HRESULT MediaSplitter::Load(LPCOLESTR fileName, const AM_MEDIA_TYPE*)
{
    if (!fileName) return E_POINTER;
    LockGuard guard(&lock_);
    if (file_) return E_UNEXPECTED;
    std::unique_ptr<MediaFile> file;
    HRESULT hr = MediaFile::Open(fileName, file);
    if (FAILED(hr)) return hr;
    file_ = std::move(file);
    hr = MakePins();
    if (FAILED(hr)) {
        // Back to the unloaded state, so Load can be tried again; the pins go before the file they
        // were made from.
        pins_.clear();
        file_.reset();
        return hr;
    }
    fileName_ = fileName;
    position_.Reset(file_->Duration());
    pinCount_.store(int(pins_.size()), std::memory_order_release);
    return S_OK;
}

HRESULT MediaSplitter::MakePins()
{
    int videos = 0, audios = 0;
    for (int i = 0; i < file_->StreamCount() && int(pins_.size()) < kMaxPins; ++i) {
        const AVStream& stream = file_->Stream(i);
        framework::MediaTypeRecord type;
        HRESULT hr = MediaTypeForStream(stream, type);
        if (FAILED(hr)) return hr;
        // S_FALSE marks a stream with no usable media type; it takes no pin and no number, so the
        // names stay consecutive.
        if (hr != S_OK) continue;
        AVMediaType kind = stream.codecpar->codec_type;
        int number = kind == AVMEDIA_TYPE_VIDEO ? ++videos : ++audios;
        auto pin = std::unique_ptr<SplitterOutputPin>(new (std::nothrow) SplitterOutputPin(
            this, &lock_, PinName(kind, number).c_str(), i, *stream.codecpar, type));
        if (!pin || !pin->Name()) return E_OUTOFMEMORY;
        pins_.push_back(std::move(pin));
    }
    return pins_.empty() ? VFW_E_INVALID_FILE_FORMAT : S_OK;
}

HRESULT MediaSplitter::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt)
{
    if (!fileName) return E_POINTER;
    *fileName = nullptr;
    LockGuard guard(&lock_);
    if (!file_) return E_FAIL;
    HRESULT hr = framework::DuplicateTaskString(fileName_.c_str(), fileName);
    if (FAILED(hr)) return hr;
    if (mt) {
        framework::ResetMediaType(*mt);
        mt->majortype = MEDIATYPE_Stream;
    }
    return S_OK;
}

HRESULT MediaSplitter::Pause()
{
    LockGuard guard(&lock_);
    // Read before PauseBase changes the state: only leaving Stopped starts a run, while Running to
    // Paused keeps the one already going.
    bool starting = IsStopped();
    HRESULT hr = PauseBase();
    if (FAILED(hr) || !starting) return hr;
    hr = StartRun();
    if (FAILED(hr)) {
        AbortRun();
        FilterBase::Stop();
        JoinRun();
    }
    return hr;
}

HRESULT MediaSplitter::Stop()
{
    LockGuard guard(&lock_);
    AbortRun();                      // the queues' waits end
    HRESULT hr = FilterBase::Stop(); // decommit: a wait for a buffer ends
    JoinRun();
    return hr;
}

HRESULT MediaSplitter::StartRun()
{
    std::vector<SplitterOutputPin*> connected;
    for (auto& pin : pins_)
        if (pin->IsConnected()) connected.push_back(pin.get());
    if (connected.empty()) return S_OK;
    // One snapshot, so the pins and the reader begin from the same segment even if position_
    // changes meanwhile.
    Segment segment = position_.Current();
    for (SplitterOutputPin* pin : connected) {
        HRESULT hr = pin->StartDelivery(segment);
        // Pins before this one may already be delivering; Pause and SetPositions both answer a
        // failure with AbortRun and JoinRun.
        if (FAILED(hr)) return hr;
    }
    reader_.reset(new (std::nothrow) SplitterReader(*file_, connected, segment, position_));
    if (!reader_) return E_OUTOFMEMORY;
    return reader_->Start();
}

void MediaSplitter::AbortRun()
{
    for (auto& pin : pins_)
        pin->Queue().Abort();
}

void MediaSplitter::JoinRun()
{
    if (reader_) reader_->Join();
    reader_.reset();
    for (auto& pin : pins_)
        pin->JoinDelivery();
}

REFERENCE_TIME MediaSplitter::CurrentPosition()
{
    Segment segment = position_.Current();
    REFERENCE_TIME reached = 0;
    // LastSent counts from the segment start: with start 50,000,000 and pins at 20,000,000 and
    // 18,000,000 the result is 70,000,000, or the stop if that is earlier.
    for (int i = 0; i < PinCount(); ++i)
        reached = std::max(reached, pins_[size_t(i)]->LastSent());
    return std::min(segment.start + reached, segment.stop);
}

HRESULT MediaSplitter::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    LockGuard guard(&lock_);
    bool startMoved = false;
    HRESULT hr = position_.Apply(current, currentFlags, stop, stopFlags, CurrentPosition(), startMoved);
    // A call that leaves the start alone needs no restart, and a result other than S_OK goes back
    // as it is.
    if (hr != S_OK || !startMoved) return hr;
    if (IsStopped()) {
        for (auto& pin : pins_)
            pin->ForgetProgress(); // the next run starts at the new start
        return S_OK;
    }

    // Restart the run at the new start. The flush releases whatever holds the
    // delivery threads downstream, so that they can be joined.
    AbortRun();
    for (auto& pin : pins_)
        if (pin->IsConnected()) pin->SendBeginFlush();
    // Joined between the two flush calls, so no sample of the old run can follow EndFlush
    // downstream.
    JoinRun();
    for (auto& pin : pins_)
        if (pin->IsConnected()) pin->SendEndFlush();
    hr = StartRun();
    if (FAILED(hr)) {
        AbortRun();
        JoinRun();
    }
    return hr;
}

} // namespace stockfilters
