// Task memory, BSTR and VARIANT: ownership of strings and references, and the
// task-memory count coming back to where it started.
#include <cstring>
#include <gtest/gtest.h>
#include <platform/oleauto.h>

namespace {

// An object that only counts its references.
class CountedObject final : public IDispatch {
public:
    // Starts at one for the test that declares the object, so each copied reference shows as an
    // increase.
    ULONG refs = 1;

    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Does not delete at zero, because the object lives on the test's stack.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};

// Takes the block count when the fixture is constructed, before the test body, and compares it in
// TearDown. A test must therefore free everything it allocates, and a string dropped without being
// freed fails it even when its own checks pass.
class TaskMemoryBalance : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(PlatformTaskMemBlockCount(), start_) << "task memory leaked"; }

private:
    long start_ = PlatformTaskMemBlockCount();
};

} // namespace

using TaskMemory = TaskMemoryBalance;
using Bstr = TaskMemoryBalance;
using Variant = TaskMemoryBalance;

TEST_F(TaskMemory, CountsLiveBlocksThroughAllocReallocAndFree)
{
    const long start = PlatformTaskMemBlockCount();
    void* block = CoTaskMemAlloc(16);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, 16);
    void* zero = CoTaskMemAlloc(0);
    EXPECT_NE(zero, nullptr) << "a zero-byte block is a block";
    EXPECT_EQ(PlatformTaskMemBlockCount(), start + 2);

    block = CoTaskMemRealloc(block, 4096);
    ASSERT_NE(block, nullptr);
    // Index 15 is the last of the 16 bytes filled above, checked after the block has grown and
    // possibly moved.
    EXPECT_EQ(static_cast<BYTE*>(block)[15], 0xAB) << "contents kept";
    EXPECT_EQ(PlatformTaskMemBlockCount(), start + 2);
    // The block is gone after this call and must not be freed again. The count falls to start + 1,
    // and the next allocation brings it back to start + 2.
    EXPECT_EQ(CoTaskMemRealloc(block, 0), nullptr) << "a zero size frees";
    void* fresh = CoTaskMemRealloc(nullptr, 8);
    EXPECT_NE(fresh, nullptr) << "a null block allocates";
    EXPECT_EQ(PlatformTaskMemBlockCount(), start + 2);
    CoTaskMemFree(fresh);
    CoTaskMemFree(zero);
    CoTaskMemFree(nullptr);
}

TEST_F(Bstr, KeepsLengthPrefixAndTerminator)
{
    BSTR text = SysAllocString(u"Monitor");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 7u);
    EXPECT_EQ(SysStringByteLen(text), 14u);
    DWORD prefix;
    // The pointer addresses the first character, so the prefix lies four bytes before it. It
    // counts bytes without the terminator: 7 characters of 2 bytes make 14.
    std::memcpy(&prefix, reinterpret_cast<BYTE*>(text) - 4, 4);
    EXPECT_EQ(prefix, 14u) << "a 32-bit byte count before the characters";
    EXPECT_EQ(text[7], 0);
    SysFreeString(text);

    // The explicit length carries the text past the inner null, where SysAllocString would stop
    // after one character.
    BSTR embedded = SysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(SysStringLen(embedded), 3u) << "embedded terminators count";
    EXPECT_EQ(embedded[2], u'b');
    BSTR blank = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(SysStringLen(blank), 4u);
    // Reads five characters to cover the four blank ones and the terminator.
    EXPECT_EQ(std::u16string(blank, 5), std::u16string(5, u'\0'));
    BSTR bytes = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(bytes), 3u);
    // The character count is the byte count divided by two and rounded down, so 3 bytes count as 1
    // character.
    EXPECT_EQ(SysStringLen(bytes), 1u);
    SysFreeString(embedded);
    SysFreeString(blank);
    SysFreeString(bytes);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    // Twice 0xFFFFFFFF exceeds what the 32-bit prefix can hold.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr) << "byte count does not fit";
    SysFreeString(nullptr);
}

