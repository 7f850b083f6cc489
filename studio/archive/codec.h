// The heavy lifting behind project archives: deflate and inflate of
// audio-sized data, spread over the processor's cores.
//
// Large data is cut into chunks that are worked on side by side. Deflated
// chunks are joined the way pigz joins them: every chunk but the last ends on
// a byte boundary (a sync flush) and starts with the previous chunk's last
// 32 KiB as its dictionary, so the chunks form one ordinary deflate stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace glowbard::archive::codec {

// ---- large buffers ----

// Sets `s` to `n` bytes (zeros), mapping the memory of a large buffer in one
// go rather than page by page as it is first written; page faults one at a
// time are costly, in virtual machines above all.
void ResizeLarge(std::string& s, size_t n);

// ---- running work side by side ----

// Calls task(0) .. task(count - 1), on up to one thread per core (the caller's
// thread is one of them). Returns when all have run.
void RunParallel(size_t count, const std::function<void(size_t)>& task);

// ---- deflate ----

// One entry's data, deflated: the pieces concatenated are one raw deflate stream.
struct Deflated {
  std::vector<std::string> parts;
  uint64_t size = 0;            // uncompressed
  uint64_t compressedSize = 0;  // sum of the pieces
  uint32_t crc = 0;             // CRC-32 of the uncompressed data
  bool ok = false;              // false: the base64 input did not decode
};

// What to deflate: bytes as they are, or base64 text to decode first.
struct DeflateInput {
  std::string_view data;
  bool base64 = false;
};

// Deflates every input (zlib's default level), all chunks of all inputs side
// by side. An input whose base64 fails to decode comes back with ok = false.
std::vector<Deflated> DeflateAll(const std::vector<DeflateInput>& inputs);

}  // namespace glowbard::archive::codec
