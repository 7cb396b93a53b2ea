// Wide-string helpers of the filter and pin bases: bounded copies into the
// fixed name arrays of FILTER_INFO and PIN_INFO, task-memory copies for
// callers across COM, and an owned name that allocates without throwing.
#pragma once

#include <platform/types.h>

namespace framework {

// Copies source up to its terminator but at most capacity - 1 characters and
// always terminates; capacity 0 leaves target untouched. Null copies as "".
void CopyWideBounded(WCHAR* target, const WCHAR* source, int capacity);

// *out = task-memory copy of source (null copies as ""). E_POINTER,
// E_OUTOFMEMORY (with *out null), S_OK. The caller frees with CoTaskMemFree.
HRESULT DuplicateTaskString(const WCHAR* source, WCHAR** out);

// A heap copy of a wide string, or none.
class OwnedWideString {
public:
    OwnedWideString() = default;
    ~OwnedWideString() { Free(); }
    OwnedWideString(const OwnedWideString&) = delete;
    OwnedWideString& operator=(const OwnedWideString&) = delete;

    // Replaces the content; null makes it none. False (content none) when the
    // copy cannot be allocated.
    bool Assign(const WCHAR* source);
    void Free();
    // Null when there is none.
    const WCHAR* get() const { return text_; }

private:
    WCHAR* text_ = nullptr;
};

}  // namespace framework
