// Base64 and chunked deflate of the archive code, against zlib's own inflate
// and a plain reference encoder, at the sizes where chunks and regions meet.
#include "codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "base64.h"
#include "glw_archive.h"

namespace codec = glowbard::archive::codec;

namespace {

// Compares the archive's base64 and deflate code with independent work: a simple encoder written
// here and zlib's inflate and crc32. sample makes text of an exact size, referenceBase64 encodes
// it, and inflateAll joins the compressed parts and unpacks them as one stream. DeflateAll returns
// one result per input in the same order, so the tests match them by position.
constexpr size_t MiB = 1 << 20;

// Compressible but not trivial: words with a slowly changing counter, so that
// matches reach back across chunk boundaries.
std::string sample(size_t n) {
  std::string s;
  // The last piece may run past n before the text is cut; the extra 32 bytes leave room for it
  // without another allocation.
  s.reserve(n + 32);
  for (size_t i = 0; s.size() < n; ++i)
    s += "tone " + std::to_string(i / 7) + (i % 3 ? " on " : " off ");
  s.resize(n);
  return s;
}

std::string referenceBase64(const std::string& in) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    // The casts stop bytes from 0x80 upward being sign-extended and spilling into the bits of
    // their neighbours.
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += {a[v >> 18], a[(v >> 12) & 63], a[(v >> 6) & 63], a[v & 63]};
  }
  if (in.size() - i == 1) {
    // For A, 0x41, v is 0x410000: v >> 18 is 16 and (v >> 12) & 63 is 16 as well, which gives QQ
    // and two padding signs.
    uint32_t v = uint8_t(in[i]) << 16;
    out += {a[v >> 18], a[(v >> 12) & 63], '=', '='};
  } else if (in.size() - i == 2) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += {a[v >> 18], a[(v >> 12) & 63], a[(v >> 6) & 63], '='};
  }
  return out;
}

std::string inflateAll(const codec::Deflated& d) {
  std::string joined;
  for (const auto& p : d.parts) joined += p;
  // The spare byte lets a stream that is too long show up as a larger total_out, and keeps the
  // buffer non-empty for size 0.
  std::string out(d.size + 1, '\0');
  z_stream z{};
  // Negative window bits select raw deflate, with no zlib header or checksum around the data.
  inflateInit2(&z, -15);
  z.next_in = reinterpret_cast<Bytef*>(joined.data());
  z.avail_in = static_cast<uInt>(joined.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // One call is enough because all input and enough room for the output are supplied; a stream
  // without its final block does not return Z_STREAM_END.
  const int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "data after the final block";
  out.resize(z.total_out);
  return out;
}

TEST(Codec, Base64MatchesAReferenceAtEveryLengthMod3) {
  // The remainders modulo 3 are 0, 1, 2, 0, 1, 2, 1 and 2, so each padding form occurs at more
  // than one length.
  for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(5), size_t(1000),
                   size_t(4097)}) {
    const std::string in = sample(n);
    EXPECT_EQ(
        glowbard::platform::EncodeBase64(reinterpret_cast<const uint8_t*>(in.data()), in.size()),
        referenceBase64(in))
        << n;
  }
}

TEST(Codec, Base64DecodingIsStrict) {
  const struct {
    const char* text;
    bool final;
    bool ok;
    const char* bytes;
  } rows[] = {
      {"", true, true, ""},
      {"QQ==", true, true, "A"},
      {"QUI=", true, true, "AB"},
      {"QUJD", true, true, "ABC"},
      {"QUJDRA==", true, true, "ABCD"},
      {"QQ==", false, false, ""},  // padding only at the very end
      {"QQ==QUJD", true, false, ""},
      {"Q===", true, false, ""},
      {"QQ=A", true, false, ""},
      {"QU JD", true, false, ""},  // not a multiple of four
      {"QU\nD", true, false, ""},  // white space
      {"QU-_", true, false, ""},   // the URL alphabet
  };
  for (const auto& r : rows) {
    std::string text = r.text;
    // Four characters decode to at most three bytes, so a buffer as long as the text is ample.
    std::vector<uint8_t> out(text.size());
    size_t n = 0;
    EXPECT_EQ(glowbard::platform::DecodeBase64Piece(text, r.final, out.data(), n), r.ok) << text;
    if (r.ok) EXPECT_EQ(std::string(out.begin(), out.begin() + n), r.bytes) << text;
  }
}

TEST(Codec, ChunkedDeflateIsOneStreamWithTheRightCrcAtChunkBoundaries) {
  // A multiple of three bytes, so its base64 form is exactly 4 MiB and needs no padding.
  const size_t chunk = 3 * MiB;
  std::vector<std::string> data;
  std::vector<std::string> base64;
  std::vector<codec::DeflateInput> inputs;
  for (size_t n : {size_t(0), size_t(1), chunk - 1, chunk, chunk + 1, 2 * chunk + 2})
    data.push_back(sample(n));
  // Both vectors are complete before the inputs are built, so no later push_back moves a string
  // that an input may refer to.
  for (const auto& d : data) base64.push_back(referenceBase64(d));
  for (size_t i = 0; i < data.size(); ++i) {
    // Each text goes in twice, raw and then as base64, so result i belongs to data[i / 2] and odd
    // results come from base64.
    inputs.push_back({data[i], false});
    inputs.push_back({base64[i], true});
  }
  const auto out = codec::DeflateAll(inputs);
  ASSERT_EQ(out.size(), inputs.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const std::string& expected = data[i / 2];
    SCOPED_TRACE("size " + std::to_string(expected.size()) + (i % 2 ? " from base64" : " raw"));
    ASSERT_TRUE(out[i].ok);
    EXPECT_EQ(out[i].size, expected.size());
    // The checksum covers the decoded bytes, also when the input was base64.
    EXPECT_EQ(out[i].crc, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(expected.data()),
                                         static_cast<uInt>(expected.size()))));
    size_t compressed = 0;
    for (const auto& p : out[i].parts) compressed += p.size();
    EXPECT_EQ(out[i].compressedSize, compressed);
    // Sizes 0 and 1 are left out because they cannot shrink to a quarter.
    if (expected.size() > MiB)
      EXPECT_LT(compressed, expected.size() / 4);  // dictionaries carried over
    EXPECT_EQ(inflateAll(out[i]), expected);
  }
}

TEST(Codec, ABadCharacterInAnyChunkFailsOnlyItsInput) {
  // 7 MiB fills two chunks of 3 MiB and part of a third, so the two changes below fall into
  // different chunks.
  std::string good = referenceBase64(sample(7 * MiB));
  std::string badLate = good;
  badLate[badLate.size() - 100] = '*';  // in the last chunk
  std::string padMiddle = good;
  padMiddle[5 * MiB] = '=';  // padding inside the text
  const auto out =
      codec::DeflateAll({{good, true}, {badLate, true}, {padMiddle, true}, {"QQ=", true}});
  EXPECT_TRUE(out[0].ok);
  EXPECT_FALSE(out[1].ok);
  EXPECT_FALSE(out[2].ok);
  EXPECT_FALSE(out[3].ok);
  // The chunks before the bad character were fine, but a failed input still hands back no partial
  // output.
  EXPECT_TRUE(out[1].parts.empty());
}

}  // namespace
