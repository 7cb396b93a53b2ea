// Media samples: times, flags, media type, actual length, the IMediaSample2
// properties, and the reset when a sample returns to the pool.
#include "dshow_fixture.h"

#include <cstddef>
#include <cstring>

namespace {

// Checks one media sample, taken from an allocator whose pool holds a single buffer, through its
// setters, getters and property record. SetUp commits that pool and leaves the sample in sample_,
// holding one reference. Since there is no second buffer, a test that wants a fresh sample must
// release the current one first, as Recycle does, and it then gets the same object back in its
// reset state. TestType supplies a media type with a recognisable format block, and FreeTaskType
// frees the copies that GetMediaType hands out.
class SampleTest : public DShowTest {
protected:
    static constexpr LONG kSize = 256;

    void SetUp() override
    {
        DShowTest::SetUp();
        allocator_ = Create<IMemAllocator>(CLSID_MemoryAllocator, IID_IMemAllocator);
        ASSERT_NE(allocator_, nullptr);
        // One buffer of kSize bytes, alignment 1 and no prefix.
        ALLOCATOR_PROPERTIES request{1, kSize, 1, 0}, actual{};
        ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
        ASSERT_EQ(allocator_->Commit(), S_OK);
        sample_ = Take();
        ASSERT_NE(sample_, nullptr);
    }
    void TearDown() override
    {
        // sample_ is null when Take failed, either in SetUp or when a test replaced the sample.
        if (sample_) sample_->Release();
        allocator_->Release();
        DShowTest::TearDown();
    }

    // The pool's one sample as IMediaSample2.
    IMediaSample2* Take(REFERENCE_TIME* start = nullptr, REFERENCE_TIME* stop = nullptr)
    {
        IMediaSample* sample = nullptr;
        // Without waiting, a sample that was not returned shows up as a failed expectation; a
        // waiting call would hang the test on the empty pool.
        EXPECT_EQ(allocator_->GetBuffer(&sample, start, stop, AM_GBF_NOWAIT), S_OK);
        if (!sample) return nullptr;
        IMediaSample2* sample2 = nullptr;
        EXPECT_EQ(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)), S_OK);
        // QueryInterface added a reference, so the first one is dropped and the caller owns
        // exactly one. The reference counts in the last test rely on this.
        sample->Release();
        return sample2;
    }
    void Recycle()
    {
        // The release has to come first, because the pool is empty while the sample is held.
        // Whatever the test had set on the sample is lost.
        sample_->Release();
        sample_ = Take();
        ASSERT_NE(sample_, nullptr);
    }
    // Returns the whole record by value, but pMediaType in it still points at the sample's own
    // type. Callers must not free it, and it is good only as long as the sample keeps that type.
    AM_SAMPLE2_PROPERTIES Props()
    {
        AM_SAMPLE2_PROPERTIES p{};
        EXPECT_EQ(sample_->GetProperties(sizeof(p), reinterpret_cast<BYTE*>(&p)), S_OK);
        return p;
    }

    IMemAllocator* allocator_ = nullptr;
    IMediaSample2* sample_ = nullptr;
};

// A video type with a small format block.
struct TestType {
    // Format byte i holds i * 3, so byte 0 is 0 and byte 15 is 45; the tests look at both ends of
    // a copied block.
    TestType()
    {
        for (int i = 0; i < 16; ++i)
            format[i] = BYTE(i * 3);
        mt.majortype = MEDIATYPE_Video;
        mt.subtype = MEDIASUBTYPE_RGB565;
        mt.formattype = FORMAT_VideoInfo;
        mt.bFixedSizeSamples = TRUE;
        mt.lSampleSize = 4096;
        mt.cbFormat = sizeof(format);
        // Points into this same object. The type must therefore not outlive the TestType, and it
        // must not be passed to FreeTaskType.
        mt.pbFormat = format;
    }
    BYTE format[16];
    AM_MEDIA_TYPE mt{};
};

void FreeTaskType(AM_MEDIA_TYPE* mt)
{
    // The format block goes first, since its address is stored in the structure freed next.
    CoTaskMemFree(mt->pbFormat);
    CoTaskMemFree(mt);
}

