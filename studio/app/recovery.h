// The recovery journals of the page: files under the user's state folder
// (glowbard-studio/recovery/) that keep the page's unsaved edits, so that a
// crash, a kill or a power cut loses at most the last second of work. The page
// writes and reads them; this store only keeps bytes, durably.
//
// A journal is NAME.journal in the folder, its audio NAME.audio/HASH (the
// audio file's data URL, kept once by the SHA-256 of its text). Names are 1 to
// 64 of [A-Za-z0-9_-]; hashes are 64 lower-case hex digits; anything else is
// refused before a path is formed.
//
// Every method may be called from any thread; calls on one journal are
// serialised. Answers: "OK", or "Error: " with what failed.
#pragma once

#include <mutex>
#include <string>

namespace glowbard {

class RecoveryStore {
 public:
  // `folder` "" means the default: UserStateFolder()/glowbard-studio/recovery.
  explicit RecoveryStore(std::string folder = "");

  const std::string& folder() const { return folder_; }

  // The journals present: a JSON list of {"id", "size", "modified"} (bytes and
  // milliseconds since 1970), newest first; [] when the folder is missing.
  std::string List() const;
  // Appends `text` and makes it durable before answering.
  std::string Append(const std::string& id, const std::string& text) const;
  // Puts `text` in place of the journal as a whole (durable, never half-written).
  std::string Replace(const std::string& id, const std::string& text) const;
  // {"text", "error"}: the journal's bytes, or why they could not be read.
  std::string Read(const std::string& id) const;
  // Removes the journal and its audio; a missing journal is no error.
  std::string Remove(const std::string& id) const;
  // Keeps an audio file's data URL for the journal under its hash (once).
  std::string PutAudio(const std::string& id, const std::string& hash,
                       const std::string& text) const;
  // {"text", "error"} of an audio file kept with PutAudio.
  std::string GetAudio(const std::string& id, const std::string& hash) const;

 private:
  bool ensureFolder(const std::string& path, std::string& error) const;

  std::string folder_;
  mutable std::mutex mutex_;
};

// Whether `id` may name a journal.
bool IsJournalId(const std::string& id);
// Whether `hash` is a SHA-256 in lower-case hex.
bool IsAudioHash(const std::string& hash);

}  // namespace glowbard
