// The choosing procedures of the editing operations. Each asks through the
// Select dialog only when there is something to choose between: no candidate
// returns the list's end value (a failure for the filtered lists), one is
// taken without asking, two or more open the dialog. ChooseAnyPin is the
// exception: it asks whenever the filter has a pin, also for a single one.
//
//   ComPtr<IBaseFilter> source;
//   ComPtr<IPin> out;
//   if (ChooseFilter(select, graph, PINDIR_OUTPUT, source.Out()) == S_OK &&
//       ChooseFreePin(select, PINDIR_OUTPUT, source.get(), out.Out()) == S_OK) ...
//
// On S_OK the caller owns one reference; otherwise nothing is handed out.
// Leaving the dialog without a choice gives E_ABORT; an item whose object is
// not of the expected interface gives E_FAIL.
#pragma once

#include <editing/select_dialog.h>
#include <platform/dshow.h>

namespace corvane {

// A filter of the graph with an unconnected pin of the direction ("Select filter").
HRESULT ChooseFilter(SelectDialog& dialog, IFilterGraph* graph, PIN_DIRECTION direction,
                     IBaseFilter** filter);
// A pin of the list ("Select pin on filter"); the dialog is skipped only when
// the list's second Next fails.
HRESULT ChoosePin(SelectDialog& dialog, IItemEnumerator* pins, IPin** pin);
// An unconnected pin of the direction on the filter; E_INVALIDARG when there is none.
HRESULT ChooseFreePin(SelectDialog& dialog, PIN_DIRECTION direction, IBaseFilter* filter, IPin** pin);
// Any pin of the filter, always asking; S_FALSE and no pin for a filter without pins.
HRESULT ChooseAnyPin(SelectDialog& dialog, IBaseFilter* filter, IPin** pin);

} // namespace corvane
