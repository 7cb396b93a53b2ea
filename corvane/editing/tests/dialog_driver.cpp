/*
 * Builds a fixed item list for the dialog tests. Make fills it with named items and hands it out
 * as an enumerator; Next walks it and, past the last item, returns the chosen end value until a
 * Reset.
 */
#include "dialog_driver.h"

#include <editing/object_item.h>

namespace corvane::test {

ComPtr<IItemEnumerator> NameList::Make(std::vector<std::u16string> names, HRESULT end)
{
    auto* list = new NameList;
    list->end_ = end;
    for (const auto& name : names) {
        ComPtr<INamedItem> item;
        ObjectItem::Create(nullptr, name.c_str(), item.Out());
        list->items_.push_back(item);
    }
    ComPtr<IItemEnumerator> out;
    HandOut(list, out.Out());
    return out;
}

HRESULT NameList::Next(INamedItem** item)
{
    *item = nullptr;
    if (at_ >= items_.size()) return end_;
    *item = items_[at_++].get();
    (*item)->AddRef();
    return S_OK;
}

} // namespace corvane::test
