#pragma once
// The process's limit on open files.
#include <cstdint>

namespace corvane {

// Raises the soft limit on open files to the hard one, as desktop programs do: the usual
// soft limit of 1,024 only protects select(), which neither this program nor its libraries
// call. Returns the soft limit in force afterwards (0 when it cannot be read).
uint64_t raiseOpenFileLimit();

} // namespace corvane
