// HRESULTs as people read them: name and value, the value alone when unnamed.
#include <gtest/gtest.h>
#include <mediatype/hresult_text.h>
#include <platform/dshow.h>

namespace {

TEST(HResultText, NamesPublishedCodesAndFallsBackToTheValue)
{
    const struct {
        HRESULT hr;
        const char* text;
    } cases[] = {
        {S_OK, "S_OK (0x00000000)"},
        {E_NOINTERFACE, "E_NOINTERFACE (0x80004002)"},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG (0x80040154)"},
        {VFW_E_NOT_CONNECTED, "VFW_E_NOT_CONNECTED (0x80040209)"},
        {VFW_S_PARTIAL_RENDER, "VFW_S_PARTIAL_RENDER (0x00040242)"},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) (0x80070002)"},
        // The same value under two names keeps the plain one.
        {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "E_ACCESSDENIED (0x80070005)"},
        {HRESULT(0x80041234), "0x80041234"},
    };
    for (const auto& c : cases) EXPECT_EQ(mediatype::HResultText(c.hr), c.text);
    EXPECT_EQ(mediatype::HResultName(HRESULT(0x80041234)), nullptr);
}

} // namespace
