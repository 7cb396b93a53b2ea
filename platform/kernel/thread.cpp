// Threads started by CreateThread: a detached host thread per call, whose
// handle is signalled when the routine returns.
#include "kernel/wait.h"
#include "platform/sync.h"

#include <algorithm>
#include <atomic>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::kernel {
namespace {

// Host stacks of 64-bit code (and of sanitizer builds) need more room than a
// device's: a smaller request is raised to this.
constexpr size_t kMinimumStack = size_t(1) << 20;

// Raised by CreateThread before the host thread starts; lowered when the routine returns or the
// start fails.
std::atomic<DWORD> g_live_threads{0};

// The running thread holds its own shared_ptr to this object (see ThreadMain), so the object
// outlives the routine whatever happens to the handle.
class ThreadObject : public Waitable {
public:
    static constexpr HandleKind kKind = HandleKind::Thread;

    ThreadObject(LPTHREAD_START_ROUTINE routine, LPVOID parameter)
        : Waitable(kKind), routine_(routine), parameter_(parameter)
    {
    }

    bool IsSignalled() const override { return finished_; }
    // Nothing is taken: a finished thread stays signalled, so each later wait on it succeeds too.
    void Consume() override {}

    DWORD ExitCode()
    {
        std::lock_guard guard(SyncLock());
        return finished_ ? exit_code_ : STILL_ACTIVE;
    }

    // The new thread's id, once it has started.
    DWORD WaitForId()
    {
        std::unique_lock lock(SyncLock());
        // The predicate covers a thread that set its id before this wait began; id 0 means not
        // started yet.
        started_.wait(lock, [&] { return id_ != 0; });
        return id_;
    }

    void Run();

private:
    const LPTHREAD_START_ROUTINE routine_;
    const LPVOID parameter_;
    // Guarded by SyncLock:
    DWORD id_ = 0;
    bool finished_ = false;
    DWORD exit_code_ = STILL_ACTIVE;
    std::condition_variable started_;
};

void ThreadObject::Run()
{
    {
        std::lock_guard guard(SyncLock());
        id_ = GetCurrentThreadId();
        started_.notify_all();
    }
    // Runs without SyncLock, so the routine may itself wait, signal or create threads.
    DWORD code = routine_(parameter_);
    std::lock_guard guard(SyncLock());
    exit_code_ = code;
    finished_ = true;
    g_live_threads.fetch_sub(1); // before the waiters wake, so they see it
    Signalled();
}

void* ThreadMain(void* arg)
{
    // pthread_create passes one raw pointer, so the reference travels in a heap holder. It is
    // moved out and the holder freed before the routine runs.
    auto* holder = static_cast<std::shared_ptr<ThreadObject>*>(arg);
    std::shared_ptr<ThreadObject> self = std::move(*holder);
    delete holder;
    self->Run();
    return nullptr;
}

bool StartHostThread(const std::shared_ptr<ThreadObject>& thread, DWORD stack_size)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stack_size != 0) {
        // A request of 64 KB becomes 1 MiB and one of 4 MiB stays as it is. A size of 0 skips this
        // and leaves the host's default.
        size_t size = std::max<size_t>(stack_size, kMinimumStack);
        pthread_attr_setstacksize(&attr, size);
    }
    auto* holder = new std::shared_ptr<ThreadObject>(thread);
    pthread_t id;
    int error = pthread_create(&id, &attr, ThreadMain, holder);
    pthread_attr_destroy(&attr);
    // ThreadMain frees the holder only if it runs; after a failed start it is still owned here.
    if (error != 0) delete holder;
    return error == 0;
}

// The host thread id, cached per thread; a forked child starts afresh.
thread_local DWORD t_thread_id = 0;

void ForgetThreadIdInChild()
{
    // The forked child's only thread has a new host id, but it inherits the cached one; 0 makes
    // the next call ask again.
    t_thread_id = 0;
}

[[maybe_unused]] const int g_atfork = pthread_atfork(nullptr, nullptr, ForgetThreadIdInChild);

} // namespace
} // namespace platform::kernel

using namespace platform::kernel;

PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, DWORD dwStackSize,
                                 LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                 DWORD dwCreationFlags, LPDWORD lpThreadId)
{
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Refused before any object or handle exists, so there is nothing to undo.
    if (dwCreationFlags & CREATE_SUSPENDED) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>(lpStartAddress, lpParameter);
    HANDLE handle = HandleTable::Insert(thread);
    if (!handle) return nullptr;
    // Counted before the start: a short routine could otherwise finish and subtract first,
    // wrapping the unsigned count below 0.
    g_live_threads.fetch_add(1);
    if (!StartHostThread(thread, dwStackSize)) {
        g_live_threads.fetch_sub(1);
        HandleTable::Remove(handle, KindBit(HandleKind::Thread));
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Blocks until the new thread has published its id. The routine may already have finished by
    // the time this returns.
    DWORD id = thread->WaitForId();
    if (lpThreadId) *lpThreadId = id;
    return handle;
}

PLATFORM_API BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode)
{
    auto thread = Lookup<ThreadObject>(hThread);
    if (!thread) return FALSE;
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpExitCode = thread->ExitCode();
    return TRUE;
}

PLATFORM_API DWORD GetCurrentThreadId()
{
    if (t_thread_id == 0) t_thread_id = DWORD(syscall(SYS_gettid));
    return t_thread_id;
}

PLATFORM_API DWORD GetCurrentProcessId()
{
    return DWORD(getpid());
}

PLATFORM_API DWORD PlatformThreadCount()
{
    return g_live_threads.load();
}
