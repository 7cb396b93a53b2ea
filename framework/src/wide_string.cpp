// Bounded and task-memory copies of wide strings.
#include <framework/wide_string.h>

#include <cstring>
#include <new>

#include <platform/com.h>
#include <platform/text.h>

namespace framework {

// Copies wide strings into fixed buffers, COM task memory or an owned heap array; a null source
// becomes an empty string in the first two and no string in the third.
void CopyWideBounded(WCHAR* target, const WCHAR* source, int capacity)
{
    if (!target || capacity <= 0) return;
    int i = 0;
    if (source)
        for (; i < capacity - 1 && source[i]; ++i) target[i] = source[i];
    target[i] = 0;
}

HRESULT DuplicateTaskString(const WCHAR* source, WCHAR** out)
{
    if (!out) return E_POINTER;
    // lstrlenW gives 0 for null, so a null source still gets room for its terminator.
    size_t bytes = (static_cast<size_t>(lstrlenW(source)) + 1) * sizeof(WCHAR);
    *out = static_cast<WCHAR*>(CoTaskMemAlloc(bytes));
    if (!*out) return E_OUTOFMEMORY;
    if (source)
        std::memcpy(*out, source, bytes);
    else
        (*out)[0] = 0;
    return S_OK;
}

bool OwnedWideString::Assign(const WCHAR* source)
{
    // Freed before the copy, so source must not point into this object's own text, and a failed
    // allocation leaves no string.
    Free();
    if (!source) return true;
    size_t chars = static_cast<size_t>(lstrlenW(source)) + 1;
    text_ = new (std::nothrow) WCHAR[chars];
    if (!text_) return false;
    std::memcpy(text_, source, chars * sizeof(WCHAR));
    return true;
}

void OwnedWideString::Free()
{
    delete[] text_;
    text_ = nullptr;
}

}  // namespace framework
