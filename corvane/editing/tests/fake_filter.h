// A small COM filter for the editing tests: a name, a class identifier and
// pins described by a string ('i' input, 'o' output, in enumeration order).
// Pins are joined with Link (no graph needed) and offer the media types the
// test gives them; a pin's reference count is its filter's.
//
//   ComPtr<IBaseFilter> src = MakeFakeFilter(u"Source", "oo");
//   Link(FakePinAt(src, 0), FakePinAt(dec, 0), VideoType());
#pragma once

#include "com_ptr.h"

#include <platform/dshow.h>
#include <string>
#include <vector>

namespace corvane::test {

DEFINE_GUID(CLSID_FakeFilter, 0x5EED0001, 0x1111, 0x2222, 0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);

ComPtr<IBaseFilter> MakeFakeFilter(const std::u16string& name, const std::string& pins,
                                   const CLSID& clsid = CLSID_FakeFilter);
// The index-th pin in enumeration order (borrowed).
IPin* FakePinAt(const ComPtr<IBaseFilter>& filter, int index);
// Renames a pin (pins are named "In0", "Out1", ... by position otherwise).
void NamePin(IPin* pin, const std::u16string& name);
// The media types a pin offers in EnumMediaTypes, in order (no format blocks).
void Offer(IPin* pin, std::vector<AM_MEDIA_TYPE> types);
// Makes an input pin answer IMemInputPin, whose GetAllocator reports an
// allocator with these properties.
void GiveAllocator(IPin* input, const ALLOCATOR_PROPERTIES& properties);
// Connects two fake pins both ways with the connection's media type.
void Link(IPin* a, IPin* b, const AM_MEDIA_TYPE& type);
AM_MEDIA_TYPE MediaType(const GUID& major, const GUID& sub);
long LiveFakeFilters();

} // namespace corvane::test
