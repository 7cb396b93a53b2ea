// The class table of a COM server module: one ClassTemplate row per creatable
// class, and the registration data (FilterSetup) of each filter.
//
// A library defines its table once, in the file that also defines its exports
// (see com_server.h):
//
//   const FilterSetup kMonitorSetup = {&CLSID_Monitor, u"Tarn Monitor", MERIT_DO_NOT_USE, 2, kPins};
//   const ClassTemplate kClasses[] = {
//       {u"Tarn Monitor", &CLSID_Monitor, &MonitorFilter::Create, nullptr, &kMonitorSetup},
//   };
//   FRAMEWORK_COM_SERVER(kClasses)
//
// The pin and media-type records are the platform's REGFILTERPINS and
// REGPINTYPES; "connects to filter" points at CLSID_NULL rather than being null.
#pragma once

#include <cstddef>

#include <platform/dshow.h>

namespace framework {

class ComObjectBase;

// Makes a new object (count 0) inside outer (or none). *hr starts at S_OK; a
// function may set a failure and still return an object, which the factory
// then destroys. Returns null when nothing could be made.
using CreateFunction = ComObjectBase* (*)(IUnknown* outer, HRESULT* hr);
// Called with TRUE on process attach and FALSE on detach.
using LoadRoutine = void (*)(BOOL loading, const CLSID* clsid);

struct FilterSetup {
    const CLSID* clsid;
    const WCHAR* name;
    DWORD merit;
    UINT pinCount;
    const REGFILTERPINS* pins;
};

struct ClassTemplate {
    const WCHAR* name;
    const CLSID* clsid;
    CreateFunction create;   // null: the row cannot be created
    LoadRoutine load;        // null in every library here
    const FilterSetup* setup;
};

// A view of a module's table.
struct ClassTable {
    const ClassTemplate* rows;
    int count;
};

template <std::size_t N>
constexpr ClassTable MakeClassTable(const ClassTemplate (&rows)[N])
{
    return ClassTable{rows, static_cast<int>(N)};
}

}  // namespace framework
