// BSTR: a 32-bit byte count, then the characters, then a UTF-16 terminator
// (not counted). The BSTR points at the first character. The block is task
// memory, so leaked strings show in the task-memory count.
#include "platform/oleauto.h"

#include <cstring>

namespace {

constexpr size_t kPrefix = sizeof(DWORD);

DWORD* Header(BSTR bstr)
{
    return reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(bstr) - kPrefix);
}

// A string of `bytes` bytes copied from `source` (zeros when null).
BSTR AllocateBytes(const void* source, size_t bytes)
{
    if (bytes > 0xFFFFFFFFu - kPrefix - sizeof(OLECHAR) - 1) return nullptr;
    // One spare byte keeps the terminator whole after an odd byte count.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(kPrefix + bytes + sizeof(OLECHAR) + 1));
    if (!block) return nullptr;
    const DWORD count = static_cast<DWORD>(bytes);
    std::memcpy(block, &count, kPrefix);
    BYTE* text = block + kPrefix;
    if (source)
        std::memcpy(text, source, bytes);
    else
        std::memset(text, 0, bytes);
    std::memset(text + bytes, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(text);
}

} // namespace

PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui)
{
    return AllocateBytes(strIn, size_t{ui} * sizeof(OLECHAR));
}

PLATFORM_API BSTR SysAllocString(const OLECHAR* psz)
{
    if (!psz) return nullptr;
    size_t length = 0;
    while (psz[length])
        ++length;
    return AllocateBytes(psz, length * sizeof(OLECHAR));
}

PLATFORM_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len)
{
    return AllocateBytes(psz, len);
}

PLATFORM_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz)
{
    if (!pbstr) return FALSE;
    // Allocate before freeing: psz may point into the old string.
    BSTR copy = SysAllocString(psz);
    if (psz && !copy) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = copy;
    return TRUE;
}

PLATFORM_API void SysFreeString(BSTR bstrString)
{
    if (bstrString) CoTaskMemFree(Header(bstrString));
}

PLATFORM_API UINT SysStringByteLen(BSTR bstr)
{
    return bstr ? *Header(bstr) : 0;
}

PLATFORM_API UINT SysStringLen(BSTR pbstr)
{
    return SysStringByteLen(pbstr) / sizeof(OLECHAR);
}
