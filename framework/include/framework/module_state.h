// The state of one COM server module: how many framework objects are alive,
// the IClassFactory::LockServer count, and the module's own handle.
//
// Every module that links the framework has its own copy (the library is
// static and nothing leaves a module but its exports). DllCanUnloadNow answers
// from the two counts; registration reads the module's path through the
// handle that the library entry stored on process attach. All functions are
// safe from any thread.
#pragma once

#include <platform/types.h>

namespace framework {

// Live ComObjectBase objects (filters and pins) and class factories of this
// module; the enumerators are not counted.
LONG LiveObjectCount();
void CountObjectCreated();
void CountObjectDestroyed();

LONG ServerLockCount();
void ChangeServerLock(bool lock);

HINSTANCE ModuleHandle();
void SetModuleHandle(HINSTANCE module);

}  // namespace framework
