// How the shell serves the embedded front-end folder to its web view. Pure
// functions, kept apart from GTK so that they are tested on their own.
#pragma once

#include <string>
#include <string_view>

namespace glowbard::shell {

// The application's own origin: every page and file is glowbard://app/<path>.
constexpr const char* kScheme = "glowbard";
constexpr const char* kOrigin = "glowbard://app";
constexpr const char* kStartUri = "glowbard://app/";
// The page "/" names: the bundled page of the build that ships. The source
// page index.html stands in for it in a folder whose page was not bundled.
constexpr const char* kStartPage = "app.html";
constexpr const char* kSourcePage = "index.html";

// True for URIs of the application's own origin (glowbard://app/...).
bool IsAppUri(std::string_view uri);

// Maps the path of a request ("/", "/src/main.js", "/manual") to the file it
// names inside the embedded folder (kStartPage, "src/main.js", "manual").
// Percent escapes are decoded; a query or fragment is ignored. Returns false
// for paths that could name something outside the folder or no file at all:
// ".." or "." elements, empty elements, backslashes, NUL or control bytes, bad
// escapes.
bool ResolveRequestPath(std::string_view uriPath, std::string& file);

// MIME type served for a file name, by its extension (case-insensitive);
// "application/octet-stream" for unknown ones.
std::string MimeTypeFor(std::string_view file);

// Content-Security-Policy carried by every served file: the application's own
// scripts, styles, fonts and images, the WebAssembly module, and data/blob URLs
// for audio; nothing from elsewhere, no inline or evaluated script.
const std::string& ContentSecurityPolicy();

}  // namespace glowbard::shell
