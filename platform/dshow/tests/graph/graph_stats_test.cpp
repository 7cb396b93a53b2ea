// The graph's IAMStats: the table's answers call by call, values added from
// several threads at once, and the graph's own "RenderFile" and
// "ConnectDirectInternal" timings.
#include <cmath>
#include <thread>
#include <vector>

#include <platform/oleauto.h>

#include "graph_fixture.h"

namespace graphtest {
namespace {

using GraphStatsTest = GraphTest;

// The answer for a well-formed name the table does not hold; null and empty names and indexes out
// of range give E_INVALIDARG instead.
const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

// A BSTR for the length of a call.
struct Name {
    // Null text stays a null BSTR while u"" becomes an allocated empty string, so a test can pass
    // the two cases apart. SysFreeString accepts null.
    explicit Name(const char16_t* text) : bstr(text ? SysAllocString(text) : nullptr) {}
    ~Name() { SysFreeString(bstr); }
    BSTR bstr;
};

// The fields start at -1 so that an output a call never wrote cannot pass for the zeros of an
// empty statistic.
struct Values {
    LONG count = -1;
    double last = -1, average = -1, deviation = -1, min = -1, max = -1;
};

// A failed read is recorded but does not stop the test, and the fields it left unwritten come back
// as -1. The returned BSTR belongs to the caller, so it is freed here after the optional copy.
Values ReadByIndex(IAMStats* stats, LONG index, std::u16string* name = nullptr)
{
    Values v;
    BSTR text = nullptr;
    EXPECT_EQ(stats->GetValueByIndex(index, &text, &v.count, &v.last, &v.average, &v.deviation, &v.min, &v.max),
              S_OK);
    if (name && text) *name = text;
    SysFreeString(text);
    return v;
}

void ExpectValues(const Values& got, const Values& want, const char* step)
{
    EXPECT_EQ(got.count, want.count) << step;
    EXPECT_DOUBLE_EQ(got.last, want.last) << step;
    EXPECT_DOUBLE_EQ(got.average, want.average) << step;
    // The deviation comes out of a square root of accumulated terms, so it gets a small absolute
    // tolerance where the other figures must match to a few units in the last place.
    EXPECT_NEAR(got.deviation, want.deviation, 1e-12) << step;
    EXPECT_DOUBLE_EQ(got.min, want.min) << step;
    EXPECT_DOUBLE_EQ(got.max, want.max) << step;
}

// One table is carried through the whole test, so the order of the parts matters: the lookups give
// "fps" index 0 and "lag" index 1, and everything after that relies on those two.
TEST_F(GraphStatsTest, TheTableAnswersEachCallAsDocumented)
{
    auto stats = Graph<IAMStats>(IID_IAMStats);
    ASSERT_TRUE(stats);
    LONG index = -1, count = -1;
    ASSERT_EQ(stats->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);

    // Finding and making statistics by name.
    struct Lookup {
        const char16_t* name;
        LONG create;
        HRESULT hr;
        LONG index;
    } lookups[] = {
        {u"fps", FALSE, kNotFound, -1},   {u"fps", TRUE, S_OK, 0},     {u"fps", TRUE, S_OK, 0},
        {u"lag", TRUE, S_OK, 1},          {u"FPS", FALSE, kNotFound, -1}, // names keep their case
        {u"", TRUE, E_INVALIDARG, -1},    {nullptr, TRUE, E_INVALIDARG, -1},
    };
    for (const Lookup& l : lookups) {
        Name name(l.name);
        // Cleared on each round so that an index left by an earlier lookup cannot satisfy this
        // one.
        index = -1;
        EXPECT_EQ(stats->GetIndex(name.bstr, l.create, &index), l.hr) << (l.name ? "named" : "null");
        if (l.hr == S_OK) {
            EXPECT_EQ(index, l.index);
        }
    }
    ASSERT_EQ(stats->get_Count(&count), S_OK);
    // Two entries, because asking again for "fps" found the first one and the refused lookups
    // added nothing.
    EXPECT_EQ(count, 2);

    // Values as they are added to statistic 0; the deviation is the sample's.
    struct Step {
        double add;
        // The figures after all values so far, not for this value alone. After 4, 8, 6 and -3 the
        // mean is 15 / 4 = 3.75, and the squared distances 0.0625 + 18.0625 + 5.0625 + 45.5625
        // make the 68.75 that is divided by 3.
        Values want;
    } steps[] = {
        {4, {1, 4, 4, 0, 4, 4}},                      // one value: no deviation yet
        {8, {2, 8, 6, std::sqrt(8.0), 4, 8}},         // mean 6, squares 8 over 1
        {6, {3, 6, 6, 2, 4, 8}},                      // squares 8 over 2
        {-3, {4, -3, 3.75, std::sqrt(68.75 / 3), -3, 8}}, // a negative minimum
    };
    // An empty statistic reads as zeros, yet the first value, 4, must then become the minimum; the
    // initial zero does not count as a value.
    ExpectValues(ReadByIndex(stats.get(), 0), {0, 0, 0, 0, 0, 0}, "made, empty");
    for (const Step& s : steps) {
        ASSERT_EQ(stats->AddValue(0, s.add), S_OK);
        ExpectValues(ReadByIndex(stats.get(), 0), s.want, "after a value");
    }
    std::u16string name;
    ReadByIndex(stats.get(), 1, &name);
    EXPECT_EQ(name, u"lag");

    Values byName;
    Name fps(u"fps");
    ASSERT_EQ(stats->GetValueByName(fps.bstr, &index, &byName.count, &byName.last, &byName.average,
                                    &byName.deviation, &byName.min, &byName.max),
              S_OK);
    EXPECT_EQ(index, 0);
    ExpectValues(byName, steps[3].want, "by name");

    // Out of range, unknown and missing arguments; none changes the table.
    Values v;
    BSTR text = nullptr;
    Name unknown(u"none");
    // With two statistics the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(stats->AddValue(2, 1), E_INVALIDARG);
    EXPECT_EQ(stats->AddValue(-1, 1), E_INVALIDARG);
    EXPECT_EQ(stats->GetValueByIndex(2, &text, &v.count, &v.last, &v.average, &v.deviation, &v.min, &v.max),
              E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(stats->GetValueByIndex(0, &text, nullptr, &v.last, &v.average, &v.deviation, &v.min, &v.max),
              E_POINTER);
    EXPECT_EQ(stats->GetValueByName(unknown.bstr, &index, &v.count, &v.last, &v.average, &v.deviation, &v.min,
                                    &v.max),
              kNotFound);
    EXPECT_EQ(stats->GetIndex(fps.bstr, FALSE, nullptr), E_POINTER);
    EXPECT_EQ(stats->get_Count(nullptr), E_POINTER);

    // Reset clears the values and keeps names and indexes.
    ASSERT_EQ(stats->Reset(), S_OK);
    ASSERT_EQ(stats->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(stats->GetIndex(fps.bstr, FALSE, &index), S_OK);
    EXPECT_EQ(index, 0);
    ExpectValues(ReadByIndex(stats.get(), 0), {0, 0, 0, 0, 0, 0}, "after Reset");
}

TEST_F(GraphStatsTest, ValuesFromSeveralThreadsAllCount)
{
    auto stats = Graph<IAMStats>(IID_IAMStats);
    ASSERT_TRUE(stats);
    constexpr int kThreads = 4, kValues = 2000;
    std::vector<std::thread> threads;
    // Threads 0 and 2 share "even" and threads 1 and 3 share "odd", so each of those receives 2 *
    // 2000 = 4000 values and "shared" receives 8000.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&stats, t] {
            // Each thread finds (or makes) the shared statistic and one of its own.
            Name shared(u"shared"), own(t % 2 ? u"odd" : u"even");
            LONG s = -1, o = -1;
            // All threads may try to make the same name at once, and each name must still end up
            // with one index. A thread that fails here adds nothing, which the counts below
            // reveal.
            if (stats->GetIndex(shared.bstr, TRUE, &s) != S_OK || stats->GetIndex(own.bstr, TRUE, &o) != S_OK)
                return;
            for (int i = 1; i <= kValues; ++i) {
                stats->AddValue(s, i);
                stats->AddValue(o, t);
            }
        });
    // The totals are final only once every writer has finished.
    for (std::thread& t : threads) t.join();

    LONG count = 0;
    ASSERT_EQ(stats->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    // Which thread made its statistics first is not fixed, so the shared one is looked up by name
    // and the others are found by elimination.
    Name shared(u"shared");
    LONG index = -1;
    ASSERT_EQ(stats->GetIndex(shared.bstr, FALSE, &index), S_OK);
    Values v = ReadByIndex(stats.get(), index);
    EXPECT_EQ(v.count, kThreads * kValues);
    EXPECT_NEAR(v.average, (kValues + 1) / 2.0, 1e-9);
    EXPECT_EQ(v.min, 1);
    EXPECT_EQ(v.max, kValues);
    // 1..n, each k times: sample variance k*n*(n*n-1)/12 / (k*n-1).
    const double n = kValues, k = kThreads;
    // The squared distances of 1..n from their mean sum to n*(n*n-1)/12, which is 2 for 1, 2, 3.
    // Here the variance is 2666666000 / 7999, a deviation of about 577.4. The tolerance allows for
    // rounding that varies with the order in which the threads' values arrive.
    EXPECT_NEAR(v.deviation, std::sqrt(k * n * (n * n - 1) / 12 / (k * n - 1)), 1e-6);
    for (LONG i = 0; i < count; ++i)
        if (i != index) {
            EXPECT_EQ(ReadByIndex(stats.get(), i).count, 2 * kValues);
        }
}

TEST_F(GraphStatsTest, TheGraphTimesRenderFileAndItsConnectionsOnTheSameObject)
{
    auto stats = Graph<IAMStats>(IID_IAMStats);
    ASSERT_TRUE(stats);
    // COM identity: two interfaces belong to one object exactly when their IUnknown pointers are
    // equal.
    EXPECT_EQ(Query<IUnknown>(stats.get(), IID_IUnknown).get(), Graph<IUnknown>(IID_IUnknown).get());
    EXPECT_TRUE(Query<IMediaControl>(stats.get(), IID_IMediaControl));
    // Starts non-zero so that the zero expected below must have been written by the call.
    UINT typeInfos = 7;
    EXPECT_EQ(stats->GetTypeInfoCount(&typeInfos), E_NOTIMPL); // as the graph's other automation interfaces
    EXPECT_EQ(typeInfos, 0u);

    const std::u16string path = hive_->WriteFile("one.gts", "A1");
    ASSERT_EQ(graph_->RenderFile(path.c_str(), nullptr), S_OK); // source, converter, renderer
    struct Expected {
        const char16_t* name;
        // One RenderFile call gives exactly one timing. Its chain needs two connections, source to
        // converter and converter to renderer; the loose upper bound leaves room for further
        // attempts.
        LONG minCount, maxCount;
    } expected[] = {{u"RenderFile", 1, 1}, {u"ConnectDirectInternal", 2, 100}};
    for (const Expected& e : expected) {
        Name name(e.name);
        LONG index = -1;
        // Looked up without creating, so the graph itself must have made the entry.
        ASSERT_EQ(stats->GetIndex(name.bstr, FALSE, &index), S_OK);
        Values v = ReadByIndex(stats.get(), index);
        EXPECT_GE(v.count, e.minCount);
        EXPECT_LE(v.count, e.maxCount);
        EXPECT_GE(v.min, 0.0);
        EXPECT_LE(v.max, 60000.0); // milliseconds, not nanoseconds
    }
}

} // namespace
} // namespace graphtest
