// The audio of the projects the page has open, held here as bytes while the
// page refers to it by address: the page fetches an entry's address
// ("glowbard://app/audio/<key>", served by the shell) to decode it, and hands
// the same address back when it saves or journals the project, so a song
// crosses to the page once, as bytes, and never back. The page releases an
// address when it drops the audio (a new or another project).
//
// Keys are 128 random bits in hex: an address names one kept file and cannot
// be guessed from another. Every method may be called from any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "glw_archive.h"

namespace glowbard {

// What every address of the store starts with.
inline constexpr std::string_view kAudioUriPrefix = "glowbard://app/audio/";
// Where the page posts an audio file it loaded (its bytes, with its type as
// the Content-Type); the answer is the file's address as text.
inline constexpr std::string_view kAudioUploadUri = "glowbard://app/audio";

// The MIME type to keep for a posted file's Content-Type: its media type when
// that is a type/subtype of token characters (parameters dropped), else
// "application/octet-stream". What is kept is served back as a header.
std::string AudioMimeOf(std::string_view contentType);

// Whether `value` has the form of an address of the store (it may still name
// nothing kept).
bool IsAudioUri(std::string_view value);

class AudioStore {
 public:
  // Keeps `audio` and answers its new address.
  std::string Keep(archive::AudioBytes audio);
  // The audio an address names; nothing for an unknown or released one. A
  // query or fragment after the key is ignored.
  std::optional<archive::AudioBytes> Find(std::string_view uri) const;
  // Drops what the address names (nothing when unknown); what was handed out
  // by Find stays valid for its holder.
  void Release(std::string_view uri);
  // How many files are kept, and their bytes together.
  size_t count() const;
  size_t bytes() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, archive::AudioBytes, std::less<>> kept_;
};

}  // namespace glowbard
