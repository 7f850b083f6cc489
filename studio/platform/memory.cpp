#include "memory.h"

#include <cstdlib>  // defines __GLIBC__ on glibc systems

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace glowbard::platform {

void KeepHeapForReuse() {
#if defined(__GLIBC__)
  // Blocks up to 32 MiB (glibc's largest threshold) come from the heap rather
  // than from maps of their own, the heap grows in steps of 64 MiB, and up to
  // 256 MiB of free heap top is kept.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TOP_PAD, 64 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

}  // namespace glowbard::platform
