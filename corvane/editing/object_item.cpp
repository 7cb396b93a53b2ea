/*
 * Pairs a name with a counted reference that the constructor takes and the destructor gives back,
 * so the object lives at least as long as the item.
 */
#include <editing/object_item.h>
#include <new>

namespace corvane {

HRESULT ObjectItem::Create(IUnknown* object, LPCWSTR name, INamedItem** item)
{
    if (!item) return E_POINTER;
    *item = nullptr;
    auto* made = new (std::nothrow) ObjectItem(object, name ? name : u"");
    return made ? HandOut(made, item) : E_OUTOFMEMORY;
}

ObjectItem::ObjectItem(IUnknown* object, std::u16string name) : object_(object), name_(std::move(name))
{
    if (object_) object_->AddRef();
}

ObjectItem::~ObjectItem()
{
    if (object_) object_->Release();
}

HRESULT ObjectItem::GetItemObject(IUnknown** object)
{
    if (!object) return E_POINTER;
    *object = object_;
    // The output is already null at this point for an item without an object.
    if (!object_) return E_FAIL;
    object_->AddRef();
    return S_OK;
}

} // namespace corvane
