// The audio store: addresses, what they find, and letting go.
#include "audio_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

using glowbard::AudioStore;
using glowbard::IsAudioUri;
using glowbard::kAudioUriPrefix;

namespace {

// The bytes sit behind a shared pointer to const, so the store and whoever looked them up can hold
// the same data without either changing it.
glowbard::archive::AudioBytes audio(const std::string& mime, const std::string& bytes) {
  return {mime, std::make_shared<const std::string>(bytes)};
}

TEST(AudioStore, AddressesFindWhatWasKeptUntilItIsReleased) {
  AudioStore store;
  const std::string song = store.Keep(audio("audio/mpeg", "song"));
  const std::string jingle = store.Keep(audio("audio/wav", "jingle"));
  EXPECT_NE(song, jingle);
  EXPECT_TRUE(IsAudioUri(song) && IsAudioUri(jingle));
  EXPECT_EQ(store.count(), 2u);
  // 4 bytes of "song" plus 6 of "jingle".
  EXPECT_EQ(store.bytes(), 10u);

  auto found = store.Find(song);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->mime, "audio/mpeg");
  EXPECT_EQ(*found->bytes, "song");
  EXPECT_EQ(*store.Find(song + "?x=1#t")->bytes, "song") << "query and fragment are not the key";

  store.Release(song);
  store.Release(song);  // twice is no error
  EXPECT_FALSE(store.Find(song).has_value());
  // The result shares ownership of the bytes, so a reader that is still serving them is not cut
  // off by a release.
  EXPECT_EQ(*found->bytes, "song") << "what was handed out stays with its holder";
  EXPECT_EQ(*store.Find(jingle)->bytes, "jingle");
  EXPECT_EQ(store.count(), 1u);
}

TEST(AudioStore, OnlyWellFormedAddressesNameAnything) {
  AudioStore store;
  const std::string at = store.Keep(audio("audio/ogg", "x"));
  // The part after the prefix: 32 characters, with letters in lower case only. The cases below
  // break the length, the case, the characters or the prefix in turn; "../" replaces three
  // characters, so the length alone cannot refuse it.
  const std::string key = at.substr(kAudioUriPrefix.size());
  std::string upper = key;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  const struct {
    std::string value;
    bool form;
  } cases[] = {
      {at, true},
      {std::string(kAudioUriPrefix) + std::string(32, '0'), true},  // the form, naming nothing
      {std::string(kAudioUriPrefix) + key.substr(1), false},
      {std::string(kAudioUriPrefix) + key + "0", false},
      {std::string(kAudioUriPrefix) + upper, upper == key},
      {std::string(kAudioUriPrefix) + "../" + key.substr(3), false},
      {"glowbard://app/src/" + key, false},
      {"glowbard://other/audio/" + key, false},
      {"data:audio/ogg;base64,eA==", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // Form and presence are separate questions: 32 zeros are well formed, yet Find returns nothing
    // because no audio was kept under them.
    EXPECT_EQ(IsAudioUri(c.value), c.form) << c.value;
    EXPECT_EQ(store.Find(c.value).has_value(), c.value == at) << c.value;
  }
  // A valid key behind the wrong prefix must not release the audio.
  store.Release("glowbard://app/src/" + key);
  EXPECT_TRUE(store.Find(at).has_value());
}

TEST(AudioStore, PostedTypesAreKeptOnlyAsPlainMediaTypes) {
  const struct {
    const char* given;
    const char* kept;
  } cases[] = {
      {"audio/mpeg", "audio/mpeg"},
      {"audio/x-wav", "audio/x-wav"},
      {"audio/ogg; codecs=vorbis", "audio/ogg"},
      {"audio/WAV", "audio/WAV"},
      {"", "application/octet-stream"},
      {"audio", "application/octet-stream"},
      {"audio/", "application/octet-stream"},
      {"audio/mpeg\r\nX-Other: 1", "application/octet-stream"},
      {"audio/mp eg", "application/octet-stream"},
      {"audio/mpeg/x", "application/octet-stream"},
  };
  // Parameters after the semicolon are cut and letter case is kept. Anything else malformed falls
  // back as a whole, so a line break in a posted type cannot carry on into a header.
  for (const auto& c : cases) EXPECT_EQ(glowbard::AudioMimeOf(c.given), c.kept) << c.given;
}

TEST(AudioStore, KeysDoNotRepeat) {
  AudioStore store;
  std::set<std::string> seen;
  // The content is the same empty string each time, so addresses cannot depend on the content
  // alone.
  for (int i = 0; i < 1000; ++i) seen.insert(store.Keep(audio("audio/wav", "")));
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
