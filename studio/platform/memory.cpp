#include "memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

void PrepareForLargeWrite(void* data, size_t size) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (to > from) {
    // Both are hints: without them the pages still come, one fault at a time.
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
  }
}

bool GrowingBuffer::reserve(size_t n) {
  ready_ = 0;
  if (n <= capacity_) return true;
  release();
  void* p =
      mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<uint8_t*>(p);
  capacity_ = n;
#ifdef MADV_HUGEPAGE
  madvise(data_, capacity_, MADV_HUGEPAGE);  // a hint
#endif
  return true;
}

bool GrowingBuffer::willWrite(size_t end) {
  if (end <= ready_) return true;
  const size_t to = std::min(capacity_, std::max(end, ready_ + kWindow));
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(data_ + ready_) & ~(page - 1);
  madvise(reinterpret_cast<void*>(from), reinterpret_cast<uintptr_t>(data_ + to) - from,
          MADV_POPULATE_WRITE);  // a hint too: the pages come on first touch anyway
#endif
  ready_ = to;
  return true;
}

void GrowingBuffer::release() {
  if (data_ != nullptr) munmap(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
}

}  // namespace glowbard::platform
