/*
 * Turns a page request's URI into the name of an embedded resource, and supplies the content type
 * and policy header for the answer. Engine::onScheme asks IsAppUri first, hands what follows the
 * origin to ResolveRequestPath, looks the name up, and gives MimeTypeFor the name that was found.
 * Nothing here opens a resource, so a name that resolves may still not exist.
 */
#include "serving.h"

#include <cctype>
#include <utility>

namespace glowbard::shell {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool IsAppUri(std::string_view uri) {
  const std::string_view origin(kOrigin);
  if (uri.size() < origin.size()) return false;
  for (size_t i = 0; i < origin.size(); ++i) {
    // Only the URI's side is lowered, so kOrigin itself must be in lower case. A match has the
    // origin's length whatever its case, which lets onScheme cut it off by size.
    if (std::tolower(static_cast<unsigned char>(uri[i])) != origin[i]) return false;
  }
  // The origin must end here: "glowbard://app/x", "glowbard://app", not "glowbard://apple".
  return uri.size() == origin.size() || uri[origin.size()] == '/' || uri[origin.size()] == '?' ||
         uri[origin.size()] == '#';
}

bool ResolveRequestPath(std::string_view uriPath, std::string& file) {
  size_t end = uriPath.find_first_of("?#");
  // Cut before decoding, so an encoded %3F stays part of the name instead of starting a query.
  if (end != std::string_view::npos) uriPath = uriPath.substr(0, end);

  std::string decoded;
  decoded.reserve(uriPath.size());
  for (size_t i = 0; i < uriPath.size(); ++i) {
    char c = uriPath[i];
    if (c == '%') {
      if (i + 2 >= uriPath.size()) return false;
      int hi = hexValue(uriPath[i + 1]), lo = hexValue(uriPath[i + 2]);
      if (hi < 0 || lo < 0) return false;
      // Decoded once, ahead of the element check: "/%2e%2e/x" becomes "/../x" and is refused
      // there, and %2F counts as a separator.
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Tested on the decoded character, so %00 is caught too; a NUL would cut the resource path
    // short at c_str() in onScheme.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\') return false;
    decoded += c;
  }

  // A bare origin leaves an empty path, which becomes "/" and so gives the start page.
  if (decoded.empty() || decoded[0] != '/') decoded.insert(decoded.begin(), '/');
  if (decoded == "/") {
    file = kStartPage;
    return true;
  }
  if (decoded.back() == '/') return false;  // no directory listings

  // Every element must be a plain name.
  size_t pos = 1;
  while (pos <= decoded.size()) {
    size_t next = decoded.find('/', pos);
    if (next == std::string::npos) next = decoded.size();
    std::string_view elem = std::string_view(decoded).substr(pos, next - pos);
    if (elem.empty() || elem == "." || elem == "..") return false;
    pos = next + 1;
  }
  file = decoded.substr(1);
  return true;
}

std::string MimeTypeFor(std::string_view file) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".eot", "application/vnd.ms-fontobject"},
      {".txt", "text/plain"},
      {".md", "text/plain"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},
      {".glw", "application/zip"},
      {".bin", "application/octet-stream"},
  };
  size_t slash = file.find_last_of('/');
  // A dot counts only after the last slash: "v1.2/readme" has no extension, while "lib.min.JS"
  // gives ".js".
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(file.substr(dot));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [e, type] : kTypes) {
    if (ext == e) return type;
  }
  return "application/octet-stream";
}

const std::string& ContentSecurityPolicy() {
  // base-uri, form-action and frame-ancestors do not fall back to default-src, so each has to be
  // named.
  static const std::string policy =
      "default-src 'none'; "
      "script-src 'self' 'wasm-unsafe-eval'; "
      "style-src 'self' 'unsafe-inline'; "
      "font-src 'self' data:; "
      "img-src 'self' data: blob:; "
      "media-src 'self' data: blob:; "
      "connect-src 'self' data: blob:; "
      "worker-src 'self' blob:; "
      "frame-src 'self'; "
      "object-src 'none'; "
      "base-uri 'none'; "
      "form-action 'none'; "
      "frame-ancestors 'self'";
  return policy;
}

}  // namespace glowbard::shell
