#include "codec.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>

#include "base64.h"
#include "memory.h"

namespace glowbard::archive::codec {
namespace {

constexpr size_t kChunkBytes = 3 << 20;              // decoded bytes per deflate chunk
constexpr size_t kChunkChars = kChunkBytes / 3 * 4;  // the base64 text for them
constexpr size_t kWindow = 32768;                    // deflate's dictionary
constexpr int kLevel = Z_DEFAULT_COMPRESSION;        // 6

unsigned workerCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : std::min(n, 8u);
}

struct ChunkTask {
  size_t input;  // index into the inputs
  size_t index;  // chunk number within the input
  bool last;
};

struct ChunkResult {
  std::string compressed;
  uint32_t crc = 0;
  uint64_t size = 0;
  bool ok = true;
};

// Whether deflate would gain next to nothing on `data`: compressed audio
// (MP3, OGG) is close to random. Judged on a few samples at the fastest level.
bool looksIncompressible(const uint8_t* data, size_t len) {
  constexpr size_t kSample = 16384;
  if (len < 4 * kSample) return false;
  size_t in = 0, out = 0;
  for (size_t at : {size_t(0), len / 3, 2 * len / 3, len - kSample}) {
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    uint8_t buf[kSample + 1024];
    z.next_in = const_cast<Bytef*>(data + at);
    z.avail_in = kSample;
    z.next_out = buf;
    z.avail_out = sizeof buf;
    deflate(&z, Z_FINISH);
    in += kSample;
    out += z.total_out;
    deflateEnd(&z);
  }
  return out * 100 >= in * 98;
}

// Deflates `len` bytes with the dictionary `dict` (may be empty), ending on a
// byte boundary (not last) or with the final block (last). Data that would not
// shrink goes into stored blocks of the deflate stream, which costs no search.
std::string deflateChunk(const uint8_t* data, size_t len, const uint8_t* dict, size_t dictLen,
                         bool last) {
  z_stream z{};
  deflateInit2(&z, looksIncompressible(data, len) ? 0 : kLevel, Z_DEFLATED, -15, 8,
               Z_DEFAULT_STRATEGY);
  if (dictLen > 0) deflateSetDictionary(&z, dict, static_cast<uInt>(dictLen));
  std::string out;
  ResizeLarge(out, deflateBound(&z, len) + 64);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(len);
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(out.data()) + z.total_out;
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    const int rc = deflate(&z, flush);
    if (last ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) break;
    out.resize(out.size() * 2);  // not expected: the bound leaves room
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

void ResizeLarge(std::string& s, size_t n) {
  constexpr size_t kLarge = 1 << 20;
  if (n >= kLarge && s.capacity() < n) {
    s.reserve(n);
    platform::PrepareForLargeWrite(s.data(), n);
  }
  s.resize(n);
}

void RunParallel(size_t count, const std::function<void(size_t)>& task) {
  if (count == 0) return;
  const size_t threads = std::min<size_t>(workerCount(), count);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < count; i = next++) task(i);
  };
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (auto& h : helpers) h.join();
}

std::vector<Deflated> DeflateAll(const std::vector<DeflateInput>& inputs) {
  std::vector<Deflated> out(inputs.size());
  std::vector<ChunkTask> tasks;
  std::vector<std::vector<ChunkResult>> results(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    const size_t unit = inputs[i].base64 ? kChunkChars : kChunkBytes;
    const size_t n = inputs[i].data.size();
    const size_t chunks = n == 0 ? 1 : (n + unit - 1) / unit;
    if (inputs[i].base64 && n % 4 != 0) continue;  // cannot decode: no chunks, not ok
    results[i].resize(chunks);
    for (size_t c = 0; c < chunks; ++c) tasks.push_back({i, c, c + 1 == chunks});
  }

  RunParallel(tasks.size(), [&](size_t t) {
    const ChunkTask& task = tasks[t];
    const DeflateInput& input = inputs[task.input];
    ChunkResult& result = results[task.input][task.index];
    const size_t unit = input.base64 ? kChunkChars : kChunkBytes;
    const std::string_view piece = input.data.substr(task.index * unit, unit);

    // Kept by each thread from one chunk to the next.
    thread_local std::string decoded;
    thread_local std::vector<uint8_t> dictionary;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(piece.data());
    size_t len = piece.size();
    const uint8_t* dict = nullptr;
    size_t dictLen = 0;
    if (input.base64) {
      ResizeLarge(decoded, piece.size() / 4 * 3);
      uint8_t* into = reinterpret_cast<uint8_t*>(decoded.data());
      if (!platform::DecodeBase64Piece(piece, task.last, into, len)) {
        result.ok = false;
        return;
      }
      data = into;
      if (task.index > 0) {
        // The previous piece's last 32 KiB, decoded again here.
        const std::string_view before = input.data.substr((task.index - 1) * unit, unit);
        const size_t tailChars = std::min(before.size(), (kWindow + 2) / 3 * 4);
        dictionary.resize(tailChars / 4 * 3);
        size_t got = 0;
        if (platform::DecodeBase64Piece(before.substr(before.size() - tailChars), false,
                                        dictionary.data(), got)) {
          dictLen = std::min(got, kWindow);
          dict = dictionary.data() + got - dictLen;
        }
      }
    } else if (task.index > 0) {
      dictLen = kWindow;
      dict = data - kWindow;
    }
    result.size = len;
    result.crc = static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(len)));
    result.compressed = deflateChunk(data, len, dict, dictLen, task.last);
  });

  for (size_t i = 0; i < inputs.size(); ++i) {
    if (results[i].empty()) continue;
    Deflated& d = out[i];
    d.ok = true;
    uLong crc = crc32(0, nullptr, 0);
    for (ChunkResult& r : results[i]) {
      if (!r.ok) {
        d = Deflated{};
        break;
      }
      crc = crc32_combine(crc, r.crc, static_cast<z_off_t>(r.size));
      d.size += r.size;
      d.compressedSize += r.compressed.size();
      d.parts.push_back(std::move(r.compressed));
    }
    if (d.ok) d.crc = static_cast<uint32_t>(crc);
  }
  return out;
}

}  // namespace glowbard::archive::codec
