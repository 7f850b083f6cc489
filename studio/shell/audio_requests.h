// The project audio the back end holds (audio_store.h), on the program's own
// scheme: an address is served as the file's bytes, shared with the store
// rather than copied; a file the page posts is read without blocking the main
// loop and kept, and its address answered.
//
// Main thread only (WebKit calls the scheme handler there).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "audio_store.h"

namespace glowbard::shell {

// The bytes of the audio at `uri` (null when the store holds none there); its
// MIME type goes to `type`.
GBytes* HeldAudioBytes(const AudioStore& store, const char* uri, std::string& type);

// Takes over `request` when it posts a file to kAudioUploadUri: answers 201
// with the address as text once the body is read and kept, 413 past the
// size of one audio file in a project, 400 when the body cannot be read.
// `finish(request, status, text)` sends the answer. False for other requests.
bool ReceiveAudio(WebKitURISchemeRequest* request, AudioStore& store,
                  void (*finish)(WebKitURISchemeRequest*, int status, const std::string& text));

}  // namespace glowbard::shell
