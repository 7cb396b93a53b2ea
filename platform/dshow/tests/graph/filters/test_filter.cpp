/*
 * Runs a filter whose answers follow a behaviour record that Configure can replace at any time.
 * The state methods and the interface query work on a copy of it taken under behaviourLock_, so
 * base-class and graph calls are made with that lock free. Each state change first takes the next
 * number of a counter shared by the filters, then may be refused by the script. A cueing Pause
 * leaves GetState waiting until Cue wakes it. Clock calls go on to an inner clock that Configure
 * creates.
 */
#include "test_filter.h"

#include <chrono>

#include <framework/com_ref.h>
#include <platform/com.h>

#include "test_pins.h"

namespace graphtest {
namespace {

// Orders the state changes of every filter of the library.
std::atomic<LONG> g_stamp{0};

} // namespace

void AskGraph(IFilterGraph* graph, IBaseFilter* self);

// lock_ is a member and so not yet constructed when its address goes to FilterBase; the base
// constructor must not lock it. Owner() is called after the base is complete.
TestFilter::TestFilter(IUnknown* outer, REFCLSID clsid, const framework::FilterSetup* setup, ULONG miscFlags)
    : FilterBase(outer, &lock_, clsid), setup_(setup), miscFlags_(miscFlags), videoWindow_(Owner())
{
}

TestFilter::~TestFilter()
{
    // Done in the destructor's body, while lock_, which the pins share, still exists.
    for (framework::PinBase* pin : pins_)
        delete pin;
    if (clock_) clock_->Release();
}

HRESULT TestFilter::InnerQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IGraphTestFilter) return ReturnInterface(static_cast<IGraphTestFilter*>(this), ppv);
    // A filter created with flags of 0 doesn't offer the interface at all.
    if (riid == IID_IAMFilterMiscFlags && miscFlags_)
        return ReturnInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    // Clock and video window are offered as the latest Configure says, so a test configures the
    // filter before the graph asks for them.
    const GraphTestBehaviour b = Behaviour();
    if (riid == IID_IReferenceClock && b.clock)
        return ReturnInterface(static_cast<IReferenceClock*>(this), ppv);
    if (riid == IID_IVideoWindow && b.videoWindow) return ReturnInterface(&videoWindow_, ppv);
    return FilterBase::InnerQueryInterface(riid, ppv);
}

framework::PinBase* TestFilter::PinAt(int index)
{
    // PinCount is virtual, so a derived filter can make its pins at this point. An index equal to
    // the count gives null.
    return index >= 0 && index < PinCount() ? pins_[size_t(index)] : nullptr;
}

GraphTestBehaviour TestFilter::Behaviour() const
{
    std::lock_guard guard(behaviourLock_);
    return behaviour_;
}

bool TestFilter::HasOutputs() const
{
    for (framework::PinBase* pin : pins_)
        if (pin->Direction() == PINDIR_OUTPUT) return true;
    return false;
}

TestInputPin* TestFilter::AddInput(const WCHAR* name, REFGUID major)
{
    auto* pin = new TestInputPin(this, name, major);
    pins_.push_back(pin);
    return pin;
}

TestOutputPin* TestFilter::AddOutput(const WCHAR* name, TypeList offered)
{
    // Links the output to the input added last, or to none for a source. An input must therefore
    // be added before the output that belongs to it.
    framework::PinBase* input = nullptr;
    for (framework::PinBase* pin : pins_)
        if (pin->Direction() == PINDIR_INPUT) input = pin;
    auto* pin = new TestOutputPin(this, name, std::move(offered), input);
    pins_.push_back(pin);
    return pin;
}

// --- State changes ---------------------------------------------------------------------

HRESULT TestFilter::Stop()
{
    // Stamped before the base class acts, so the number gives the order in which the calls
    // arrived.
    stamps_[State_Stopped] = ++g_stamp;
    return FilterBase::Stop();
}

HRESULT TestFilter::Pause()
{
    // A Pause that the script refuses below is stamped too.
    stamps_[State_Paused] = ++g_stamp;
    const GraphTestBehaviour b = Behaviour();
    if (FAILED(b.pause)) return b.pause;
    // Read before the base Pause changes the state.
    const bool fromStopped = IsStopped();
    HRESULT hr = FilterBase::Pause();
    if (FAILED(hr) || !b.cue) return hr;
    // Only a pause from stopped begins to cue. One from running also returns S_FALSE but leaves
    // cueing_ alone, so GetState doesn't start waiting for it.
    if (fromStopped) {
        std::lock_guard guard(behaviourLock_);
        cueing_ = true;
    }
    return S_FALSE;
}

HRESULT TestFilter::Run(REFERENCE_TIME start)
{
    stamps_[State_Running] = ++g_stamp;
    const GraphTestBehaviour b = Behaviour();
    if (FAILED(b.run)) return b.run;
    // Kept only for a run that the script lets through; a refused one leaves the former start
    // time.
    lastStart_ = start;
    return FilterBase::Run(start);
}

