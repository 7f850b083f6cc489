/*
 * Takes in audio posted by the page and hands out audio already held, as bytes WebKit can serve.
 * ReceiveAudio claims a matching POST and starts a chain of asynchronous reads, in which readNext
 * and onRead alternate until the body ends, fails or grows too large. One Upload carries the state
 * through the chain and is destroyed once the request has been answered. The store is kept by
 * plain pointer, so it must outlive any read still under way.
 */
#include "audio_requests.h"

#include <memory>
#include <string_view>
#include <utility>

#include "glw_archive.h"

namespace glowbard::shell {
namespace {

constexpr gsize kPiece = 1 << 20;

// A posted file on its way in: read piece by piece on the main loop.
struct Upload {
  WebKitURISchemeRequest* request;
  GInputStream* body;
  AudioStore* store;
  void (*finish)(WebKitURISchemeRequest*, int, const std::string&);
  std::string mime;
  std::string bytes;

  // Gives back the stream handed over by WebKit and the extra reference ReceiveAudio took on the
  // request. Both must stay valid across the reads, and answer must run before this.
  ~Upload() {
    g_object_unref(body);
    g_object_unref(request);
  }
  void answer(int status, const std::string& text) { finish(request, status, text); }
};

void readNext(Upload* upload);

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
  // Ownership returns from the pending read to this pointer, so each return below frees the
  // upload. Only the path that asks for another piece releases it again.
  std::unique_ptr<Upload> upload(static_cast<Upload*>(data));
  GError* error = nullptr;
  GBytes* piece = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (piece == nullptr) {
    upload->answer(400, std::string("Error: the audio could not be read: ") +
                            (error != nullptr ? error->message : "no data"));
    g_clear_error(&error);
    return;
  }
  gsize size = 0;
  const char* at = static_cast<const char*>(g_bytes_get_data(piece, &size));
  // An empty piece marks the end of the stream, not an error. The collected bytes are moved into a
  // shared constant string, so a large file is not copied, and the address from the store becomes
  // the 201 reply.
  if (size == 0) {
    g_bytes_unref(piece);
    std::string address = upload->store->Keep(
        {upload->mime, std::make_shared<const std::string>(std::move(upload->bytes))});
    upload->answer(201, address);
    return;
  }
  // Checked before appending, so the buffer never exceeds the limit; a file of exactly the limit
  // passes. The shift by 20 turns bytes into units of 1,048,576.
  if (upload->bytes.size() + size > archive::kMaxAudioFileBytes) {
    g_bytes_unref(piece);
    upload->answer(413, "Error: Audio file too large (max " +
                            std::to_string(archive::kMaxAudioFileBytes >> 20) + "MB)");
    return;
  }
  upload->bytes.append(at, size);
  g_bytes_unref(piece);
  readNext(upload.release());
}

// The next read is requested only after the last one has finished, since a GInputStream allows one
// pending operation at a time.
void readNext(Upload* upload) {
  g_input_stream_read_bytes_async(upload->body, kPiece, G_PRIORITY_DEFAULT, nullptr, &onRead,
                                  upload);
}

}  // namespace

GBytes* HeldAudioBytes(const AudioStore& store, const char* uri, std::string& type) {
  std::optional<archive::AudioBytes> audio = store.Find(uri);
  if (!audio || !audio->bytes) return nullptr;
  type = audio->mime;
  // The heap-allocated shared_ptr keeps the string alive for as long as the GBytes exists, even if
  // the store drops it meanwhile. The bytes are shared, not copied, and the free function deletes
  // the holder.
  auto* holder = new std::shared_ptr<const std::string>(std::move(audio->bytes));
  return g_bytes_new_with_free_func(
      (*holder)->data(), (*holder)->size(),
      [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, holder);
}

bool ReceiveAudio(WebKitURISchemeRequest* request, AudioStore& store,
                  void (*finish)(WebKitURISchemeRequest*, int, const std::string&)) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // Null checks come first because a string_view must not be built from null. Returning false
  // leaves the request unanswered, for the caller to handle.
  if (uri == nullptr || method == nullptr || std::string_view(method) != "POST" ||
      std::string_view(uri) != kAudioUploadUri) {
    return false;
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) {
    finish(request, 400, "Error: no audio was sent");
    return true;
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* type =
      headers != nullptr ? soup_message_headers_get_one(headers, "Content-Type") : nullptr;
  // The request is referenced because the reads go on after this function returns.
  auto* upload = new Upload{static_cast<WebKitURISchemeRequest*>(g_object_ref(request)),
                            body,
                            &store,
                            finish,
                            AudioMimeOf(type != nullptr ? type : ""),
                            {}};
  readNext(upload);
  return true;
}

}  // namespace glowbard::shell
