// The device image in a new hive: the stock filters registered with COM and
// the filter mapper (so intelligent connect finds splitter → decoder), and
// the open dialog's file extensions mapped to the splitter.
#include "stock_fixture.h"

#include <array>
#include <platform/registry.h>

namespace stockfilters::testing {
namespace {

// Checks a newly made hive from two sides: by reading registry values directly, and by asking the
// filter mapper which filters fit given types. GuidText supplies the braced text under which a
// class is stored and which the extension map names as source filter. ReadValue and
// MatchingFilters do the lookups, and the tests compare their results with the expected names,
// merits and mappings. One test also creates the splitter, which shows that the keys lead to a
// module that loads.
std::u16string GuidText(REFGUID guid)
{
    WCHAR text[CHARS_IN_GUID];
    StringFromGUID2(guid, text, CHARS_IN_GUID);
    return text;
}

// A REG_SZ or REG_DWORD value, or nothing when the key or value is missing.
bool ReadValue(const std::u16string& path, const WCHAR* name, std::u16string* text, DWORD* number = nullptr)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // Filled with zeros, so a short text ends in a terminator even if the stored value lacks one.
    // A value over 1024 bytes does not fit, and the query's error makes it read as missing.
    std::array<WCHAR, 512> buffer{};
    // The size is in bytes, not characters: it goes in as the room available and comes back as the
    // length of the value.
    DWORD type = 0, bytes = sizeof buffer;
    LONG e = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    // Closed before the result is looked at, so the key is released on the failing path too.
    RegCloseKey(key);
    if (e != ERROR_SUCCESS) return false;
    // Either output may be null; the caller asks for the one that suits the value's type.
    if (text) *text = buffer.data();
    if (number) *number = *reinterpret_cast<DWORD*>(buffer.data());
    return true;
}

// The two flags say which side has to match: input TRUE looks for filters that accept the first
// pair of types, output TRUE for filters that produce the second. GUID_NULL leaves a type open.
// MERIT_NORMAL is the lowest merit returned, so filters registered below it do not appear.
std::vector<std::u16string> MatchingFilters(BOOL input, REFGUID inMajor, REFGUID inSub, BOOL output,
                                            REFGUID outMajor, REFGUID outSub)
{
    std::vector<std::u16string> names;
    ComRef<IFilterMapper> mapper;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                               mapper.OutVoid()),
              S_OK);
    ComRef<IEnumRegFilters> found;
    EXPECT_EQ(mapper->EnumMatchingFilters(found.Out(), MERIT_NORMAL, input, inMajor, inSub, FALSE, output,
                                          outMajor, outSub),
              S_OK);
    REGFILTER* filter = nullptr;
    while (found->Next(1, &filter, nullptr) == S_OK) {
        // The name is copied here because the entry that holds it is freed next.
        names.push_back(filter->Name);
        CoTaskMemFree(filter);
    }
    return names;
}

bool Contains(const std::vector<std::u16string>& names, const std::u16string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

using DeviceImageTest = StockFilterTest;

TEST_F(DeviceImageTest, ANewHiveHoldsTheStockFiltersAndTheExtensionMap)
{
    const std::pair<const CLSID*, const char16_t*> filters[] = {
        {&CLSID_StockSplitter, u"Media Splitter"},
        {&CLSID_StockVideoDecoder, u"Video Decoder"},
        {&CLSID_StockAudioDecoder, u"Audio Decoder"},
    };
    for (const auto& [clsid, name] : filters) {
        std::u16string key = u"CLSID\\" + GuidText(*clsid);
        std::u16string text, server;
        DWORD merit = 0;
        EXPECT_TRUE(ReadValue(key, u"", &text));
        EXPECT_EQ(text, name);
        ASSERT_TRUE(ReadValue(key + u"\\InprocServer32", u"", &server))
            << std::string(text.begin(), text.end());
        // Only part of the path is compared, so the folder and the file's ending may differ
        // between builds.
        EXPECT_NE(server.find(u"stockfilters"), std::u16string::npos);
        EXPECT_TRUE(ReadValue(key, u"Merit", nullptr, &merit));
        EXPECT_EQ(merit, MERIT_NORMAL);
    }
    for (const char16_t* extension :
         {u".avi", u".wmv", u".3gp", u".mpg", u".mp4", u".m4v", u".mp3", u".wav", u".wma"}) {
        std::u16string source;
        EXPECT_TRUE(ReadValue(std::u16string(platform::dshow::kExtensionsKey) + u"\\" + extension,
                              platform::dshow::kSourceFilterValue, &source));
        EXPECT_EQ(source, GuidText(CLSID_StockSplitter));
    }

    // The splitter is made from the keys, as the graph manager makes it.
    ComRef<IBaseFilter> splitter;
    EXPECT_EQ(CoCreateInstance(CLSID_StockSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               splitter.OutVoid()),
              S_OK);
}

TEST_F(DeviceImageTest, TheMapperLeadsFromCompressedStreamsToDecodersToUncompressedTypes)
{
    const GUID h264 = FourCCGuid(MAKEFOURCC('H', '2', '6', '4'));
    // Asks by input only. The same list serves again at the end, where it must not hold the
    // splitter.
    auto video = MatchingFilters(TRUE, MEDIATYPE_Video, h264, FALSE, GUID_NULL, GUID_NULL);
    EXPECT_TRUE(Contains(video, u"Video Decoder"));
    EXPECT_FALSE(Contains(video, u"Audio Decoder"));
    // Audio subtypes are built from a wave format tag in the same way as video ones from a FOURCC:
    // the number becomes the first field of the GUID.
    auto audio = MatchingFilters(TRUE, MEDIATYPE_Audio, FourCCGuid(0x00FF), FALSE, GUID_NULL, GUID_NULL);
    EXPECT_TRUE(Contains(audio, u"Audio Decoder"));
    EXPECT_FALSE(Contains(audio, u"Video Decoder"));
    // Now the output side is asked, to show that each decoder is also registered with the
    // uncompressed type it produces.
    EXPECT_TRUE(
        Contains(MatchingFilters(FALSE, GUID_NULL, GUID_NULL, TRUE, MEDIATYPE_Video, MEDIASUBTYPE_RGB565),
                 u"Video Decoder"));
    EXPECT_TRUE(
        Contains(MatchingFilters(FALSE, GUID_NULL, GUID_NULL, TRUE, MEDIATYPE_Audio, MEDIASUBTYPE_PCM),
                 u"Audio Decoder"));
    // The splitter is a source: nothing connects into it.
    EXPECT_FALSE(Contains(video, u"Media Splitter"));
}

} // namespace
} // namespace stockfilters::testing
