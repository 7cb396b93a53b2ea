// One use of a cached SQLite statement: binds parameters, steps, reads columns
// and resets the statement when it goes out of scope, so the next user finds it
// clean. Text is bound and read as UTF-16 in the host's order, the hive's own
// encoding, so names pass through without conversion. Bound text and blobs are
// not copied: they must outlive the Statement.
#pragma once

#include <cstdint>
#include <sqlite3.h>
#include <string_view>

namespace platform::registry {

class Statement {
public:
    // A statement that failed to prepare is null; its Step gives that error.
    Statement(sqlite3_stmt* stmt, int error) : stmt_(stmt), error_(error) {}
    ~Statement() { sqlite3_reset(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Bind(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    void Bind(int index, std::u16string_view text)
    {
        // A null pointer would bind NULL; the empty name is a real name.
        const char16_t* data = text.empty() ? u"" : text.data();
        sqlite3_bind_text16(stmt_, index, data, int(text.size() * sizeof(char16_t)), SQLITE_STATIC);
    }
    void BindBlob(int index, const void* data, size_t size)
    {
        if (size == 0)
            sqlite3_bind_zeroblob(stmt_, index, 0);
        else
            sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_STATIC);
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    [[nodiscard]] int Step() { return stmt_ ? sqlite3_step(stmt_) : error_; }

    int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
    std::u16string_view Text(int column)
    {
        auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt_, column));
        size_t bytes = size_t(sqlite3_column_bytes16(stmt_, column));
        return text ? std::u16string_view(text, bytes / sizeof(char16_t)) : std::u16string_view();
    }
    const void* Blob(int column) { return sqlite3_column_blob(stmt_, column); }
    size_t Bytes(int column) { return size_t(sqlite3_column_bytes(stmt_, column)); }

private:
    sqlite3_stmt* stmt_;
    int error_;
};

} // namespace platform::registry
