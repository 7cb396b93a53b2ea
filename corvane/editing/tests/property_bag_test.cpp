// The in-memory property bag the capture filter is loaded from, and the
// failure of CreateCaptureFilter when the capture filter cannot be created.
#include "com_ptr.h"

#include <editing/capture_source.h>
#include <editing/memory_property_bag.h>
#include <gtest/gtest.h>
#include <string>

namespace corvane {
namespace {

// The string belongs to the returned VARIANT, so whoever receives it must call VariantClear.
VARIANT Bstr(const char16_t* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

VARIANT I4(LONG value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// Checks every test for balanced allocations: the block count before the bag exists must be
// reached again once it is gone.
class PropertyBag : public ::testing::Test {
protected:
    void SetUp() override
    {
        blocks_ = PlatformTaskMemBlockCount();
        ASSERT_EQ(MemoryPropertyBag::Create(bag_.Out()), S_OK);
    }
    void TearDown() override
    {
        // The bag must go before the count is compared, because its stored strings are freed with
        // it.
        bag_.Reset();
        EXPECT_EQ(PlatformTaskMemBlockCount(), blocks_) << "the bag leaks or frees a value twice";
    }
    // Takes over value and clears it after the call, so the bag can only serve later reads from a
    // copy of its own.
    void Write(const char16_t* name, VARIANT value)
    {
        EXPECT_EQ(bag_->Write(name, &value), S_OK);
        VariantClear(&value);
    }
    ComPtr<IPropertyBag> bag_;
    long blocks_ = 0;
};

TEST_F(PropertyBag, ReadHandsOutACopyAsStoredWhateverTypeIsAsked)
{
    Write(u"VCapName", Bstr(u"CAM1:"));
    for (VARTYPE asked : {VT_EMPTY, VT_I4, VT_BSTR}) {
        VARIANT out;
        VariantInit(&out);
        // The incoming type is how a caller asks for a conversion. The bag ignores it: asked for
        // VT_I4, it still answers with the string.
        out.vt = asked;
        ASSERT_EQ(bag_->Read(u"VCapName", &out, nullptr), S_OK);
        ASSERT_EQ(out.vt, VT_BSTR);
        EXPECT_EQ(std::u16string(out.bstrVal), u"CAM1:");
        VariantClear(&out);
    }
}

TEST_F(PropertyBag, NamesMatchExactlyAndTheFirstValueWins)
{
    Write(u"VCapName", Bstr(u"CAM1:"));
    Write(u"VCapName", Bstr(u"CAM2:"));
    Write(u"Count", I4(7));

    VARIANT out = I4(42);
    // Wrong case, one character short, one character long, and empty: neither a prefix nor a
    // case-insensitive match may count.
    for (const char16_t* missing : {u"vcapname", u"VCapNam", u"VCapName2", u""})
        EXPECT_EQ(bag_->Read(missing, &out, nullptr), E_INVALIDARG);
    EXPECT_EQ(out.vt, VT_I4) << "a failed read leaves the caller's value alone";
    EXPECT_EQ(out.lVal, 42);

    // The second write succeeded as well, yet the first value is the one read back.
    ASSERT_EQ(bag_->Read(u"VCapName", &out, nullptr), S_OK);
    EXPECT_EQ(std::u16string(out.bstrVal), u"CAM1:");
    VariantClear(&out);
    ASSERT_EQ(bag_->Read(u"Count", &out, nullptr), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 7);
}

TEST_F(PropertyBag, WriteCopiesTheValueAndNullArgumentsAreRefused)
{
    VARIANT value = Bstr(u"CAM1:");
    ASSERT_EQ(bag_->Write(u"VCapName", &value), S_OK);
    // Changes the caller's text to "CAM9:"; the bag must still answer "CAM1:".
    value.bstrVal[3] = u'9'; // the caller's string is the caller's
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(bag_->Read(u"VCapName", &out, nullptr), S_OK);
    EXPECT_EQ(std::u16string(out.bstrVal), u"CAM1:");
    // Reading also copies: equal text, but a separate string, so both can be cleared.
    EXPECT_NE(out.bstrVal, value.bstrVal);
    VariantClear(&out);
    VariantClear(&value);

    EXPECT_EQ(bag_->Read(nullptr, &out, nullptr), E_POINTER);
    EXPECT_EQ(bag_->Read(u"VCapName", nullptr, nullptr), E_POINTER);
    // out was cleared above and is a valid empty value, so only the null name can be the reason
    // for the refusal.
    EXPECT_EQ(bag_->Write(nullptr, &out), E_POINTER);
    EXPECT_EQ(bag_->Write(u"x", nullptr), E_POINTER);
}

TEST_F(PropertyBag, AnswersOnlyIUnknownAndIPropertyBag)
{
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(bag_->QueryInterface(IID_IUnknown, unknown.OutVoid()), S_OK);
    // Both interfaces share one address, so the object has a single identity.
    EXPECT_EQ(static_cast<void*>(unknown.get()), static_cast<void*>(bag_.get()));
    // A marker that is neither null nor a real object, so that any write to the output shows, even
    // one of null.
    void* other = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(bag_->QueryInterface(IID_IPersistPropertyBag, &other), E_NOINTERFACE);
    EXPECT_EQ(other, reinterpret_cast<void*>(0x1)) << "a refused query leaves the output alone";
}

} // namespace
} // namespace corvane
