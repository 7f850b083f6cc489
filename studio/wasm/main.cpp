// WebAssembly entry of the generator. The module is a reactor: the runtime in
// bingen_runtime.js instantiates it and calls glowbard_main, which asks the
// runtime to publish the page-wide `glowbard` namespace. After that, every call
// from the page goes through glowbard_generate and the result accessors; the
// module keeps the last result until the next call.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base64.h"
#include "bingen.h"

extern "C" {

__attribute__((import_module("glowbard"), import_name("publish"))) void glowbard_publish();

namespace {
std::vector<uint8_t> g_bytes;
std::string g_text;  // base64 text or error text
uint64_t g_events = 0;
bool g_ok = false;
}  // namespace

__attribute__((export_name("glowbard_main"))) void glowbard_main() { glowbard_publish(); }

__attribute__((export_name("glowbard_alloc"))) void* glowbard_alloc(size_t n) {
  return std::malloc(n ? n : 1);
}
__attribute__((export_name("glowbard_free"))) void glowbard_free(void* p) { std::free(p); }

// Bytes the runtime allocates past the text it writes (see glowbard_generate).
__attribute__((export_name("glowbard_json_padding"))) size_t glowbard_json_padding() {
  return bingen::kJsonPadding;
}

// Compiles `len` bytes of JSON at `json`, parsed where they lie: the runtime
// writes the text straight into module memory, in a block with
// glowbard_json_padding() bytes to spare, and frees it after the call. With
// `base64` non-zero the result is kept as base64 text instead of bytes.
// Returns 1 on success, 0 on failure.
__attribute__((export_name("glowbard_generate"))) int glowbard_generate(char* json, size_t len,
                                                                        int base64) {
  bingen::Outcome out = bingen::GenerateFromJSONInPlace(json, len);
  g_ok = out.ok();
  g_events = out.result.EventCount;
  g_bytes.clear();
  g_bytes.shrink_to_fit();
  if (!g_ok) {
    g_text = std::move(out.error);
  } else if (base64) {
    g_text = glowbard::platform::EncodeBase64(out.result.Bytes);
  } else {
    g_text.clear();
    g_bytes = std::move(out.result.Bytes);
  }
  return g_ok ? 1 : 0;
}

// The last result: bytes (binary form) or text (base64 form or error message).
__attribute__((export_name("glowbard_result_ptr"))) const void* glowbard_result_ptr() {
  return g_ok && g_text.empty() ? static_cast<const void*>(g_bytes.data())
                                : static_cast<const void*>(g_text.data());
}
__attribute__((export_name("glowbard_result_len"))) size_t glowbard_result_len() {
  return g_ok && g_text.empty() ? g_bytes.size() : g_text.size();
}
__attribute__((export_name("glowbard_result_events"))) double glowbard_result_events() {
  return static_cast<double>(g_events);
}

}  // extern "C"
