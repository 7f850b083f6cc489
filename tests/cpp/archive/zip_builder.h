// Builds ZIP archives byte by byte for tests, including ones no honest writer
// would make: sizes and CRCs that lie, unsafe names, duplicates, broken
// directories.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testutil {

// Raw deflate (no zlib header) at the given level.
inline std::string Deflate(const std::string& data, int level = 6) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline uint32_t Crc32(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

struct ZipEntry {
  std::string name;
  std::string data;                      // the uncompressed content
  uint16_t method = 0;                   // 0 stored, 8 deflate (or any number, written as is)
  std::optional<uint32_t> declaredSize;  // uncompressed size to claim instead of the true one
  std::optional<uint32_t> crc;           // CRC-32 to claim instead of the true one
  std::optional<uint32_t> declaredCompressedSize;  // compressed size to claim
  std::optional<std::string> stored;  // the bytes to store instead of (compressed) `data`
  bool dataDescriptor = false;        // zero sizes in the local header, descriptor after
};

class ZipBuilder {
 public:
  ZipBuilder& add(ZipEntry e) {
    entries_.push_back(std::move(e));
    return *this;
  }
  ZipBuilder& add(const std::string& name, const std::string& data, uint16_t method = 0) {
    return add(ZipEntry{name, data, method});
  }

  std::string build() const {
    std::string body, directory;
    for (const ZipEntry& e : entries_) {
      const std::string payload = e.stored ? *e.stored : (e.method == 8 ? Deflate(e.data) : e.data);
      const uint32_t crc = e.crc ? *e.crc : Crc32(e.data);
      const uint32_t usize =
          e.declaredSize ? *e.declaredSize : static_cast<uint32_t>(e.data.size());
      const uint32_t csize = e.declaredCompressedSize ? *e.declaredCompressedSize
                                                      : static_cast<uint32_t>(payload.size());
      const uint16_t flags = e.dataDescriptor ? 0x0808 : 0x0800;
      const uint32_t offset = static_cast<uint32_t>(body.size());

      u32(body, 0x04034b50);
      u16(body, 20);
      u16(body, flags);
      u16(body, e.method);
      u16(body, 0);
      u16(body, 0);
      u32(body, e.dataDescriptor ? 0 : crc);
      u32(body, e.dataDescriptor ? 0 : csize);
      u32(body, e.dataDescriptor ? 0 : usize);
      u16(body, static_cast<uint16_t>(e.name.size()));
      u16(body, 0);
      body += e.name;
      body += payload;
      if (e.dataDescriptor) {
        u32(body, 0x08074b50);
        u32(body, crc);
        u32(body, csize);
        u32(body, usize);
      }

      u32(directory, 0x02014b50);
      u16(directory, 20);
      u16(directory, 20);
      u16(directory, flags);
      u16(directory, e.method);
      u16(directory, 0);
      u16(directory, 0);
      u32(directory, crc);
      u32(directory, csize);
      u32(directory, usize);
      u16(directory, static_cast<uint16_t>(e.name.size()));
      u16(directory, 0);
      u16(directory, 0);
      u16(directory, 0);
      u16(directory, 0);
      u32(directory, 0);
      u32(directory, offset);
      directory += e.name;
    }
    std::string out = body + directory;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, static_cast<uint16_t>(entries_.size()));
    u16(out, static_cast<uint16_t>(entries_.size()));
    u32(out, static_cast<uint32_t>(directory.size()));
    u32(out, static_cast<uint32_t>(body.size()));
    u16(out, 0);
    return out;
  }

 private:
  static void u16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
  }
  static void u32(std::string& s, uint32_t v) {
    u16(s, static_cast<uint16_t>(v & 0xFFFF));
    u16(s, static_cast<uint16_t>(v >> 16));
  }
  std::vector<ZipEntry> entries_;
};

}  // namespace testutil
