#include <windows.h>

#include <algorithm>

#include "memory.h"

namespace glowbard::platform {

// The Windows heap already keeps freed blocks for reuse.
void KeepHeapForReuse() {}

// No such hint here: the pages come on first touch.
void PrepareForLargeWrite(void*, size_t) {}

bool GrowingBuffer::reserve(size_t n) {
  ready_ = 0;
  if (n <= capacity_) return true;
  release();
  // Address range only: unlike Linux, touching a reserved page that was never
  // committed faults, so willWrite commits each window before it is written.
  void* p = VirtualAlloc(nullptr, n, MEM_RESERVE, PAGE_NOACCESS);
  if (p == nullptr) return false;
  data_ = static_cast<uint8_t*>(p);
  capacity_ = n;
  return true;
}

bool GrowingBuffer::willWrite(size_t end) {
  if (end <= ready_) return true;
  const size_t to = std::min(capacity_, std::max(end, ready_ + kWindow));
  if (VirtualAlloc(data_ + ready_, to - ready_, MEM_COMMIT, PAGE_READWRITE) == nullptr)
    return false;
  ready_ = to;
  return true;
}

void GrowingBuffer::release() {
  if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
  data_ = nullptr;
  capacity_ = 0;
}

}  // namespace glowbard::platform