TEST_F(Bstr, ReAllocReplacesEvenFromItsOwnText)
{
    BSTR text = SysAllocString(u"camera one");
    // The source is the tail of the string being replaced: offset 7 in "camera one" is "one". The
    // new text must be copied before the old string is freed.
    ASSERT_TRUE(SysReAllocString(&text, text + 7));
    EXPECT_EQ(std::u16string(text), u"one");
    EXPECT_EQ(SysStringLen(text), 3u);
    SysFreeString(text);
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

TEST_F(Variant, CopyIsDeepAndClearReleasesWhatItOwns)
{
    VARIANT source;
    VariantInit(&source);
    EXPECT_EQ(source.vt, VT_EMPTY);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(u"CAM1:");

    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, source.bstrVal) << "the string is duplicated";
    EXPECT_EQ(std::u16string(copy.bstrVal), u"CAM1:");
    // Clearing the destination first would free the very string that is to be copied.
    EXPECT_EQ(VariantCopy(&copy, &copy), S_OK) << "copy onto itself keeps the value";
    EXPECT_EQ(std::u16string(copy.bstrVal), u"CAM1:");

    CountedObject object;
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_DISPATCH;
    reference.pdispVal = &object;
    // The destination still holds a BSTR here. Were it overwritten without being freed, the
    // fixture's balance check would fail.
    ASSERT_EQ(VariantCopy(&copy, &reference), S_OK) << "the old string of the destination is freed";
    EXPECT_EQ(object.refs, 2u);
    // The same pointer now goes under the other interface type, and copying it must add a
    // reference as well.
    reference.vt = VT_UNKNOWN;
    VARIANT second;
    VariantInit(&second);
    ASSERT_EQ(VariantCopy(&second, &reference), S_OK);
    EXPECT_EQ(object.refs, 3u);

    // The two copies own one reference each, so clearing them takes the count from 3 to 1. The
    // variant named reference is not cleared: it borrowed the address without AddRef, and clearing
    // it would drop the object's own count.
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(VariantClear(&second), S_OK);
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_EQ(VariantClear(&source), S_OK);
}

TEST_F(Variant, ScalarsAndReferencesAreCopiedAsTheyAre)
{
    LONG target = 7;
    struct Case {
        VARTYPE vt;
        LONGLONG bits;
    } cases[] = {
        {VT_I4, -5},        {VT_UI4, 0xFFFFFFFF}, {VT_BOOL, VARIANT_TRUE},
        {VT_I8, 1LL << 40}, {VT_NULL, 0},         {VT_I4 | VT_BYREF, reinterpret_cast<LONGLONG>(&target)}};
    for (const Case& c : cases) {
        VARIANT source, copy;
        VariantInit(&source);
        VariantInit(&copy);
        source.vt = c.vt;
        // Written and compared as all 64 bits, so a copy that carried over only the low half would
        // fail for 1LL << 40.
        source.llVal = c.bits;
        ASSERT_EQ(VariantCopy(&copy, &source), S_OK) << c.vt;
        EXPECT_EQ(copy.vt, c.vt);
        EXPECT_EQ(copy.llVal, c.bits);
        EXPECT_EQ(VariantClear(&copy), S_OK);
    }
    EXPECT_EQ(target, 7) << "a by-reference value owns nothing";
}

TEST_F(Variant, UnknownTypesAndNullArgumentsAreRefused)
{
    VARIANT bad, copy;
    VariantInit(&bad);
    VariantInit(&copy);
    // A known value in the destination shows whether a refused copy cleared it before looking at
    // the source's type.
    copy.vt = VT_I4;
    copy.lVal = 3;
    for (VARTYPE vt : {VARTYPE(VT_ARRAY | VT_I4), VARTYPE(VT_RECORD), VARTYPE(VT_LPWSTR), VARTYPE(0x0FFF)}) {
        bad.vt = vt;
        EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE) << vt;
        EXPECT_EQ(copy.vt, VT_I4) << "the destination is untouched";
        // The variant owns nothing under these types, so a refused clear leaks no memory.
        EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE) << vt;
    }
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(nullptr, &copy), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(&copy, nullptr), E_INVALIDARG);
    // Has no result to check; the call only has to return.
    VariantInit(nullptr);
}

TEST(VariantLayout, HasTheHostLayoutOfThePublishedRecord)
{
    EXPECT_EQ(offsetof(VARIANT, vt), 0u);
    EXPECT_EQ(offsetof(VARIANT, lVal), 8u);
    EXPECT_EQ(offsetof(VARIANT, bstrVal), 8u);
    // An 8-byte header and room for two pointers: 24 bytes with 64-bit pointers, 16 with 32-bit
    // ones.
    EXPECT_EQ(sizeof(VARIANT), 8 + 2 * sizeof(void*));
}
