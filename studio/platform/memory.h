// Process-wide memory settings.
#pragma once

namespace glowbard::platform {

// Keeps memory that large operations (compiling a show, reading an archive) free
// again inside the process for the next one, instead of handing it back to the
// kernel each time: faulting tens of megabytes of fresh pages in again costs more
// than the work itself. Memory stays bounded by the largest operation.
void KeepHeapForReuse();

}  // namespace glowbard::platform
