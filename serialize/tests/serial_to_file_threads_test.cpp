// "Serial to File" given new file names while its streaming thread writes:
// every file holds whole sample groups only, and no group is lost or torn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <framework/com_ref.h>

#include "fake_graph.h"
#include "serial_to_file_filter.h"
#include "test_filter.h"
#include "test_support.h"
#include "test_types.h"
#include <wait_until.h>

namespace serialize {
namespace {

using framework::ComRef;

TEST(SerialToFileThreadsTest, SetFileNameWhileReceivingNeverTearsAGroup)
{
    constexpr LONG kLength = 100;
    constexpr size_t kGroup = 9 + 6 + kLength;   // properties record, untimed body, data
    libs_test::ComScope com;
    libs_test::TempDir dir;
    framework::testing::FakeGraph graph;
    auto source = framework::testing::TestFilter::Make();
    auto* out = source->AddOutput(u"Out");
    out->types.offered = {framework::testing::MakeType(framework::testing::MEDIATYPE_TestA,
                                                       framework::testing::MEDIASUBTYPE_Test1)};
    out->wanted = ALLOCATOR_PROPERTIES{4, kLength, 1, 0};
    HRESULT hr = S_OK;
    ComRef<IBaseFilter> filter;
    ASSERT_EQ(SerialToFileFilter::Create(nullptr, &hr)->InnerQueryInterface(IID_IBaseFilter, filter.OutVoid()), S_OK);
    ComRef<IFileSinkFilter> sink;
    ASSERT_EQ(filter->QueryInterface(IID_IFileSinkFilter, sink.OutVoid()), S_OK);
    ComRef<IPin> input;
    ASSERT_EQ(filter->FindPin(u"Input", input.Out()), S_OK);
    graph.AddFilter(source.ref.get(), u"source");
    graph.AddFilter(filter.get(), u"sink");
    ASSERT_EQ(graph.ConnectDirect(out->AsPin(), input.get(), nullptr), S_OK);
    ASSERT_EQ(filter->Run(0), S_OK);   // no file yet: the header goes nowhere
    ASSERT_EQ(source->Run(0), S_OK);

    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    std::thread streaming([&] {
        while (!done.load()) {
            if (out->Deliver(kLength, 0x42) == S_OK) ++sent;
        }
    });
    const int kNames = 40;
    for (int i = 0; i < kNames; ++i) {
        const std::u16string name = dir.WidePath("part" + std::to_string(i) + ".stream");
        EXPECT_EQ(sink->SetFileName(name.c_str(), nullptr), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // On a loaded machine the streaming thread may not have run at all yet.
    // Two more deliveries, the second begun after the last name was set, put
    // at least one sample in the last file.
    const int named = sent.load();
    test_support::WaitUntil([&] { return sent.load() >= named + 2; });
    done = true;
    streaming.join();
    filter->Stop();
    source->Stop();
    out->Disconnect();
    input->Disconnect();
    graph.RemoveFilter(filter.get());
    graph.RemoveFilter(source.ref.get());
    input.Reset();
    sink.Reset();
    filter.Reset();   // closes the last file

    size_t groups = 0;
    for (int i = 0; i < kNames; ++i) {
        const auto bytes = libs_test::ReadBytes(dir.Path("part" + std::to_string(i) + ".stream"));
        ASSERT_EQ(bytes.size() % kGroup, 0u) << "file " << i;
        for (size_t at = 0; at < bytes.size(); at += kGroup) {
            ASSERT_EQ(bytes[at], 0xF3);
            ASSERT_EQ(bytes[at + 9], 0xF2);
            ASSERT_EQ(bytes[at + kGroup - 1], 0x42);
        }
        groups += bytes.size() / kGroup;
    }
    EXPECT_GT(groups, 0u);
    EXPECT_LE(groups, static_cast<size_t>(sent.load()));
}

}  // namespace
}  // namespace serialize
