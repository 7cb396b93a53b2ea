// The Attach dialog: a list of the other programs' published graphs to choose one from.
#include "attach_dialog.h"

#include "attached_view.h"
#include "graph_report_dialog.h"
#include "resources.h"

#include <editing/dialog_base.h>
#include <editing/dialog_templates.h>
#include <platform/gdi.h>
#include <unistd.h>

namespace corvane {

namespace {


// The dialog behind ChoosePublishedGraph. The Attach button, a double tap and Enter all end in
// ChooseSelected, which records the index before closing, so the caller reads Chosen() once
// RunModal has returned.
class AttachDialog : public DialogBase {
public:
    AttachDialog(HINSTANCE instance, HWND owner, const std::vector<graphfile::PublishedGraph>& graphs)
        : DialogBase(instance, owner), graphs_(graphs)
    {
    }
    // The index of the chosen graph, or -1.
    int Chosen() const { return chosen_; }

protected:
    INT_PTR OnInitDialog() override
    {
        const INT_PTR result = DialogBase::OnInitDialog();
        InstallListKeyHook(kAttachList);
        SetItemText(kAttachPrompt, graphs_.empty() ? kNoPublishedGraphs : u"Graphs of other programs:");
        FillList();
        // With nothing to choose, the button is greyed out and the prompt above already says why.
        if (graphs_.empty()) EnableWindow(GetDlgItem(Dialog(), kAttachChoose), FALSE);
        return result;
    }
    INT_PTR OnDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The list box sends WM_VKEYTOITEM for a key press and acts on the answer: -1 asks for its
        // default handling of the key, -2 says the key has been dealt with and it should do
        // nothing more.
        if (message != WM_VKEYTOITEM) return DialogBase::OnDialogMessage(dialog, message, wParam, lParam);
        if (LOWORD(wParam) != VK_RETURN) return -1; // the list box moves its selection
        ChooseSelected();
        return -2;
    }
    INT_PTR OnDialogCommand(WORD id, WORD code, HWND control) override
    {
        if (id == kAttachChoose || (id == kAttachList && code == LBN_DBLCLK)) {
            ChooseSelected();
            return 1;
        }
        // Both ids close the dialog without touching chosen_. ChoosePublishedGraph accepts only
        // kAttachChoose as a result, so either one gives an empty address.
        if (id == IDCANCEL || id == IDOK) {
            EndWith(id);
            return 1;
        }
        return DialogBase::OnDialogCommand(id, code, control);
    }

private:
    // One line a graph, wrapped to the list's width; every row's item data is
    // the graph's index, so a tap on any of its rows chooses it.
    void FillList()
    {
        HWND list = GetDlgItem(Dialog(), kAttachList);
        RECT client{};
        GetClientRect(list, &client);
        HDC dc = GetDC(list);
        // The text is measured with the list's own font. A fresh DC holds the system font, and its
        // widths would break the lines in the wrong places.
        HGDIOBJ previous = SelectObject(dc, HGDIOBJ(SendMessageW(list, WM_GETFONT, 0, 0)));
        const int width = client.right - client.left - 4; // the row's own inset
        for (size_t i = 0; i < graphs_.size(); ++i)
            for (const std::u16string& row : WrapToWidth(dc, PublishedGraphLine(graphs_[i]), width)) {
                // LB_ADDSTRING returns the new row's index, or a negative value on failure, in
                // which case there is no row to tag. If graph 0 wraps to two rows and graph 1 fits
                // on one, rows 0, 1 and 2 carry 0, 0 and 1.
                const LRESULT at = SendItem(kAttachList, LB_ADDSTRING, 0, LPARAM(row.c_str()));
                if (at >= 0) SendItem(kAttachList, LB_SETITEMDATA, WPARAM(at), LPARAM(i));
            }
        if (previous) SelectObject(dc, previous);
        ReleaseDC(list, dc);
    }
    // With no row selected the dialog stays open.
    void ChooseSelected()
    {
        const LRESULT at = SendItem(kAttachList, LB_GETCURSEL);
        if (at < 0) return;
        const LRESULT graph = SendItem(kAttachList, LB_GETITEMDATA, WPARAM(at));
        // LB_GETITEMDATA answers -1 on an error, so the value is checked against the list before
        // it is kept as an index.
        if (graph < 0 || size_t(graph) >= graphs_.size()) return;
        chosen_ = int(graph);
        EndWith(kAttachChoose);
    }

    // The caller's list, not a copy: it must outlive the dialog and keep its order, since chosen_
    // indexes it.
    const std::vector<graphfile::PublishedGraph>& graphs_;
    int chosen_ = -1;
};

} // namespace

PlatformDialogTemplate AttachDialogTemplate()
{
    PlatformDialogTemplate t(kDialogStyle, 0, 0, 156, 124, u"Attach", 8, u"MS Shell Dlg");
    t.AddItem(kChild | SS_LEFT, 7, 7, 142, 8, kAttachPrompt, kStatic, u"");
    t.AddItem(kChild | kListStyle, 2, 17, 152, 81, kAttachList, kListBox, u"");
    t.AddItem(kChild | BS_PUSHBUTTON | WS_TABSTOP, 23, 103, 36, 14, IDCANCEL, kButton, u"Cancel");
    t.AddItem(kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 90, 103, 36, 14, kAttachChoose, kButton, u"Attach");
    return t;
}

std::vector<graphfile::PublishedGraph> OtherProgramsGraphs()
{
    std::vector<graphfile::PublishedGraph> graphs = graphfile::ListPublishedGraphs();
    // Compares process ids only, so all graphs of this process are dropped, whatever their number.
    std::erase_if(graphs, [own = int(getpid())](const graphfile::PublishedGraph& g) { return g.pid == own; });
    return graphs;
}

std::u16string PublishedGraphLine(const graphfile::PublishedGraph& graph)
{
    // Only a count of exactly 1 takes the singular: "1 filter, ", but "0 filters, " and "4
    // filters, ".
    const std::string count =
        std::to_string(graph.filters) + (graph.filters == 1 ? " filter, " : " filters, ");
    return ProgramLabel(graph) + graphfile::Utf16(": " + count + graph.state);
}

std::string ChoosePublishedGraph(HINSTANCE instance, HWND owner,
                                 const std::vector<graphfile::PublishedGraph>& graphs)
{
    AttachDialog dialog(instance, owner, graphs);
    if (dialog.RunModal(kDialogAttach) != kAttachChoose || dialog.Chosen() < 0) return {};
    return graphs[size_t(dialog.Chosen())].Address();
}

} // namespace corvane
