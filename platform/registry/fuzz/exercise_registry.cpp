/*
 * Turns arbitrary bytes into rows written straight to the registry's SQLite file, then reads them
 * back through the published registry calls and traps when the answers contradict each other.
 * TheFixture prepares the key and a separate connection once per process. For each input,
 * StoreRows replaces the key's values and commits, and ExerciseRegistryValues then lists them and
 * checks each by index, by name and as a string. EncodeValue works in the other direction,
 * producing the bytes that StoreRows decodes into a well-formed value.
 */
#include "exercise_registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

#include <platform/errors.h>
#include <platform/registry.h>

#include "fuzz_input.h"

namespace platform::registry::fuzz {
namespace {

// The hive, the key the rows go under, and a connection of our own to it.
struct Fixture {
    HKEY key = nullptr;
    sqlite3* db = nullptr;
    int64_t keyId = 0;
};

const Fixture& TheFixture()
{
    // Built on the first call and kept for the life of the process; neither the key nor the
    // connection is closed.
    static const Fixture fixture = [] {
        Fixture f;
        // A file chosen by the caller is kept. Otherwise a new temporary folder is used, and the
        // variable is set before the first registry call below.
        if (!std::getenv("CORVANE_REGISTRY")) {
            // mkdtemp replaces the X characters in place, so this must be a writable array.
            static char folder[] = "/tmp/corvane-registry-fuzz-XXXXXX";
            if (!mkdtemp(folder)) __builtin_trap();
            setenv("CORVANE_REGISTRY", (std::string(folder) + "/registry.db").c_str(), 1);
        }
        // The last argument of 0 keeps a value that is already set.
        setenv("CORVANE_DEVICE_IMAGE", "off", 0);
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &f.key,
                            nullptr) != ERROR_SUCCESS)
            __builtin_trap();
        // Opened without the create flag, so the file must already exist; creating the key through
        // the registry call comes first.
        if (sqlite3_open_v2(std::getenv("CORVANE_REGISTRY"), &f.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            __builtin_trap();
        // Waits up to 5 seconds for a lock held by another connection instead of failing at once.
        sqlite3_busy_timeout(f.db, 5000);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(f.db,
                           "SELECT k.id FROM keys k JOIN keys p ON k.parent = p.id "
                           "WHERE k.fold = 'fuzz' AND p.fold = 'software' AND p.parent = 3",
                           -1, &s, nullptr);
        // Without the key's row id no values could be attached to it, so a missing row stops the
        // run.
        if (sqlite3_step(s) != SQLITE_ROW) __builtin_trap();
        f.keyId = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return f;
    }();
    return fixture;
}

void Exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) __builtin_trap();
}

std::u16string Fold(std::u16string s)
{
    // ASCII letters only: an accented capital keeps its case here.
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return s;
}

void BindText16(sqlite3_stmt* s, int index, const std::string& bytes)
{
    // UTF-16 needs an even byte count, so 5 bytes are bound as 4. SQLITE_TRANSIENT makes SQLite
    // copy the bytes, so the caller's string need not live until the step.
    sqlite3_bind_text16(s, index, bytes.data(), int(bytes.size() & ~size_t(1)), SQLITE_TRANSIENT);
}

