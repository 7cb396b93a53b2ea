/*
 * Carries out graph edits by letting the user choose filters and pins and then making the matching
 * call on the graph. Choices pass from one method to the next: ChooseFreeOutput supplies the
 * output for RenderPin or ConnectPin, and InsertAfter picks a pin for InsertHere, which gets its
 * new filter from InsertFilter. The editor passes itself to the choosing procedures as their
 * dialog. HRESULTs travel back up to the method that tells the user, and E_ABORT stands for a
 * cancelled choice.
 */
#include "graph_editor.h"

#include "media_files.h"

#include <editing/catalogue.h>
#include <editing/choose.h>
#include <editing/insert_filter.h>

#include <cstdio>

namespace corvane {

std::u16string WithCode(std::u16string_view text, HRESULT hr)
{
    // Eight hexadecimal digits and a terminator are the most a 32-bit value needs. The cast to
    // unsigned prints a failure as 80004004 and not as a negative number; leading zeros are not
    // written, so 0x00040242 becomes 40242.
    char digits[9];
    std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(hr));
    std::u16string out(text);
    for (const char* c = digits; *c; ++c) out.push_back(char16_t(*c));
    return out;
}

void GraphEditor::Tell(const std::u16string& text, LPCWSTR caption) const
{
    MessageBoxW(owner_, text.c_str(), caption, MB_OK);
}

bool GraphEditor::InsertFilter(IBaseFilter** inserted)
{
    // Cleared before the first early return, so a caller sees either a filter or null on every
    // path.
    if (inserted) *inserted = nullptr;
    if (!graph_) return false;
    ComPtr<IItemEnumerator> catalogue;
    if (FAILED(OpenCatalogue(graph_.get(), catalogue.Out())) || !catalogue) return false;
    if (!RunSelectDialog(catalogue.get(), u"Cancel", u"Insert", u"Select filter to insert")) return false;
    ComPtr<INamedItem> entry(Chosen());
    // A file the filter refused is its own to tell: the filter is in the graph all the same.
    ComPtr<IBaseFilter> filter;
    (void)AddCatalogueFilter(graph_.get(), entry.get(), [](bool sink) { return ChooseFile(sink); }, filter.Out());
    if (!filter) return false;
    // Detach hands this method's reference to the caller. When none was asked for, the ComPtr
    // releases it and the filter lives on through the graph.
    if (inserted) *inserted = filter.Detach();
    return true;
}

void GraphEditor::RenderPin(IPin* pin)
{
    if (!graph_ || !pin) return;
    // Partial renders (success codes) are told too.
    if (HRESULT hr = graph_->Render(pin); hr != S_OK) Tell(WithCode(u"Render pin: ", hr), u"Render Pin");
}

// A filter with a free output, then one of its free outputs: the user
// chooses where there is more than one.
HRESULT GraphEditor::ChooseFreeOutput(IPin** pin)
{
    ComPtr<IBaseFilter> filter;
    HRESULT hr = ChooseFilter(*this, graph_.get(), PINDIR_OUTPUT, filter.Out());
    // Only S_OK goes on to the pin choice. Other results are returned with pin not filled in, so
    // callers test both the code and the pin.
    return hr == S_OK ? ChooseFreePin(*this, PINDIR_OUTPUT, filter.get(), pin) : hr;
}

void GraphEditor::RenderChosenPin()
{
    if (!graph_) return;
    ComPtr<IPin> pin;
    if (HRESULT hr = ChooseFreeOutput(pin.Out()); hr != S_OK || !pin) {
        if (hr != E_ABORT) Tell(u"No unconnected pins", u"Render Pin");
        return;
    }
    RenderPin(pin.get());
}

void GraphEditor::ConnectChosenPin(bool direct)
{
    if (!graph_) return;
    ComPtr<IPin> pin;
    // Three outcomes: a pin, a cancelled choice (E_ABORT) that ends quietly, or nothing to choose
    // from, which is told.
    if (HRESULT hr = ChooseFreeOutput(pin.Out()); hr != S_OK || !pin) {
        if (hr != E_ABORT) Tell(u"No unconnected outputs", u"Connect Pins");
        return;
    }
    ConnectPin(pin.get(), direct);
}

