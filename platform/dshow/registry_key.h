// RegistryKey: an open registry key that closes itself, with the few typed
// reads and writes the filter mapper needs. Results are Win32 error codes, as
// the registry gives them; the caller turns them into HRESULTs.
#pragma once

#include <platform/registry.h>
#include <string>
#include <string_view>

namespace platform::dshow {

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() { Close(); }
    RegistryKey(RegistryKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    RegistryKey& operator=(RegistryKey&&) = delete;
    RegistryKey(const RegistryKey&) = delete;

    [[nodiscard]] LONG Open(HKEY parent, const std::u16string& path, REGSAM access = KEY_READ);
    [[nodiscard]] LONG Create(HKEY parent, const std::u16string& path);
    void Close();
    HKEY get() const { return key_; }

    [[nodiscard]] LONG ReadDword(const char16_t* name, DWORD& value) const;
    // A REG_SZ value; ERROR_INVALID_DATA for a value of another type.
    [[nodiscard]] LONG ReadString(const char16_t* name, std::u16string& value) const;
    [[nodiscard]] LONG WriteDword(const char16_t* name, DWORD value) const;
    [[nodiscard]] LONG WriteString(const char16_t* name, std::u16string_view value) const;
    // The name of subkey number index; ERROR_NO_MORE_ITEMS past the last.
    [[nodiscard]] LONG SubkeyAt(DWORD index, std::u16string& name) const;

private:
    HKEY key_ = nullptr;
};

// The braced, upper-case text of a GUID, as key names carry it.
std::u16string GuidText(REFGUID guid);

} // namespace platform::dshow
