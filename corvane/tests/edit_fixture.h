// Fixture of the editing tests: the viewer's fixture with the editing dialog
// templates, the test COM server's filters registered in the hive and the
// filter mapper (below the merit that intelligent connect uses), a scripted
// answerer for the modal dialogs and a one-line text of the graph.
//
// The answerer runs on a timer inside whatever modal loop is pumping. Each
// "Select", "Open" or "Save As" dialog takes the next scripted answer (an
// entry or a path; an empty answer cancels); a dialog with no answer left is
// noted as unexpected and cancelled. Every message box is noted as
// "caption: text" and closed; the graph report dialog is noted as
// "Graph Report: " and its rows joined by "|", and closed.
#pragma once

#include "edit_filters.h"
#include "main_window.h"
#include "viewer_fixture.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

class EditTest : public ViewerTest {
public:  // the dialog answerer and the case table reach in
    void SetUp() override;
    void TearDown() override;

    ComPtr<IBaseFilter> AddEdit(const CLSID& clsid, const std::u16string& name);
    // Answers for the next dialogs, in order.
    void Answer(std::vector<std::u16string> answers);
    // "filter,filter,...|out>in,out>in" with names sorted, pins as filter:pin.
    std::u16string Describe();

    std::vector<std::u16string> seen_;  // message boxes and unexpected dialogs
    std::deque<std::u16string> answers_;
    UINT_PTR timer_ = 0;
};

// The editing fixture with the viewer's main window shown; the fixture's
// helpers work on the window's graph.
class MainWindowEditTest : public EditTest {
public:
    void SetUp() override;
    void TearDown() override;
    // Handles what is queued.
    static void Pump();
    // Refreshes and paints, so that the model holds the graph as it is.
    void Show();
    void Command(UINT id) { SendMessageW(main_->Handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    std::unique_ptr<MainWindow> main_;
};

std::string Narrow(const std::u16string& text);

} // namespace corvane::test
