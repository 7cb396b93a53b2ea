// The start-up rules: splitting the command line, which arguments are
// libraries, the open dialog's file types, and object creation.
#include "graph_control.h"
#include "media_files.h"
#include "startup.h"
#include "viewer_fixture.h"

namespace corvane::test {
namespace {

using Args = std::vector<std::u16string>;

// Spaces and tabs separate arguments unless they are quoted. An empty line gives no argument, but
// a pair of quotes gives one that is empty. A backslash before a quote makes the quote literal,
// two before it give one backslash and let the quote close, and elsewhere a backslash stands for
// itself, as at the end of c:\dir\.
TEST(CommandLine, SplitsAsTheDeviceParserReads)
{
    struct Case {
        const char16_t* line;
        Args expected;
    } cases[] = {
        {u"", {}},
        {u"  a.mp4\tMONITOR.DLL ", {u"a.mp4", u"MONITOR.DLL"}},
        {u"\"/tmp/my clip.mp4\" x", {u"/tmp/my clip.mp4", u"x"}},
        {u"\"\"", {u""}},
        {u"say\\\"hi\\\"", {u"say\"hi\""}},
        {u"c:\\dir\\ \"a\\\\\"", {u"c:\\dir\\", u"a\\"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.expected);
    EXPECT_TRUE(SplitCommandLine(nullptr).empty());
}

// The last four characters decide, so ".dll" alone is enough and ".dll" in the middle of a name
// does not count.
TEST(CommandLine, LibrariesEndInDotDllInAnyCase)
{
    EXPECT_TRUE(IsLibraryArgument(u"MONITOR.DLL"));
    EXPECT_TRUE(IsLibraryArgument(u"serialize.Dll"));
    EXPECT_TRUE(IsLibraryArgument(u".dll"));
    EXPECT_FALSE(IsLibraryArgument(u"dll"));  // three characters: rendered as a file
    EXPECT_FALSE(IsLibraryArgument(u"a.mp4"));
    EXPECT_FALSE(IsLibraryArgument(u"x.dll.mp4"));
}

TEST(MediaFiles, OpenDialogListStartsOnMediaFilesAndEndsWithTwoNuls)
{
    std::u16string_view list = MediaFileFilter();
    ASSERT_GE(list.size(), 2u);
    // The length is given because a view built from the literal alone would end at its first NUL
    // and be empty.
    EXPECT_EQ(list.substr(list.size() - 2), std::u16string_view(u"\0\0", 2));
    std::vector<std::u16string> parts;
    // Each part ends at its NUL, and the final NUL closes the list. For "A\0B\0\0", size 5, the
    // parts start at 0 and 2, and at 4 the loop stops before it can read an empty part.
    for (size_t at = 0; at < list.size() - 1;) {
        size_t end = list.find(u'\0', at);
        parts.emplace_back(list.substr(at, end - at));
        at = end + 1;
    }
    // Six pairs: even positions hold the names shown, odd ones the patterns that belong to them.
    ASSERT_EQ(parts.size(), 12u);
    EXPECT_EQ(parts[0], u"Media Files");
    EXPECT_EQ(parts[1], u"*.avi;*.wmv;*.3gp;*.mpg;*.mp4;*.m4v;*.mp3;*.wav;*.wma");
    EXPECT_EQ(parts[6], u"Mpeg");
    EXPECT_EQ(parts[7], u"*.3gp;*.mpg;*.mp4;*.m4v;");
    EXPECT_EQ(parts[11], u"*.*");
}

class CreationTest : public ViewerTest {};

TEST_F(CreationTest, RenderingAPathTooLongForTheDeviceIsToldAsSuch)
{
    const std::u16string tooLong = u"/tmp/" + std::u16string(300, u'n') + u".mp4";
    const std::u16string missing = u"/tmp/corvane-no-such-file.mp4";
    EXPECT_EQ(FileFailureText(graph_->RenderFile(tooLong.c_str(), nullptr), u"other"), u"The path is too long");
    EXPECT_EQ(FileFailureText(graph_->RenderFile(missing.c_str(), nullptr), u"other"), u"other");
}

TEST_F(CreationTest, AllContextsCreateThroughOleRunAndFailuresLeaveNothing)
{
    constexpr DWORD kAll = 0x17;
    IUnknown* object = nullptr;
    EXPECT_EQ(CreateComObject(CLSID_FilterGraph, nullptr, kAll, IID_IMediaControl, reinterpret_cast<void**>(&object)),
              S_OK);
    ASSERT_TRUE(object);
    // The out reference is released before a new creation; an unknown class leaves it empty.
    constexpr GUID kNobody = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The reference still holds the object from the first call. It is the failed creation that
    // lets go of it, and the test makes no Release of its own.
    EXPECT_LT(CreateComObject(kNobody, nullptr, kAll, IID_IUnknown, reinterpret_cast<void**>(&object)), 0);
    EXPECT_EQ(object, nullptr);
    EXPECT_LT(CreateComObject(kNobody, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
              0);
    EXPECT_EQ(object, nullptr);
}

TEST_F(CreationTest, NoGraphMeansEveryControlDoesNothing)
{
    GraphRef none;
    EXPECT_EQ(RunGraph(none), E_NOINTERFACE);
    EXPECT_EQ(PauseGraph(none), E_NOINTERFACE);
    EXPECT_EQ(StopGraph(none), E_NOINTERFACE);
    EXPECT_EQ(GetGraphState(none), State_Stopped);
    // S_FALSE is a success code, so a missing graph and a graph without a renderer both count as
    // nothing to do, not as an error.
    EXPECT_EQ(SetVideoOwner(none, nullptr), S_FALSE);
    EXPECT_EQ(SetVideoOwner(graph_, nullptr), S_FALSE) << "no renderer: no video window";
}

TEST_F(CreationTest, PinLookUpsFollowEnumerationOrder)
{
    auto source = Add(u"Source", "oo");
    auto renderer = Add(u"Renderer", "ii");
    // Connecting the second output leaves the first one free, so the two searches below must
    // return different pins.
    Connect(OutputPin(source, 1), InputPin(renderer, 0));
    ComPtr<IPin> pin;
    EXPECT_EQ(FindUnconnectedPin(source.get(), PINDIR_OUTPUT, pin.Out()), S_OK);
    EXPECT_EQ(pin.get(), OutputPin(source, 0));
    EXPECT_EQ(FindConnectedPin(source.get(), PINDIR_OUTPUT, pin.Out()), S_OK);
    EXPECT_EQ(pin.get(), OutputPin(source, 1));
    // The source has no input pin. The failed search must also clear the pin found before, or a
    // caller could go on with the old one.
    EXPECT_EQ(FindConnectedPin(source.get(), PINDIR_INPUT, pin.Out()), E_INVALIDARG);
    EXPECT_EQ(pin.get(), nullptr);
    Connect(OutputPin(source, 0), InputPin(renderer, 1));
    // Both inputs are taken now, and the answer is the same code as for a filter with no pin in
    // that direction.
    EXPECT_EQ(FindUnconnectedPin(renderer.get(), PINDIR_INPUT, pin.Out()), E_INVALIDARG);
}

} // namespace
} // namespace corvane::test
