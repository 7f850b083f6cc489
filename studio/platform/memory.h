// Process-wide memory settings, and memory for large buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glowbard::platform {

// Keeps memory that large operations (compiling a show, reading an archive) free
// again inside the process for the next one, instead of handing it back to the
// kernel each time: faulting tens of megabytes of fresh pages in again costs more
// than the work itself. Memory stays bounded by the largest operation.
void KeepHeapForReuse();

// Asks for the pages of `size` bytes at `data` (memory the caller owns) at
// once, because they are about to be written in one go: one request for many
// pages is much cheaper than faulting them in one at a time. Only a hint.
void PrepareForLargeWrite(void* data, size_t size);

// Room for a buffer whose memory comes as the bytes do: the address range is
// reserved for the largest size it may reach, and pages are asked for a window
// ahead of the data, so a buffer reserved far larger than it gets filled costs
// only what it holds.
class GrowingBuffer {
 public:
  GrowingBuffer() = default;
  ~GrowingBuffer() { release(); }
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;

  // Room for `n` bytes, starting empty; false when the address range cannot be had.
  bool reserve(size_t n);
  uint8_t* data() const { return data_; }
  // Bytes up to `end` are about to be written; false when the memory for them
  // cannot be had (nothing may be written then).
  bool willWrite(size_t end);

 private:
  static constexpr size_t kWindow = 8 << 20;
  void release();
  uint8_t* data_ = nullptr;
  size_t capacity_ = 0;
  size_t ready_ = 0;
};

}  // namespace glowbard::platform
