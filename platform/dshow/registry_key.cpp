/*
 * Keeps one registry key handle behind typed reads and writes. Open and Create replace the handle,
 * and the reads, writes and enumeration then use it, so a successful Open or Create has to come
 * first. ReadDword and ReadString also check the stored type, which the registry reports but does
 * not enforce.
 */
#include "dshow/registry_key.h"

#include <platform/com.h>

namespace platform::dshow {

LONG RegistryKey::Open(HKEY parent, const std::u16string& path, REGSAM access)
{
    // RegOpenKeyExW overwrites key_, so a handle still held would leak. The old key is gone even
    // if the open fails.
    Close();
    return RegOpenKeyExW(parent, path.c_str(), 0, access, &key_);
}

LONG RegistryKey::Create(HKEY parent, const std::u16string& path)
{
    Close();
    // The class parameter is a non-const pointer, which a string literal does not convert to.
    WCHAR noClass[] = u"";
    return RegCreateKeyExW(parent, path.c_str(), 0, noClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &key_, nullptr);
}

void RegistryKey::Close()
{
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
}

LONG RegistryKey::ReadDword(const char16_t* name, DWORD& value) const
{
    DWORD type = 0, size = sizeof(value);
    LONG e = RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    // The bytes may already be in value when the type is refused, so it counts only on
    // ERROR_SUCCESS.
    if (e == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof(value))) return ERROR_INVALID_DATA;
    return e;
}

LONG RegistryKey::ReadString(const char16_t* name, std::u16string& value) const
{
    // Most names fit the first buffer; a longer one is read again at its size.
    DWORD type = 0, size = 0;
    value.resize(128);
    for (;;) {
        size = DWORD(value.size() * sizeof(char16_t));
        LONG e = RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
        if (e == ERROR_MORE_DATA) {
            // size now holds the bytes needed. The extra character covers an odd count: 257 bytes
            // give 129 characters, 258 bytes. The loop repeats because the value can grow between
            // two calls.
            value.resize(size / sizeof(char16_t) + 1);
            continue;
        }
        if (e != ERROR_SUCCESS) return e;
        if (type != REG_SZ) return ERROR_INVALID_DATA;
        value.resize(size / sizeof(char16_t));
        // Stored text may carry no terminator, one or several, and size counts them.
        while (!value.empty() && value.back() == u'\0')
            value.pop_back();
        return ERROR_SUCCESS;
    }
}

LONG RegistryKey::WriteDword(const char16_t* name, DWORD value) const
{
    return RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LONG RegistryKey::WriteString(const char16_t* name, std::u16string_view value) const
{
    const std::u16string text(value); // stored with its terminator
    // The registry counts bytes, terminator included: three characters are stored as 8 bytes.
    return RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * sizeof(char16_t)));
}

LONG RegistryKey::SubkeyAt(DWORD index, std::u16string& name) const
{
    WCHAR buffer[256];
    // Goes in as the capacity with the terminator and comes back as the length without it. Key
    // names have at most 255 characters.
    DWORD length = 256;
    LONG e = RegEnumKeyExW(key_, index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
    if (e == ERROR_SUCCESS) name.assign(buffer, length);
    return e;
}

std::u16string GuidText(REFGUID guid)
{
    WCHAR text[CHARS_IN_GUID];
    StringFromGUID2(guid, text, CHARS_IN_GUID);
    // Drops the terminator that CHARS_IN_GUID counts.
    return std::u16string(text, CHARS_IN_GUID - 1);
}

} // namespace platform::dshow
