#include "mediatype/media_type_text.h"

#include <array>
#include <charconv>
#include <cstring>
#include <platform/com.h>
#include <platform/dshow_guids.h>
#include <string_view>

namespace mediatype {
namespace {

struct KnownGuidName {
    GUID guid;
    const char16_t* text;
};

// Searched first to last; major types and subtypes share the table.
constexpr std::array<KnownGuidName, 16> KnownGuidNames = {{
    {MEDIATYPE_Video, u"Video"},
    {MEDIATYPE_Audio, u"Audio"},
    {MEDIATYPE_Stream, u"Stream"},
    {MEDIASUBTYPE_RGB24, u"RGB24"},
    {MEDIASUBTYPE_RGB555, u"RGB555"},
    {MEDIASUBTYPE_RGB565, u"RGB565"},
    {MEDIASUBTYPE_RGB32, u"RGB32"},
    {MEDIASUBTYPE_MPEG1Packet, u"Mpeg-1 Packet"},
    {MEDIASUBTYPE_MPEG1Payload, u"Mpeg-1 Payload"},
    {MEDIASUBTYPE_MPEG1System, u"Mpeg-1 System"},
    {MEDIASUBTYPE_MPEG1Video, u"Mpeg-1 Video"},
    {MEDIASUBTYPE_MPEG1Audio, u"Mpeg-1 Audio"},
    {MEDIASUBTYPE_Avi, u"AVI"},
    {MEDIASUBTYPE_Asf, u"ASF"},
    {MEDIASUBTYPE_PCM, u"PCM"},
    {MEDIASUBTYPE_WAVE, u"WAVE"},
}};

// Characters kept of the braced GUID: the brace, Data1's eight digits, the hyphen.
constexpr size_t kGuidPrefixLength = 10;

void AppendAscii(std::u16string& out, std::string_view text)
{
    out.append(text.begin(), text.end());
}

// Integers and doubles go through std::to_chars, which never looks at the
// locale: the text is the C locale's whatever the process has set.
template <class Integer> void AppendInteger(std::u16string& out, Integer value)
{
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    AppendAscii(out, std::string_view(buffer, result.ptr - buffer));
}

// Frames per second as printf's "%g" writes it (6 significant digits, no
// trailing zeros): 333667 gives 29.97.
void AppendFrameRate(std::u16string& out, REFERENCE_TIME avgTimePerFrame)
{
    if (avgTimePerFrame == 0) {
        out += u'0';
        return;
    }
    double rate = 10000000.0 / static_cast<double>(avgTimePerFrame);
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, rate, std::chars_format::general, 6);
    AppendAscii(out, std::string_view(buffer, result.ptr - buffer));
}

// Copies the format block into its structure when the block holds at least
// `needed` bytes of it. The block may sit at any address (a file buffer, a
// peer's allocation), so it is copied, never cast.
template <class Format> bool ReadFormat(const AM_MEDIA_TYPE& mt, size_t needed, Format& format)
{
    if (mt.pbFormat == nullptr || mt.cbFormat < needed) return false;
    format = {};
    std::memcpy(&format, mt.pbFormat, needed);
    return true;
}

void AppendVideo(std::u16string& out, LONG width, LONG height, REFERENCE_TIME avgTimePerFrame)
{
    AppendInteger(out, width);
    out += u'x';
    AppendInteger(out, height);
    out += u' ';
    AppendFrameRate(out, avgTimePerFrame);
    AppendAscii(out, "fps");
}

void AppendWave(std::u16string& out, const WAVEFORMATEX& wave)
{
    AppendInteger(out, wave.nChannels);
    AppendAscii(out, "ch ");
    AppendInteger(out, wave.wBitsPerSample);
    AppendAscii(out, "bits ");
    AppendInteger(out, wave.nSamplesPerSec / 1000);
    AppendAscii(out, "kHz ");
    if (wave.wFormatTag == WAVE_FORMAT_PCM) {
        AppendAscii(out, "PCM");
    } else {
        AppendAscii(out, "tag:");
        AppendInteger(out, wave.wFormatTag);
    }
}

} // namespace

std::u16string GuidName(REFGUID guid)
{
    for (const KnownGuidName& known : KnownGuidNames)
        if (IsEqualGUID(known.guid, guid)) return known.text;

    if (IsFourCCGuid(guid)) {
        // Lowest byte first; every byte is one character, zero bytes included.
        std::u16string name(4, u'\0');
        for (int i = 0; i < 4; ++i)
            name[i] = static_cast<char16_t>((guid.Data1 >> (8 * i)) & 0xFF);
        return name;
    }

    OLECHAR text[CHARS_IN_GUID] = {};
    StringFromGUID2(guid, text, CHARS_IN_GUID);
    std::u16string name(text, kGuidPrefixLength);
    name += u"...}";
    return name;
}

std::u16string FormatDetails(const AM_MEDIA_TYPE& mt)
{
    std::u16string details;
    if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo)) {
        VIDEOINFOHEADER video;
        if (ReadFormat(mt, sizeof video, video))
            AppendVideo(details, video.bmiHeader.biWidth, video.bmiHeader.biHeight, video.AvgTimePerFrame);
    } else if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo2)) {
        VIDEOINFOHEADER2 video;
        if (ReadFormat(mt, sizeof video, video))
            AppendVideo(details, video.bmiHeader.biWidth, video.bmiHeader.biHeight, video.AvgTimePerFrame);
    } else if (IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx)) {
        // Only the fields up to wBitsPerSample are read; a block that stops
        // before cbSize is still a usable description.
        WAVEFORMATEX wave;
        if (ReadFormat(mt, offsetof(WAVEFORMATEX, wBitsPerSample) + sizeof(WORD), wave))
            AppendWave(details, wave);
    }
    return details;
}

std::u16string DescribeMediaType(const AM_MEDIA_TYPE& mt)
{
    std::u16string line = GuidName(mt.majortype);
    line += u'/';
    line += GuidName(mt.subtype);
    std::u16string details = FormatDetails(mt);
    if (!details.empty()) {
        line += u' ';
        line += details;
    }
    return line;
}

} // namespace mediatype
