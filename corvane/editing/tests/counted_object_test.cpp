// The reference count of the item model's objects.
#include "com_ptr.h"

#include <editing/counted_object.h>
#include <editing/item_model.h>
#include <editing/object_item.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

// A predicate whose destructor hands itself out and drops it again, as an
// object may do while it tears down; it must be destroyed exactly once.
class SelfTouching : public Counted<IItemPredicate, IID_IItemPredicate> {
public:
    static inline int destroyed = 0;
    STDMETHODIMP_(int) Accept(INamedItem*) override { return 1; }
    ~SelfTouching() override
    {
        // If Release did not guard against it, this pair would take the count from 0 to 1 and
        // back, and delete the object a second time.
        AddRef();
        Release();
        ++destroyed;
    }
};

TEST(CountedObject, CountsFromZeroAndSurvivesReferencesTakenWhileDestroyed)
{
    // The count starts at 0, so the pointer from new owns nothing; QueryInterface takes the first
    // reference and AddRef then returns 2.
    auto* object = new SelfTouching;
    IItemPredicate* itf = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IItemPredicate, reinterpret_cast<void**>(&itf)), S_OK);
    EXPECT_EQ(itf->AddRef(), 2u);
    EXPECT_EQ(itf->Release(), 1u);

    // A marker that is never dereferenced: a refused interface leaves the output as it was instead
    // of setting it to null.
    void* untouched = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(itf->QueryInterface(IID_INamedItem, &untouched), E_NOINTERFACE);
    EXPECT_EQ(untouched, reinterpret_cast<void*>(0x1));
    EXPECT_EQ(itf->QueryInterface(IID_IItemPredicate, nullptr), E_POINTER);

    EXPECT_EQ(itf->Release(), 0u);
    EXPECT_EQ(SelfTouching::destroyed, 1);
}

TEST(ObjectItem, HoldsItsObjectAndHandsItOutAgain)
{
    ComPtr<INamedItem> holder;
    ASSERT_EQ(ObjectItem::Create(nullptr, u"holder", holder.Out()), S_OK);
    ComPtr<INamedItem> item;
    ASSERT_EQ(ObjectItem::Create(holder.get(), u"Pin 1", item.Out()), S_OK);
    EXPECT_EQ(std::u16string(item->GetName()), u"Pin 1");
    // The holder pointer, the item and this AddRef make 3; the Release after it restores the
    // count.
    EXPECT_EQ(holder->AddRef(), 3u) << "the item took a reference";
    holder->Release();

    ComPtr<IUnknown> object;
    ASSERT_EQ(item->GetItemObject(object.Out()), S_OK);
    EXPECT_EQ(object.get(), static_cast<IUnknown*>(holder.get()));
    // GetItemObject gave out a reference of its own, so this pointer and the item must both go
    // before the count can be 2, the holder plus the AddRef below.
    object.Reset();
    item.Reset();
    EXPECT_EQ(holder->AddRef(), 2u) << "the item released its object";
    holder->Release();

    ComPtr<IUnknown> none;
    EXPECT_EQ(holder->GetItemObject(none.Out()), E_FAIL) << "an item without an object hands out nothing";
    EXPECT_FALSE(none);
}

} // namespace
} // namespace corvane
