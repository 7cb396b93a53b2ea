// Filters for the editing tests that the test exe makes directly and that a
// small COM server module (edit_filters_module.cpp) hands out by class, so
// that the catalogue can offer them: pins as in test_filters.h ('i', 'o'),
// inputs that may refuse every connection, and the file source and file
// sink interfaces, which remember the file they were given.
#pragma once

#include "com_ptr.h"

#include <platform/dshow.h>

#include <string>

namespace corvane::test {

struct EditFilterKind {
    const char16_t* name;
    const char* pins;
    bool refuseInputs = false;  // ReceiveConnection answers VFW_E_TYPE_NOT_ACCEPTED
    bool fileSource = false;
    bool fileSink = false;
};

// The classes of the module, in catalogue order.
DEFINE_GUID(CLSID_EditPass, 0x7E57ED01, 0x0001, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
DEFINE_GUID(CLSID_EditPicky, 0x7E57ED01, 0x0001, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);
DEFINE_GUID(CLSID_EditFileSource, 0x7E57ED01, 0x0001, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03);
DEFINE_GUID(CLSID_EditFileSink, 0x7E57ED01, 0x0001, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04);
DEFINE_GUID(CLSID_EditMixer, 0x7E57ED01, 0x0001, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05);

struct EditClass {
    const CLSID* clsid;
    EditFilterKind kind;
};
inline const EditClass kEditClasses[] = {
    {&CLSID_EditPass, {u"Edit Pass", "io"}},
    {&CLSID_EditPicky, {u"Edit Picky", "io", true}},
    {&CLSID_EditFileSource, {u"Edit File Source", "o", false, true}},
    {&CLSID_EditFileSink, {u"Edit File Sink", "i", false, false, true}},
    {&CLSID_EditMixer, {u"Edit Mixer", "iioo"}},
};

ComPtr<IBaseFilter> MakeEditFilter(const EditFilterKind& kind);
// The index-th pin in enumeration order (borrowed).
IPin* EditPin(IBaseFilter* filter, int index);

} // namespace corvane::test
