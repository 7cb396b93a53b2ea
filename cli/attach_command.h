// The parts of the commands on graphs that other programs publish
// (graphfile/graph_attach.h): the address check that `graph ... --attach`
// and `control` share, and the attached `graph show` and the record the
// other `graph` subcommands write (attach_show.cpp).
#pragma once

#include <CLI/CLI.hpp>

#include <graphfile/graph_record.h>

#include <string>

namespace cli::attach {

// Exit codes beyond 0 and the usage errors' 2.
inline constexpr int kUnreachable = 1;    // no such graph, no answer, a refused call
inline constexpr int kInterrupted = 130;  // Ctrl-C while following

// "PID" or "PID:N" with positive numbers. Checked before anything is asked,
// so that a malformed address is a usage error and not an unreachable graph.
bool IsAddress(const std::string& text);
// CLI11's check of IsAddress for an option or argument.
CLI::Validator AddressCheck();

// `graph show --attach ADDRESS [--stats SECONDS]`: the graph printed with a
// line naming its program, process and state; with statsSeconds > 0 its
// counters followed until Ctrl-C or the program's end. The exit code.
int ShowAttached(const std::string& address, double statsSeconds);

// The record of the graph at address (media type texts filled in), or false
// with the error told on standard error.
bool ReadAttached(const std::string& address, graphfile::GraphRecord* record);

} // namespace cli::attach