// The other filters of the graph, each asked for its state at once.
void AskGraph(IFilterGraph* graph, IBaseFilter* self)
{
    framework::ComRef<IEnumFilters> e;
    if (!graph || FAILED(graph->EnumFilters(e.Out()))) return;
    framework::ComRef<IBaseFilter> other;
    while (e->Next(1, other.Out(), nullptr) == S_OK) {
        FILTER_STATE ignored;
        // Leaves out the asking filter, whose GetState is what called this. A timeout of 0 keeps
        // the others from waiting.
        if (other.get() != self) other->GetState(0, &ignored);
    }
}

HRESULT TestFilter::GetState(DWORD timeout, FILTER_STATE* state)
{
    if (!state) return E_POINTER;
    *state = CurrentState();
    // Comes before behaviourLock_ is taken, since the calls reach other filters and that lock must
    // stay the innermost.
    if (Behaviour().askGraph) AskGraph(Graph(), AsBaseFilter());
    if (*state != State_Paused) return S_OK;
    std::unique_lock lock(behaviourLock_);
    // Wins over cueing and returns without a wait.
    if (behaviour_.cantCue) return VFW_S_CANT_CUE;
    auto done = [this] { return !cueing_; };
    // INFINITE is a marker and not a length of time; as milliseconds it would end after about 49
    // days.
    if (timeout == INFINITE)
        cued_.wait(lock, done);
    else
        cued_.wait_for(lock, std::chrono::milliseconds(timeout), done);
    // With a timeout of 0 the flag is just looked at. With 50 and no Cue, the answer is
    // VFW_S_STATE_INTERMEDIATE after some 50 ms.
    return cueing_ ? VFW_S_STATE_INTERMEDIATE : S_OK;
}

// --- IGraphTestFilter ---------------------------------------------------------------------

HRESULT TestFilter::Configure(const GraphTestBehaviour* behaviour)
{
    if (!behaviour) return E_POINTER;
    // The new clock is made before anything changes, so a failure leaves the former behaviour and
    // clock in force.
    IReferenceClock* clock = nullptr;
    if (behaviour->clock) {
        HRESULT hr = CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                                      reinterpret_cast<void**>(&clock));
        if (FAILED(hr)) return hr;
    }
    std::lock_guard guard(behaviourLock_);
    behaviour_ = *behaviour;
    if (clock_) clock_->Release();
    // Takes over the reference from CoCreateInstance. It becomes null when the new behaviour has
    // no clock, which turns later clock calls into E_UNEXPECTED.
    clock_ = clock;
    return S_OK;
}

HRESULT TestFilter::Cue()
{
    std::lock_guard guard(behaviourLock_);
    // Cleared under the lock that GetState waits with, so the wake-up can't be lost between its
    // check and its wait.
    cueing_ = false;
    cued_.notify_all();
    return S_OK;
}

LONG TestFilter::Stamp(FILTER_STATE state)
{
    // 0 stands for a state never asked for as well as one out of range; real stamps start at 1.
    return state >= State_Stopped && state <= State_Running ? stamps_[state].load() : 0;
}

// --- IReferenceClock ------------------------------------------------------------------------

#define WITH_CLOCK(call)                                                                                     \
    IReferenceClock* clock = nullptr;                                                                        \
    {                                                                                                        \
        std::lock_guard guard(behaviourLock_);                                                               \
        clock = clock_;                                                                                      \
        if (clock) clock->AddRef();                                                                          \
    }                                                                                                        \
    if (!clock) return E_UNEXPECTED;                                                                         \
    HRESULT hr = clock->call;                                                                                \
    clock->Release();                                                                                        \
    return hr;

// The macro takes its own reference under the lock and makes the call after letting go of it, so
// Configure can swap the clock meanwhile without destroying the one in use.
HRESULT TestFilter::GetTime(REFERENCE_TIME* pTime){WITH_CLOCK(GetTime(pTime))}

HRESULT TestFilter::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                               DWORD_PTR* pdwAdviseCookie){
    WITH_CLOCK(AdviseTime(baseTime, streamTime, hEvent, pdwAdviseCookie))}

HRESULT TestFilter::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                                   DWORD_PTR* pdwAdviseCookie){
    WITH_CLOCK(AdvisePeriodic(startTime, periodTime, hSemaphore, pdwAdviseCookie))}

// A cookie belongs to the clock that gave it. After a Configure the call reaches the new clock, so
// advises are cancelled before that.
HRESULT TestFilter::Unadvise(DWORD_PTR dwAdviseCookie)
{
    WITH_CLOCK(Unadvise(dwAdviseCookie))
}

#undef WITH_CLOCK

} // namespace graphtest
