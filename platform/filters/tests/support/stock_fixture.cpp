/*
 * Prepares and clears the surroundings of a test and gives it filters straight from the loaded
 * module. SetUp makes a temporary folder, points the registry at it, starts COM, notes the task
 * memory count and loads the module, in that order; TearDown unwinds this and compares the count.
 * Create needs the module that SetUp loaded, and LoadSplitter builds on Create and MediaPath.
 */
#include "stock_fixture.h"

#include "stock_clsids.h"

#include <cstdlib>
#include <filesystem>
#include <platform/registry.h>

namespace stockfilters::testing {

std::string MediaFolder()
{
    // getenv gives null for an unset variable, from which no std::string may be built. SetUp turns
    // the empty result into a failure.
    const char* folder = std::getenv("CORVANE_MEDIA");
    return folder ? folder : "";
}

std::u16string MediaPath(const std::string& name)
{
    // "clip.mp4" gets the media folder in front, while "/tmp/x/clip.mp4" is used as it stands.
    std::string path = name.find('/') == std::string::npos ? MediaFolder() + "/" + name : name;
    return std::u16string(path.begin(), path.end()); // the build folder's path is ASCII
}

std::vector<ComRef<IPin>> PinsOf(IBaseFilter* filter)
{
    std::vector<ComRef<IPin>> pins;
    ComRef<IEnumPins> pinEnum;
    if (FAILED(filter->EnumPins(pinEnum.Out()))) return pins;
    IPin* pin = nullptr;
    // Next hands over a reference with the pin, so Attach takes it without adding another.
    while (pinEnum->Next(1, &pin, nullptr) == S_OK)
        pins.push_back(ComRef<IPin>::Attach(pin));
    return pins;
}

std::u16string PinName(IPin* pin)
{
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) return {};
    // QueryPinInfo adds a reference to the filter it reports. Without this release the filter
    // would never be destroyed.
    if (info.pFilter) info.pFilter->Release();
    return info.achName;
}

void StockFilterTest::SetUp()
{
    ASSERT_FALSE(MediaFolder().empty()) << "CORVANE_MEDIA names no media folder";
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/stockfilters-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    setenv("CORVANE_REGISTRY", (folder_ + "/registry.db").c_str(), 1);
    PlatformRegistryClose();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    taskBlocks_ = PlatformTaskMemBlockCount();
    module_ = LoadLibraryW(u"stockfilters.dll");
    ASSERT_NE(module_, nullptr) << "stockfilters.dll not found";
}

void StockFilterTest::TearDown()
{
    // The module goes before the count is compared, so memory it frees on unloading is not taken
    // for a leak. Filters must be released by then, as their code lives in it.
    if (module_) FreeLibrary(module_);
    EXPECT_EQ(PlatformTaskMemBlockCount(), taskBlocks_) << "task memory left over";
    CoUninitialize();
    PlatformRegistryClose();
    std::filesystem::remove_all(folder_);
}

ComRef<IBaseFilter> StockFilterTest::Create(REFCLSID clsid)
{
    using GetClassObject = HRESULT(STDMETHODCALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject = reinterpret_cast<GetClassObject>(GetProcAddressW(module_, u"DllGetClassObject"));
    ComRef<IBaseFilter> filter;
    ComRef<IClassFactory> factory;
    if (!getClassObject || FAILED(getClassObject(clsid, IID_IClassFactory, factory.OutVoid()))) return filter;
    factory->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid());
    return filter;
}

ComRef<IBaseFilter> StockFilterTest::LoadSplitter(const std::string& name)
{
    ComRef<IBaseFilter> splitter = Create(CLSID_StockSplitter);
    ComRef<IFileSourceFilter> source;
    if (!splitter || FAILED(splitter->QueryInterface(IID_IFileSourceFilter, source.OutVoid()))) return {};
    HRESULT hr = source->Load(MediaPath(name).c_str(), nullptr);
    EXPECT_EQ(hr, S_OK) << name;
    return SUCCEEDED(hr) ? splitter : ComRef<IBaseFilter>();
}

} // namespace stockfilters::testing
