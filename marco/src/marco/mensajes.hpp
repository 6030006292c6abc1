// The window thread's message queue, emptied in one place for the loop and for the wait at
// the end of the run.
#pragma once

#include <optional>

namespace tendora::marco {

// Dispatches every message waiting for this thread; the code of a quit among them.
std::optional<int> bombear_mensajes();

}  // namespace tendora::marco
