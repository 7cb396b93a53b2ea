// Fault injection for the tests' own code: the nothrow forms of operator new
// of the test program (the filters' creation path) fail on request, so a
// fault loop can fail the 1st, 2nd, 3rd ... allocation of an operation until
// a run hits none. Only code linked into the test program is affected.
#pragma once

namespace libs_test {

// Makes the n-th nothrow allocation from now answer null (n >= 1); 0 disarms.
void FailNthNothrowAllocation(int n);
// Whether the armed failure has happened.
bool NothrowFailureHappened();

}  // namespace libs_test
