/*
 * Hands registry results to pointers given by the caller: a value's type and size are reported
 * even when its data does not fit, while a name that does not fit changes nothing.
 */
#include "registry/value_io.h"

#include "platform/errors.h"

#include <cstring>

namespace platform::registry {

bool IsValid(const ValueOut& out)
{
    return !(out.data && !out.size);
}

LONG Deliver(const ValueOut& out, DWORD type, const void* data, size_t size)
{
    if (out.type) *out.type = type;
    if (!out.size) return ERROR_SUCCESS;
    // Read before it is overwritten: the same variable carries the capacity in and the value's
    // size out.
    DWORD room = *out.size;
    *out.size = DWORD(size);
    if (!out.data) return ERROR_SUCCESS;
    if (room < size) return ERROR_MORE_DATA;
    if (size) std::memcpy(out.data, data, size);
    return ERROR_SUCCESS;
}

LONG Deliver(const NameOut& out, std::u16string_view name)
{
    // Equality fails too, as the terminator needs a place: a 5-character name needs a count of 6.
    if (*out.count <= name.size()) return ERROR_MORE_DATA;
    name.copy(out.buffer, name.size());
    out.buffer[name.size()] = u'\0';
    *out.count = DWORD(name.size());
    return ERROR_SUCCESS;
}

} // namespace platform::registry
