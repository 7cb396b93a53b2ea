// Names of events and semaphores, shared within the process.
//
// Create makes a new object (through the factory) and its handle, or, when a
// live object of that name exists, a new handle to it with
// ERROR_ALREADY_EXISTS; a name held by an object of another kind fails with
// ERROR_INVALID_HANDLE. An unnamed object is simply made. Lock order: the
// names lock, then the handle table's lock.
#pragma once

#include "kernel/handle_table.h"

#include <functional>
#include <memory>

namespace platform::kernel::NamedObjects {

HANDLE Create(HandleKind kind, LPCWSTR name, const std::function<std::shared_ptr<KernelObject>()>& factory);

} // namespace platform::kernel::NamedObjects