void StoreRows(const Fixture& f, fuzzing::FuzzInput& in)
{
    // Takes the write lock at the start, and the wipe and all inserts become visible together at
    // COMMIT.
    Exec(f.db, "BEGIN IMMEDIATE");
    sqlite3_stmt* wipe = nullptr;
    // Removes the previous input's rows, so a result depends on the current bytes alone.
    sqlite3_prepare_v2(f.db, "DELETE FROM vals WHERE key = ?1", -1, &wipe, nullptr);
    sqlite3_bind_int64(wipe, 1, f.keyId);
    sqlite3_step(wipe);
    sqlite3_finalize(wipe);
    sqlite3_stmt* add = nullptr;
    // A row that breaks a unique constraint replaces the earlier one instead of failing.
    sqlite3_prepare_v2(f.db, "INSERT OR REPLACE INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5)",
                       -1, &add, nullptr);
    for (size_t row = 0; row < kMaxRows && !in.Done(); ++row) {
        // Bits 0-1 choose the form of the name, bits 2-3 that of the type and bits 4-6 that of the
        // data. For example, 0x46 gives an integer name (2), a 64-bit type (1) and UTF-16 data
        // (4).
        const uint8_t kinds = in.Take<uint8_t>();
        const std::string name = in.Text(in.Take<uint8_t>());
        sqlite3_bind_int64(add, 1, f.keyId);
        switch (kinds & 3) {
        case 0: {
            // The fold a real write would store: ASCII lower case of the name.
            BindText16(add, 2, name);
            std::u16string folded(name.size() / 2, u'\0');
            // Copied rather than cast, because the byte string need not be aligned for 16-bit
            // units; an odd last byte is left out.
            std::memcpy(folded.data(), name.data(), folded.size() * 2);
            folded = Fold(folded);
            sqlite3_bind_text16(add, 3, folded.data(), int(folded.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        case 1:
            // Stores the name as a blob, so readers meet a column of an unexpected storage class.
            sqlite3_bind_blob(add, 2, name.data(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(add, 3, name.data(), int(name.size()), SQLITE_TRANSIENT);
            break;
        case 2:
            sqlite3_bind_int64(add, 2, int64_t(name.size()) * 977);
            // The row number keeps the folds of such rows apart even when their names are equal.
            sqlite3_bind_int64(add, 3, int64_t(row));
            break;
        default:
            // A proper text name whose stored fold does not correspond to it.
            BindText16(add, 2, name);
            sqlite3_bind_int64(add, 3, int64_t(row));
            break;
        }
        switch ((kinds >> 2) & 3) {
        case 0: sqlite3_bind_int64(add, 4, in.Take<uint32_t>()); break;
        // May be negative or too large for a DWORD, unlike the case above.
        case 1: sqlite3_bind_int64(add, 4, in.Take<int64_t>()); break;
        case 2: {
            const std::string text = in.Text(in.Take<uint8_t>());
            sqlite3_bind_text(add, 4, text.data(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        default: sqlite3_bind_double(add, 4, in.Take<double>()); break;
        }
        const std::string data = in.Text(in.Take<uint16_t>());
        switch ((kinds >> 4) & 7) {
        case 4: BindText16(add, 5, data); break;
        // Grows past 32 bits: 4096 bytes of input already give 2^32.
        case 5: sqlite3_bind_int64(add, 5, int64_t(data.size()) << 20); break;
        case 6: sqlite3_bind_double(add, 5, double(data.size()) / 3.0); break;
        // An empty blob, which SQLite keeps distinct from NULL.
        case 7: sqlite3_bind_zeroblob(add, 5, 0); break;
        default: sqlite3_bind_blob(add, 5, data.data(), int(data.size()), SQLITE_TRANSIENT); break;
        }
        sqlite3_step(add);  // a row a real hive would refuse (a NULL text) is simply not there
        // SQLite refuses new bindings on a stepped statement until it is reset.
        sqlite3_reset(add);
        sqlite3_clear_bindings(add);
    }
    sqlite3_finalize(add);
    // Must come before the reads, since the registry's calls do not go through this connection and
    // would not see uncommitted rows.
    Exec(f.db, "COMMIT");
}

// A buffer of exactly room bytes on the heap; a distinct pointer even for 0.
std::unique_ptr<BYTE[]> Buffer(DWORD room) { return std::unique_ptr<BYTE[]>(new BYTE[room]); }

// The published protocol: the size asked alone, then buffers one short, exact
// and larger. A short buffer gives ERROR_MORE_DATA and the size; one that
// fits gives the same bytes every time.
template <class Read> void ReadWithBuffers(Read read)
{
    // Differs from the starting value of gotType below, so a call that leaves the type unset fails
    // the comparison.
    DWORD type = 0xDEAD, size = 0;
    // A value the call refuses to read has no size to check against, so it is passed over.
    if (read(&type, nullptr, &size) != ERROR_SUCCESS) return;
    std::unique_ptr<BYTE[]> first;
    // A size of 10 gives rooms of 0, 9, 10, 17 and 4096. A size of 0 gives 0 three times, then 7
    // and 4096, all of which must succeed.
    for (DWORD room : {DWORD(0), size ? size - 1 : 0, size, size + 7, std::max<DWORD>(size, 4096)}) {
        // Allocated at exactly this size so that a memory checker can notice a write just past the
        // end.
        std::unique_ptr<BYTE[]> buffer = Buffer(room);
        DWORD got = room, gotType = 0xBEEF;
        const LONG e = read(&gotType, buffer.get(), &got);
        // The type must be reported even when the buffer is too short for the data.
        if (gotType != type) __builtin_trap();
        if (room < size) {
            if (e != ERROR_MORE_DATA || got != size) __builtin_trap();
            continue;
        }
        if (e != ERROR_SUCCESS || got != size) __builtin_trap();
        // The first buffer that fits becomes the reference for the larger ones.
        if (!first) {
            first = Buffer(size);
            if (size) std::memcpy(first.get(), buffer.get(), size);
        } else if (size && std::memcmp(first.get(), buffer.get(), size) != 0) {
            __builtin_trap();
        }
    }
}

// The shell's string reader: on success the text ends inside the buffer.
void ReadString(HKEY key, LPCWSTR name)
{
    // Room for 1 holds nothing but the terminator; the others range from tight to ample.
    for (UINT room : {1u, 2u, 7u, 64u, 40000u}) {
        std::unique_ptr<WCHAR[]> text(new WCHAR[room]);
        const HRESULT hr = RegistryGetString(key, nullptr, name, text.get(), room);
        // The array starts uninitialised, so this holds only if the call itself writes the
        // terminator.
        if (text[0] != u'\0' && FAILED(hr)) __builtin_trap();  // a failure leaves the buffer empty
        if (SUCCEEDED(hr) && std::find(text.get(), text.get() + room, u'\0') == text.get() + room)
            __builtin_trap();
    }
}

}  // namespace

void ExerciseRegistryValues(const uint8_t* data, size_t size)
{
    const Fixture& f = TheFixture();
    fuzzing::FuzzInput in(data, size);
    StoreRows(f, in);

    DWORD values = 0, maxName = 0, maxData = 0;
    if (RegQueryInfoKeyW(f.key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName, &maxData,
                         nullptr, nullptr) != ERROR_SUCCESS)
        __builtin_trap();
    // Goes one index past the last value on purpose: with 2 values, i runs 0, 1, 2, and the last
    // should report the end.
    for (DWORD i = 0; i <= std::min<DWORD>(values, kMaxRows); ++i) {
        // Names into buffers of 1 character, exactly the longest, and the largest.
        std::u16string name;
        bool named = false;
        for (DWORD room : {DWORD(1), maxName + 1, DWORD(16384)}) {
            std::unique_ptr<WCHAR[]> text(new WCHAR[room]);
            DWORD count = room;
            const LONG e = RegEnumValueW(f.key, i, text.get(), &count, nullptr, nullptr, nullptr, nullptr);
            if (e == ERROR_NO_MORE_ITEMS) {
                if (i < values) __builtin_trap();  // fewer values than the key said
                break;
            }
            if (e == ERROR_SUCCESS) {
                // The returned count leaves out the terminator, so it must be below room.
                if (count >= room || text[count] != u'\0') __builtin_trap();
                name.assign(text.get(), count);
                named = true;
            }
        }
        // No buffer yielded a name, either because the list ended or because the value could not
        // be listed.
        if (!named) continue;
        ReadWithBuffers([&](LPDWORD type, LPBYTE bytes, LPDWORD got) {
            // Allocated afresh for each call, since count is both input and output and a short
            // data buffer must not disturb the name's room.
            std::unique_ptr<WCHAR[]> text(new WCHAR[name.size() + 1]);
            DWORD count = DWORD(name.size() + 1);
            return RegEnumValueW(f.key, i, text.get(), &count, nullptr, type, bytes, got);
        });
        ReadWithBuffers([&](LPDWORD type, LPBYTE bytes, LPDWORD got) {
            // c_str ends at the first zero unit, so a name containing one may find another value
            // or none. A failed lookup just ends the check.
            return RegQueryValueExW(f.key, name.c_str(), nullptr, type, bytes, got);
        });
        ReadString(f.key, name.c_str());
    }
    ReadString(f.key, u"");
}

// Appends, so repeated calls build an input of several rows. A two-letter name with 4 bytes of
// data takes 1 + 1 + 4 + 4 + 2 + 4 = 16 bytes.
void EncodeValue(std::vector<uint8_t>& out, const std::u16string& name, DWORD type, const void* data, size_t size)
{
    // 127 units are 254 bytes, which fits the one-byte length; 128 would be 256 and wrap to 0.
    const size_t chars = std::min<size_t>(name.size(), 127);
    // The length field has 16 bits, so longer data is cut to 65535 bytes.
    const size_t bytes = std::min<size_t>(size, 0xFFFF);
    out.push_back(0);  // UTF-16 name, 32-bit type, blob data
    out.push_back(uint8_t(chars * 2));
    const auto* n = reinterpret_cast<const uint8_t*>(name.data());
    out.insert(out.end(), n, n + chars * 2);
    const auto* t = reinterpret_cast<const uint8_t*>(&type);
    out.insert(out.end(), t, t + 4);
    const uint16_t length = uint16_t(bytes);
    const auto* l = reinterpret_cast<const uint8_t*>(&length);
    out.insert(out.end(), l, l + 2);
    const auto* d = static_cast<const uint8_t*>(data);
    out.insert(out.end(), d, d + bytes);
}

}  // namespace platform::registry::fuzz