void GraphEditor::ConnectPin(IPin* output, bool direct)
{
    if (!graph_ || !output) return;
    // The output's own filter stays a candidate: a filter may feed itself.
    ComPtr<IBaseFilter> filter;
    ComPtr<IPin> input;
    HRESULT hr = ChooseFilter(*this, graph_.get(), PINDIR_INPUT, filter.Out());
    if (hr == S_OK) hr = ChooseFreePin(*this, PINDIR_INPUT, filter.get(), input.Out());
    if (hr != S_OK || !input) {
        if (hr != E_ABORT) Tell(u"No unconnected inputs", u"Connect Pins");
        return;
    }
    // ConnectDirect joins exactly these two pins, with the null type leaving the format to them.
    // Connect may also put other filters in between to make the connection work.
    hr = direct ? graph_->ConnectDirect(output, input.get(), nullptr) : graph_->Connect(output, input.get());
    if (hr != S_OK) Tell(WithCode(u"Connect pins failed: ", hr), u"Connect Pin");
}

void GraphEditor::ConnectFilters(IBaseFilter* upstream, IBaseFilter* downstream)
{
    if (!graph_) return;
    ComPtr<IPin> output, input;
    // Each step runs only while hr is a success, so the message shows the first failure. A success
    // code without a pin becomes E_INVALIDARG and is shown as 80070057.
    HRESULT hr = ChooseFreePin(*this, PINDIR_OUTPUT, upstream, output.Out());
    if (SUCCEEDED(hr)) hr = ChooseFreePin(*this, PINDIR_INPUT, downstream, input.Out());
    if (SUCCEEDED(hr) && !(output && input)) hr = E_INVALIDARG;  // an end value that hands out no pin
    if (SUCCEEDED(hr)) hr = graph_->Connect(output.get(), input.get());
    // A cancelled choice is told too, as 80004004.
    if (hr != S_OK) Tell(WithCode(u"Connect pins failed: ", hr), u"Connect Pin");
}

HRESULT GraphEditor::InsertHere(IPin* pin)
{
    if (!graph_ || !pin) return E_POINTER;
    ComPtr<IBaseFilter> filter;
    // InsertFilter reports only true or false, so a cancelled dialog and a filter that could not
    // be created both come back as E_ABORT.
    if (!InsertFilter(filter.Out())) return E_ABORT;
    return InsertIntoConnection(graph_.get(), pin, filter.get(), [this](PIN_DIRECTION direction, IBaseFilter* f, IPin** p) {
        return ChooseFreePin(*this, direction, f, p);
    });
}

void GraphEditor::InsertAfter(IBaseFilter* filter)
{
    if (!graph_ || !filter) return;
    ComPtr<IPin> pin;
    HRESULT hr = ChooseAnyPin(*this, filter, pin.Out());
    // A filter without pins: there is nothing to insert after.
    if (SUCCEEDED(hr) && !pin) return;
    if (SUCCEEDED(hr)) hr = InsertHere(pin.get());
    // Tests FAILED, so success codes other than S_OK stay quiet here, unlike in RenderPin. A
    // cancelled catalogue dialog is told, as 80004004.
    if (FAILED(hr)) Tell(WithCode(u"Reconnect failed: ", hr), u"Insert After");
}

void GraphEditor::DisconnectPins(IBaseFilter* filter)
{
    if (!graph_ || !filter) return;
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Out())) || !pins) return;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Out(), nullptr) == S_OK) {
        ComPtr<IPin> peer;
        // The peer must be fetched before disconnecting, because the pin no longer knows it
        // afterwards. Disconnect on the graph breaks one end only, so both pins need their own
        // call.
        if (pin->ConnectedTo(peer.Out()) != S_OK) continue;
        (void)graph_->Disconnect(pin.get());
        (void)graph_->Disconnect(peer.get());
    }
}

// The qualification is needed: inside the class, the plain name finds this member and hides the
// free function.
void GraphEditor::RenderFile() { corvane::RenderFile(graph_.get(), owner_, {}); }

void GraphEditor::AddSourceFilter() { corvane::AddSourceFilter(graph_.get(), owner_); }

} // namespace corvane