TEST_F(SampleTest, TimesFollowWhatWasSet)
{
    REFERENCE_TIME s = 100, e = 200, start = -1, stop = -1;
    EXPECT_EQ(sample_->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    // With a start alone, GetTime reports a stop one unit later, here 100 and 101, and says
    // through its result that no stop was set.
    ASSERT_EQ(sample_->SetTime(&s, nullptr), S_OK);
    EXPECT_EQ(sample_->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(stop, 101);
    ASSERT_EQ(sample_->SetTime(&s, &e), S_OK);
    EXPECT_EQ(sample_->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(stop, 200);
    // A null start clears the times even though a stop is given.
    ASSERT_EQ(sample_->SetTime(nullptr, &e), S_OK);
    EXPECT_EQ(sample_->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample_->GetTime(nullptr, &stop), E_POINTER);

    LONGLONG ms = 5, me = 9, mstart = 0, mstop = 0;
    EXPECT_EQ(sample_->GetMediaTime(&mstart, &mstop), VFW_E_MEDIA_TIME_NOT_SET);
    // Media times are set or cleared as a pair: one null pointer is refused, two nulls clear them.
    EXPECT_EQ(sample_->SetMediaTime(&ms, nullptr), E_POINTER);
    ASSERT_EQ(sample_->SetMediaTime(&ms, &me), S_OK);
    EXPECT_EQ(sample_->GetMediaTime(&mstart, &mstop), S_OK);
    EXPECT_EQ(mstart, 5);
    EXPECT_EQ(mstop, 9);
    ASSERT_EQ(sample_->SetMediaTime(nullptr, nullptr), S_OK);
    EXPECT_EQ(sample_->GetMediaTime(&mstart, &mstop), VFW_E_MEDIA_TIME_NOT_SET);
}

TEST_F(SampleTest, GetBufferSetsTheTimesItIsGiven)
{
    // The only sample must go back before GetBuffer can deliver one with times.
    sample_->Release();
    REFERENCE_TIME s = 10, e = 20, start = 0, stop = 0;
    sample_ = Take(&s, &e);
    ASSERT_NE(sample_, nullptr);
    EXPECT_EQ(sample_->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(stop, 20);
}

TEST_F(SampleTest, FlagsAndLengthAndBuffer)
{
    EXPECT_EQ(sample_->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(sample_->IsPreroll(), S_FALSE);
    EXPECT_EQ(sample_->IsDiscontinuity(), S_FALSE);
    sample_->SetSyncPoint(TRUE);
    sample_->SetPreroll(TRUE);
    sample_->SetDiscontinuity(TRUE);
    EXPECT_EQ(sample_->IsSyncPoint(), S_OK);
    EXPECT_EQ(sample_->IsPreroll(), S_OK);
    EXPECT_EQ(sample_->IsDiscontinuity(), S_OK);
    // Clearing one flag must leave the others as they were, which the sync point shows.
    sample_->SetPreroll(FALSE);
    EXPECT_EQ(sample_->IsPreroll(), S_FALSE);
    EXPECT_EQ(sample_->IsSyncPoint(), S_OK);

    EXPECT_EQ(sample_->GetSize(), kSize);
    // A new sample counts as full, so its actual length starts at the buffer size and not at 0.
    EXPECT_EQ(sample_->GetActualDataLength(), kSize);
    EXPECT_EQ(sample_->SetActualDataLength(kSize + 1), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample_->SetActualDataLength(-1), E_INVALIDARG);
    // The refused lengths, 257 and -1, have left the old value in place. A length of 0 is accepted
    // below.
    EXPECT_EQ(sample_->GetActualDataLength(), kSize);
    EXPECT_EQ(sample_->SetActualDataLength(0), S_OK);
    EXPECT_EQ(sample_->GetActualDataLength(), 0);
    EXPECT_EQ(sample_->GetPointer(nullptr), E_POINTER);
}

TEST_F(SampleTest, MediaTypeIsCopiedInAndOut)
{
    // Starts as a non-null value, so the check below shows that GetMediaType clears the pointer
    // when there is no type.
    AM_MEDIA_TYPE* out = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    EXPECT_EQ(sample_->GetMediaType(&out), S_FALSE);
    EXPECT_EQ(out, nullptr);
    {
        // The type is altered and then destroyed before the sample is asked for it. The checks
        // below hold only if the format block was copied too, not just the structure that points
        // to it.
        TestType type;
        ASSERT_EQ(sample_->SetMediaType(&type.mt), S_OK);
        type.format[0] = 0xFF; // the sample has its own copy
    }
    ASSERT_EQ(sample_->GetMediaType(&out), S_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->majortype, MEDIATYPE_Video);
    EXPECT_EQ(out->subtype, MEDIASUBTYPE_RGB565);
    EXPECT_EQ(out->lSampleSize, 4096u);
    ASSERT_EQ(out->cbFormat, 16u);
    // Still 0, not the 0xFF written into the caller's block after the call.
    EXPECT_EQ(out->pbFormat[0], 0);
    EXPECT_EQ(out->pbFormat[15], 45);
    FreeTaskType(out);
    EXPECT_EQ(Props().dwSampleFlags & AM_SAMPLE_TYPECHANGED, AM_SAMPLE_TYPECHANGED);

    // A null type removes the sample's type, and with it the type-changed flag.
    ASSERT_EQ(sample_->SetMediaType(nullptr), S_OK);
    EXPECT_EQ(sample_->GetMediaType(&out), S_FALSE);
    EXPECT_EQ(Props().dwSampleFlags & AM_SAMPLE_TYPECHANGED, 0u);

    TestType broken;
    // cbFormat still says 16, so there is nothing to copy those bytes from.
    broken.mt.pbFormat = nullptr; // a size without a block
    EXPECT_EQ(sample_->SetMediaType(&broken.mt), E_INVALIDARG);
    EXPECT_EQ(sample_->GetMediaType(nullptr), E_POINTER);
}

TEST_F(SampleTest, ReturningToThePoolClearsEverything)
{
    REFERENCE_TIME s = 1, e = 2;
    LONGLONG ms = 3, me = 4;
    TestType type;
    // The values set here differ from those of a fresh sample, such as a length of 7 instead of
    // 256, so one that survives the return to the pool is noticed.
    sample_->SetTime(&s, &e);
    sample_->SetMediaTime(&ms, &me);
    sample_->SetSyncPoint(TRUE);
    sample_->SetPreroll(TRUE);
    sample_->SetDiscontinuity(TRUE);
    sample_->SetActualDataLength(7);
    ASSERT_EQ(sample_->SetMediaType(&type.mt), S_OK);
    // Starts from the current record, so that SetProperties changes only the two fields assigned
    // below and writes the rest back as it was.
    AM_SAMPLE2_PROPERTIES p = Props();
    p.dwTypeSpecificFlags = 0x55;
    p.dwStreamId = AM_STREAM_CONTROL;
    ASSERT_EQ(sample_->SetProperties(sizeof(p), reinterpret_cast<BYTE*>(&p)), S_OK);

    Recycle(); // the pool has one sample: the same one comes back
    REFERENCE_TIME start, stop;
    LONGLONG mstart, mstop;
    AM_MEDIA_TYPE* mt = nullptr;
    EXPECT_EQ(sample_->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample_->GetMediaTime(&mstart, &mstop), VFW_E_MEDIA_TIME_NOT_SET);
    EXPECT_EQ(sample_->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(sample_->IsPreroll(), S_FALSE);
    EXPECT_EQ(sample_->IsDiscontinuity(), S_FALSE);
    EXPECT_EQ(sample_->GetMediaType(&mt), S_FALSE);
    EXPECT_EQ(sample_->GetActualDataLength(), kSize);
    p = Props();
    EXPECT_EQ(p.dwSampleFlags, 0u);
    EXPECT_EQ(p.dwTypeSpecificFlags, 0u);
    EXPECT_EQ(p.dwStreamId, AM_STREAM_MEDIA);
    EXPECT_EQ(p.pMediaType, nullptr);
}

TEST_F(SampleTest, PropertiesRoundTripThroughIMediaSample)
{
    TestType type;
    AM_SAMPLE2_PROPERTIES p = Props();
    EXPECT_EQ(p.cbData, sizeof(p));
    EXPECT_EQ(p.cbBuffer, kSize);
    EXPECT_EQ(p.lActual, kSize);
    BYTE* data = nullptr;
    sample_->GetPointer(&data);
    EXPECT_EQ(p.pbBuffer, data);

    // These flags decide which fields count: the two valid flags cover tStart and tStop, and the
    // type flag goes with pMediaType. Preroll is left out, so IsPreroll must answer S_FALSE below.
    p.dwSampleFlags = AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_TIMEVALID |
                      AM_SAMPLE_STOPVALID | AM_SAMPLE_TYPECHANGED | AM_SAMPLE_TIMEDISCONTINUITY;
    p.dwTypeSpecificFlags = 0x1234;
    p.lActual = 99;
    p.tStart = 1000;
    p.tStop = 2000;
    p.dwStreamId = AM_STREAM_CONTROL;
    p.pMediaType = &type.mt;
    ASSERT_EQ(sample_->SetProperties(sizeof(p), reinterpret_cast<BYTE*>(&p)), S_OK);

    REFERENCE_TIME start, stop;
    EXPECT_EQ(sample_->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(start, 1000);
    EXPECT_EQ(stop, 2000);
    EXPECT_EQ(sample_->IsSyncPoint(), S_OK);
    EXPECT_EQ(sample_->IsDiscontinuity(), S_OK);
    EXPECT_EQ(sample_->IsPreroll(), S_FALSE);
    EXPECT_EQ(sample_->GetActualDataLength(), 99);
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(sample_->GetMediaType(&mt), S_OK);
    EXPECT_EQ(mt->subtype, MEDIASUBTYPE_RGB565);
    FreeTaskType(mt);

    const AM_SAMPLE2_PROPERTIES back = Props();
    EXPECT_EQ(back.dwSampleFlags, p.dwSampleFlags);
    EXPECT_EQ(back.dwTypeSpecificFlags, 0x1234u);
    EXPECT_EQ(back.dwStreamId, AM_STREAM_CONTROL);
    ASSERT_NE(back.pMediaType, nullptr);
    EXPECT_NE(back.pMediaType, &type.mt); // the sample's own copy, not handed over

    // Writing back what was read (as a reader thread does) keeps the type.
    ASSERT_EQ(sample_->SetProperties(sizeof(back), reinterpret_cast<const BYTE*>(&back)), S_OK);
    // back.pMediaType is the sample's own type. A setter that freed its old type before reading
    // the new one would read freed memory here.
    EXPECT_EQ(Props().pMediaType, back.pMediaType);
}

TEST_F(SampleTest, PropertiesPrefixesAndRefusals)
{
    // A prefix up to pbBuffer sets what it covers; what follows is not read.
    AM_SAMPLE2_PROPERTIES p = Props();
    p.lActual = 10;
    // These two buffer fields are wrong on purpose and would be refused if read, as the cases
    // below show. They lie just past the prefix handed over.
    p.pbBuffer = reinterpret_cast<BYTE*>(0x10);
    p.cbBuffer = 1;
    ASSERT_EQ(sample_->SetProperties(offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer), reinterpret_cast<BYTE*>(&p)),
              S_OK);
    EXPECT_EQ(sample_->GetActualDataLength(), 10);

    // change spoils one thing in a record that is otherwise acceptable, and size is the byte count
    // given to SetProperties. The last case changes nothing and fails on its size alone.
    struct Case {
        const char* what;
        void (*change)(AM_SAMPLE2_PROPERTIES&);
        DWORD size;
        HRESULT result;
    };
    const Case cases[] = {
        {"moved buffer", [](AM_SAMPLE2_PROPERTIES& q) { q.pbBuffer += 1; }, sizeof(p), E_INVALIDARG},
        {"resized buffer", [](AM_SAMPLE2_PROPERTIES& q) { q.cbBuffer = 1; }, sizeof(p), E_INVALIDARG},
        {"length past the buffer", [](AM_SAMPLE2_PROPERTIES& q) { q.lActual = kSize + 1; }, sizeof(p),
         VFW_E_BUFFER_OVERFLOW},
        {"negative length", [](AM_SAMPLE2_PROPERTIES& q) { q.lActual = -1; }, sizeof(p), E_INVALIDARG},
        {"stop without start", [](AM_SAMPLE2_PROPERTIES& q) { q.dwSampleFlags = AM_SAMPLE_STOPVALID; },
         sizeof(p), E_INVALIDARG},
        {"type changed without a type",
         [](AM_SAMPLE2_PROPERTIES& q) {
             q.dwSampleFlags = AM_SAMPLE_TYPECHANGED;
             q.pMediaType = nullptr;
         },
         sizeof(p), E_INVALIDARG},
        {"longer than the record", [](AM_SAMPLE2_PROPERTIES&) {}, sizeof(p) + 1, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Larger than the record, so the case that passes one byte too many still points at memory
        // the test owns.
        BYTE raw[sizeof(AM_SAMPLE2_PROPERTIES) + 8] = {};
        AM_SAMPLE2_PROPERTIES q = Props();
        // A change that would be valid by itself. If SetProperties applied it before finding the
        // bad field, IsSyncPoint below would show it; the cases that assign their own flags
        // replace it.
        q.dwSampleFlags = AM_SAMPLE_SPLICEPOINT;
        c.change(q);
        std::memcpy(raw, &q, sizeof(q));
        EXPECT_EQ(sample_->SetProperties(c.size, raw), c.result);
        EXPECT_EQ(sample_->IsSyncPoint(), S_FALSE); // nothing was changed
        EXPECT_EQ(sample_->GetActualDataLength(), 10);
    }
    // A non-zero size needs data to read from.
    EXPECT_EQ(sample_->SetProperties(4, nullptr), E_POINTER);
}

TEST_F(SampleTest, GetPropertiesWritesOnlyTheAskedPrefix)
{
    BYTE raw[sizeof(AM_SAMPLE2_PROPERTIES)];
    // The fill marks bytes that were not written, so the byte just past the asked prefix can be
    // checked afterwards.
    std::memset(raw, 0xCC, sizeof(raw));
    const DWORD asked = offsetof(AM_SAMPLE2_PROPERTIES, lActual) + sizeof(LONG);
    ASSERT_EQ(sample_->GetProperties(asked, raw), S_OK);
    AM_SAMPLE2_PROPERTIES p;
    std::memcpy(&p, raw, sizeof(p));
    // cbData reports how many bytes were filled in, not the size of the full record.
    EXPECT_EQ(p.cbData, asked);
    EXPECT_EQ(p.lActual, kSize);
    EXPECT_EQ(raw[asked], 0xCC);
    // With a size of 0 nothing is written, so a null buffer is accepted; with 8 it is not.
    EXPECT_EQ(sample_->GetProperties(0, nullptr), S_OK);
    EXPECT_EQ(sample_->GetProperties(8, nullptr), E_POINTER);

    BYTE big[sizeof(AM_SAMPLE2_PROPERTIES) + 16];
    ASSERT_EQ(sample_->GetProperties(sizeof(big), big), S_OK); // clamped to the record
    std::memcpy(&p, big, sizeof(p));
    EXPECT_EQ(p.cbData, sizeof(AM_SAMPLE2_PROPERTIES));
}

TEST_F(SampleTest, AnswersItsInterfacesOnly)
{
    IUnknown* itf = nullptr;
    EXPECT_EQ(sample_->QueryInterface(IID_IMediaSample, reinterpret_cast<void**>(&itf)), S_OK);
    EXPECT_EQ(itf, static_cast<IUnknown*>(sample_));
    itf->Release();
    EXPECT_EQ(sample_->QueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&itf)), E_NOINTERFACE);
    EXPECT_EQ(itf, nullptr);
    // The fixture holds the one reference from Take, so the count goes to 2 and back to 1.
    EXPECT_EQ(sample_->AddRef(), 2u);
    EXPECT_EQ(sample_->Release(), 1u);
}

} // namespace
