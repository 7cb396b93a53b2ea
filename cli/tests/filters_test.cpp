// `corvane-cli filters`: the list on a new hive names every stock filter and
// the viewer's companion filters (registered on the way), with merit, module
// and registered pins; the detail form adds what an instance offers; names
// that are not registered fail with exit code 1.
#include "cli_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

using cli_test::RunCli;
using nlohmann::json;

namespace {

// Each test gets a new folder with a hive of its own, so what one run registers cannot change
// another test's list. Run passes the same environment to each child, and Parsed builds on it for
// the runs that must succeed with JSON.
class FiltersCommand : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the name it picks over the six X's, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/corvane-cli-filters-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // The hive lies inside the folder, so TearDown removes it together with the folder.
        env_ = {"CORVANE_REGISTRY=" + folder_ + "/hive.db", "CORVANE_CAMERAS=1", "CORVANE_AUDIO=none"};
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    cli_test::CliResult Run(const std::vector<std::string>& args) { return RunCli(args, env_); }

    // The JSON a successful run printed.
    json Parsed(const std::vector<std::string>& args)
    {
        auto r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // With exceptions off, output that is not JSON comes back as a discarded value instead of
        // a throw; the caller's is_array or contains check then fails and prints it.
        return json::parse(r.out, nullptr, false);
    }

    std::string folder_;
    std::vector<std::string> env_;
};

// The result points into list, so list must outlive it; nullptr when no entry has the name. An
// entry without a name counts as "".
const json* Named(const json& list, const std::string& name)
{
    for (const json& f : list)
        if (f.value("name", "") == name) return &f;
    return nullptr;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size test comes first: with a text shorter than end, the unsigned subtraction would wrap
    // and compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(FiltersCommand, ListsEveryStockAndCompanionFilterWithItsRegistration)
{
    const json list = Parsed({"filters", "--json"});
    ASSERT_TRUE(list.is_array()) << list;
    struct Expected {
        const char* name;
        unsigned merit;
        const char* module;
        const char* pin;
        const char* direction;
        const char* type; // one of the pin's registered types
    } expected[] = {
        {"Video Renderer", 0x800000, "stockfilters.so", "Input", "input", "Video/RGB565"},
        {"Audio Renderer", 0x800000, "stockfilters.so", "Audio Input pin (rendered)", "input", "Audio/PCM"},
        {"Media Splitter", 0x600000, "stockfilters.so", "Video", "output", "Video/any"},
        {"Video Decoder", 0x600000, "stockfilters.so", "Output", "output", "Video/RGB24"},
        {"Audio Decoder", 0x600000, "stockfilters.so", "Output", "output", "Audio/PCM"},
        {"Video Capture", 0x200000, "stockfilters.so", "Capture", "output", "Video/RGB565"},
        {"Tarn Monitor", 0x200000, "monitor.so", "Input", "input", "any/any"},
        {"Serial to File", 0x200000, "serialize.so", "Input", "input", "any/any"},
        {"Serial from file", 0x200000, "serialize.so", "Output", "output", "any/any"},
    };
    for (const Expected& e : expected) {
        const json* f = Named(list, e.name);
        // An assertion, because the lines below dereference f.
        ASSERT_TRUE(f) << e.name << " missing from " << list;
        EXPECT_EQ((*f)["merit"], e.merit) << e.name;
        // Only the end is compared, so the module may lie in any directory.
        EXPECT_TRUE(EndsWith((*f)["module"], e.module)) << (*f)["module"];
        // The text form of a class identifier: 32 hex digits, 4 hyphens and 2 braces make 38
        // characters.
        EXPECT_EQ((*f)["clsid"].get<std::string>().size(), 38u) << e.name;
        bool found = false;
        // There is no break at a match: if several pins share the name, each must have the
        // direction and the type, while found only asks for one.
        for (const json& pin : (*f)["pins"])
            if (pin["name"] == e.pin) {
                found = true;
                EXPECT_EQ(pin["direction"], e.direction) << e.name;
                EXPECT_NE(std::find(pin["mediaTypes"].begin(), pin["mediaTypes"].end(), e.type),
                          pin["mediaTypes"].end())
                    << e.name << ": " << pin["mediaTypes"];
            }
        EXPECT_TRUE(found) << e.name << " has no pin " << e.pin;
    }
    // The mapper's order: highest merit first.
    for (size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1]["merit"], list[i]["merit"]);

    // The text form names the same filters, with their class and module.
    auto text = Run({"filters"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // The newline after the name keeps a longer name that merely begins with it from matching.
    for (const Expected& e : expected) EXPECT_NE(text.out.find(std::string(e.name) + "\n"), std::string::npos);
    // The merit 0x800000 of the table, padded to eight digits.
    EXPECT_NE(text.out.find("merit   0x00800000 (preferred)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("pin \"Input\" (in, rendered)\n      Video/RGB565"), std::string::npos);
}

TEST_F(FiltersCommand, OneFilterInDetailAddsThePinsOfAnInstance)
{
    // By name without regard to case, or by class identifier.
    for (std::string name : {"video renderer", "{70E102B0-5556-11CE-97C0-00AA0055595A}"}) {
        const json f = Parsed({"filters", name, "--json"});
        EXPECT_EQ(f.value("name", ""), "Video Renderer") << name;
        ASSERT_TRUE(f.contains("instancePins")) << f;
        // Fatal on a wrong size, since [0] on an empty constant array is undefined.
        ASSERT_EQ(f["instancePins"].size(), 1u);
        EXPECT_EQ(f["instancePins"][0]["name"], "Input");
        EXPECT_EQ(f["instancePins"][0]["direction"], "input");
    }
    auto text = Run({"filters", "Media Splitter"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("An instance offers:"), std::string::npos) << text.out;

    // A name or class that is well formed but not registered gives 1; an unknown option is a usage
    // error and gives 2.
    struct Failure {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    } failures[] = {
        {{"filters", "No Such Filter"}, 1, "no registered filter is named \"No Such Filter\""},
        {{"filters", "{00000000-0000-0000-0000-000000000001}"}, 1, "no registered filter"},
        {{"filters", "--no-such-option"}, 2, "no-such-option"},
    };
    for (const Failure& f : failures) {
        auto r = Run(f.args);
        // args[1] labels the failure, so each row needs at least two arguments.
        EXPECT_EQ(r.exitCode, f.exitCode) << f.args[1];
        EXPECT_NE(r.err.find(f.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

} // namespace
