/*
 * Turns a command line into a running viewer. CorvaneMain starts COM, registers the resources and
 * dialogs, builds the main window and applies the arguments to it from left to right before
 * InitInstance and the message loop run. An argument's ending decides whether it is registered as
 * a library, opened as a graph or rendered as media. EnsureCompanionFilters shares the library
 * registration for filters COM cannot create.
 */
#include "startup.h"

#include "graph_control.h"
#include "main_window.h"
#include "media_files.h"
#include "resources.h"

#include <editing/dialog_templates.h>

#include <platform/com.h>
#include <platform/modules.h>

namespace corvane {

namespace {

using RegisterServerFunction = HRESULT(WINAPI*)();


struct CompanionFilter {
    GUID clsid;
    const char16_t* library;
};

const CompanionFilter kCompanionFilters[] = {
    // "Serial from file"
    {{0x77D31CEA, 0xAE19, 0x4656, {0x8F, 0xDF, 0xEB, 0xC3, 0x8B, 0x90, 0xE1, 0x13}}, u"serialize.dll"},
    // "Tarn Monitor"
    {{0x000A91F7, 0xCEB1, 0x478B, {0xAA, 0xC2, 0x0A, 0xAA, 0x73, 0x82, 0x8F, 0x02}}, u"monitor.dll"},
};

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// Only the argument is folded, so suffix has to be lower case already: "A.DLL" matches u".dll".
// The length test keeps the index subtraction from wrapping below zero.
bool EndsWithLowerCase(const std::u16string& argument, std::u16string_view suffix)
{
    if (argument.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i)
        if (LowerAscii(argument[argument.size() - suffix.size() + i]) != suffix[i]) return false;
    return true;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Since arguments are handled in order, a library named before a media file has been registered by
// the time that file is rendered.
void ProcessArgument(MainWindow& main, const std::u16string& argument)
{
    if (IsLibraryArgument(argument))
        RegisterLibrary(argument.c_str());
    else if (IsGraphFileArgument(argument))
        main.OpenGraph(argument);
    else
        RenderFile(main.Graph().get(), nullptr, argument);
}

int RunMessageLoop()
{
    MSG msg{};
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}

} // namespace

std::vector<std::u16string> SplitCommandLine(const char16_t* line)
{
    std::vector<std::u16string> arguments;
    if (!line) return arguments;
    const char16_t* p = line;
    for (;;) {
        while (IsSpace(*p)) ++p;
        // The only way out once scanning starts, so trailing white space adds no empty argument,
        // while a quoted "" does add one.
        if (!*p) return arguments;
        std::u16string argument;
        bool quoted = false;
        for (; *p && (quoted || !IsSpace(*p)); ++p) {
            // Backslashes are counted first because their meaning depends on what follows. Before
            // a quote, two give one backslash and the quote toggles grouping; three give one
            // backslash and a literal quote.
            size_t slashes = 0;
            while (*p == u'\\') ++slashes, ++p;
            if (*p == u'"') {
                argument.append(slashes / 2, u'\\');
                if (slashes % 2) argument += u'"';
                else quoted = !quoted;
            } else {
                argument.append(slashes, u'\\');
                // Leaves p on the terminator or separator after trailing backslashes; without this
                // the loop's ++p could step past the end of the string.
                if (!*p || (!quoted && IsSpace(*p))) break;
                argument += *p;
            }
        }
        arguments.push_back(std::move(argument));
    }
}

bool IsLibraryArgument(const std::u16string& argument) { return EndsWithLowerCase(argument, u".dll"); }

bool IsGraphFileArgument(const std::u16string& argument) { return EndsWithLowerCase(argument, u".cvg"); }

void RegisterLibrary(const char16_t* path)
{
    HMODULE module = LoadLibraryW(path);
    if (!module) return;
    if (FARPROC entry = GetProcAddressW(module, u"DllRegisterServer"))
        reinterpret_cast<RegisterServerFunction>(entry)();
    FreeLibrary(module);
}

void EnsureCompanionFilters()
{
    for (const CompanionFilter& companion : kCompanionFilters) {
        IUnknown* instance = nullptr;
        HRESULT hr = CreateComObject(companion.clsid, nullptr, kAllContexts, IID_IUnknown,
                                     reinterpret_cast<void**>(&instance));
        if (instance) instance->Release();
        // Any result but S_OK counts as missing, so a class that is registered but whose library
        // no longer loads is registered again too.
        if (hr != S_OK) RegisterLibrary(companion.library);
    }
}

int CorvaneMain(HINSTANCE instance, const char16_t* commandLine, int showCommand)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RegisterResources(instance);
    RegisterEditingDialogs(instance);
    int exitCode = 0;
    {
        // The inner block destroys the window, and the graph it holds, before CoUninitialize ends
        // COM.
        MainWindow main(instance);
        for (const std::u16string& argument : SplitCommandLine(commandLine)) ProcessArgument(main, argument);
        main.SetCommandLine(commandLine ? commandLine : u"");
        if (main.InitInstance(showCommand)) exitCode = RunMessageLoop();
    }
    CoUninitialize();
    return exitCode;
}

} // namespace corvane
