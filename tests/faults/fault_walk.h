// Helpers of the fault walks: what a run reported, the published failure
// codes, the counters that must come back after a graph is released, and the
// walk over every call of each kind.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <platform/com.h>
#include <platform/dshow.h>
#include <platform/fault_injection.h>

namespace faults {

// Whether hr is a failure code the platform's published interfaces can give:
// the COM and Win32 codes, and the DirectShow range of FACILITY_ITF.
bool IsPublishedFailure(HRESULT hr);

// What one run of a scenario saw: whether any step reported a failure, and
// the steps that broke a rule (a made-up code, a hang, lost data).
struct Outcome {
    bool failureReported = false;
    std::vector<std::string> broken;
    std::vector<std::pair<std::string, HRESULT>> failures;   // step (or event) and its code, in order

    // Records the result of a step; true when it succeeded.
    bool Step(HRESULT hr, const char* what);
    void Broken(const std::string& what) { broken.push_back(what); }
};

// The platform's and the loaded modules' counters; equal once a graph is gone.
struct Counters {
    long taskBlocks = 0;
    DWORD handles = 0;
    DWORD threads = 0;
    LONG testObjects = 0;   // framework objects of this program (test filters)
    static Counters Now();
    bool operator==(const Counters&) const = default;
};
std::string Describe(const Counters& c);

// Frees unused modules and waits (briefly) for ending threads, then checks
// the counters against start and that every module still loaded can unload.
void ExpectNothingLeft(const Counters& start, const char* const* modules, Outcome& run);

// Runs the scenario once unarmed and counts the calls of every kind, then
// fails each call of each kind in turn (every stride-th one, and the last),
// checking after each run what check says. The stride is 1 when
// CORVANE_FAULT_WALK=full; otherwise it is chosen so that about `budget`
// runs are made per kind. Prints the counts and totals.
struct WalkTotals {
    DWORD calls[PLATFORM_FAULT_KIND_COUNT] = {};
    DWORD injected = 0;
    DWORD runs = 0;
};
WalkTotals Walk(const char* scenario, const std::function<Outcome()>& once, DWORD budget);

}  // namespace faults
