// Fixture of the editing tests: the viewer's fixture with the editing dialog
// templates, the test COM server's filters registered in the hive and the
// filter mapper (below the merit that intelligent connect uses), a scripted
// answerer for the modal dialogs and a one-line text of the graph.
//
// The answerer runs on a timer inside whatever modal loop is pumping. Each
// "Select", "Open" or "Save As" dialog takes the next scripted answer (an
// entry or a path; an empty answer cancels); a dialog with no answer left is
// noted as unexpected and cancelled. Every message box is noted as
// "caption: text" and closed.
#pragma once

#include "edit_filters.h"
#include "viewer_fixture.h"

#include <deque>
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

std::string Narrow(const std::u16string& text);

} // namespace corvane::test
