/*
 * Keeps audio in memory under random hex keys and hands out addresses built from them. Keep makes
 * an address; Find and Release take it back through keyOf, which turns a malformed text into an
 * empty key, so that it behaves like an unknown address. The map is touched only under the mutex,
 * while addresses are parsed before it is taken.
 */
#include "audio_store.h"

#include <random>

namespace glowbard {
namespace {

constexpr size_t kKeyDigits = 32;

bool isKey(std::string_view key) {
  if (key.size() != kKeyDigits) return false;
  for (char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The key of an address, or "" when it is not one.
std::string_view keyOf(std::string_view uri) {
  if (uri.substr(0, kAudioUriPrefix.size()) != kAudioUriPrefix) return {};
  std::string_view key = uri.substr(kAudioUriPrefix.size());
  key = key.substr(0, key.find_first_of("?#"));
  return isKey(key) ? key : std::string_view{};
}

std::string newKey() {
  thread_local std::mt19937_64 generator{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  // Two draws of 64 bits give 16 digits each, together the 32 that isKey demands. The lowest four
  // bits come first: bits ending in 0x2f start with "f2".
  for (int half = 0; half < 2; ++half) {
    uint64_t bits = generator();
    for (int i = 0; i < 16; ++i, bits >>= 4) key += kHex[bits & 15];
  }
  return key;
}

}  // namespace

bool IsAudioUri(std::string_view value) { return !keyOf(value).empty(); }

std::string AudioMimeOf(std::string_view contentType) {
  // "audio/mpeg;x=1" is kept as "audio/mpeg"; "a/b/c" falls back, since its second slash is no
  // token character.
  const std::string_view type = contentType.substr(0, contentType.find(';'));
  auto token = [](std::string_view part) {
    if (part.empty()) return false;
    for (char c : part) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '+' || c == '.' || c == '_';
      if (!ok) return false;
    }
    return true;
  };
  const size_t slash = type.find('/');
  if (slash == std::string_view::npos || !token(type.substr(0, slash)) ||
      !token(type.substr(slash + 1))) {
    return "application/octet-stream";
  }
  return std::string(type);
}

std::string AudioStore::Keep(archive::AudioBytes audio) {
  std::lock_guard<std::mutex> lock(mutex_);
  // emplace would leave an existing entry alone and drop the new audio, so a key already in use is
  // drawn again.
  std::string key = newKey();
  while (kept_.count(key) != 0) key = newKey();
  kept_.emplace(key, std::move(audio));
  return std::string(kAudioUriPrefix) + key;
}

std::optional<archive::AudioBytes> AudioStore::Find(std::string_view uri) const {
  const std::string_view key = keyOf(uri);
  if (key.empty()) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = kept_.find(key);
  if (found == kept_.end()) return std::nullopt;
  return found->second;
}

void AudioStore::Release(std::string_view uri) {
  const std::string_view key = keyOf(uri);
  if (key.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = kept_.find(key);
  if (found != kept_.end()) kept_.erase(found);
}

size_t AudioStore::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return kept_.size();
}

size_t AudioStore::bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t total = 0;
  // An entry without a byte buffer counts as a file but adds no bytes.
  for (const auto& [key, audio] : kept_) total += audio.bytes ? audio.bytes->size() : 0;
  return total;
}

}  // namespace glowbard
