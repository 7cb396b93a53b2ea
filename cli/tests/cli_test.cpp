// The program's own surface: help, and usage errors with exit code 2.
#include "cli_run.h"

#include <gtest/gtest.h>

using cli_test::RunCli;

TEST(CliProgram, HelpListsUsageAndExitsZero)
{
    auto r = RunCli({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("corvane-cli"), std::string::npos) << r.out;
}

TEST(CliProgram, NoOrUnknownSubcommandIsAUsageError)
{
    for (auto args : std::vector<std::vector<std::string>>{{}, {"no-such-command"}}) {
        auto r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_FALSE(r.err.empty());
    }
}
