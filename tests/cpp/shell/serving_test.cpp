// How the shell maps requests of its own scheme to embedded files.
#include "serving.h"

#include <gtest/gtest.h>

#include <string>

using namespace glowbard::shell;

namespace {

// Each row pairs a request path with the file it must resolve to. The query and the fragment are
// cut off first, so "/?v=2" counts as "/" and gives app.html. Escapes are decoded before the path
// is judged: "%2e%2e" is refused like "..", and "%5c" like a backslash. A ".." is refused even
// where the result would stay inside the folder, as in "/src/../index.html".
TEST(Serving, RequestPathsNameFilesInsideTheFolderOnly) {
  struct {
    const char* uriPath;
    const char* file;  // nullptr: refused
  } cases[] = {
      {"/", "app.html"},
      {"", "app.html"},
      {"/?v=2", "app.html"},
      {"/index.html#top", "index.html"},
      {"/src/main.js", "src/main.js"},
      {"/src/wasm/bingen.wasm", "src/wasm/bingen.wasm"},
      {"/src/assets/My%20Font.woff2", "src/assets/My Font.woff2"},
      {"/manual", "manual"},
      {"/../secret", nullptr},
      {"/src/../index.html", nullptr},
      {"/src/%2e%2e/index.html", nullptr},
      {"/./index.html", nullptr},
      {"//index.html", nullptr},
      {"/src/", nullptr},
      {"/a%2fb/../c", nullptr},
      {"/a\\b", nullptr},
      {"/a%5cb", nullptr},
      {"/a%00b", nullptr},
      {"/a%0ab", nullptr},
      {"/bad%zzescape", nullptr},
      {"/cut%2", nullptr},
  };
  for (const auto& c : cases) {
    std::string file;
    const bool ok = ResolveRequestPath(c.uriPath, file);
    // For a refused path only the return value counts; whatever is left in the string is printed
    // on failure but not checked.
    if (c.file == nullptr) {
      EXPECT_FALSE(ok) << c.uriPath << " gave " << file;
    } else {
      EXPECT_TRUE(ok) << c.uriPath;
      EXPECT_EQ(file, c.file) << c.uriPath;
    }
  }
}

// "screenshot.PNG" shows that the case of the extension does not matter. "src.v2/README" shows
// that a dot in a folder name is not taken for the start of an extension.
TEST(Serving, MimeTypes) {
  struct {
    const char* file;
    const char* type;
  } cases[] = {
      {"index.html", "text/html"},
      {"src/main.js", "text/javascript"},
      {"src/style.css", "text/css"},
      {"src/wasm/bingen.wasm", "application/wasm"},
      {"src/assets/fa-solid-900.woff2", "font/woff2"},
      {"src/assets/fa-solid-900.ttf", "font/ttf"},
      {"src/assets/logo.svg", "image/svg+xml"},
      {"screenshot.PNG", "image/png"},
      {"LICENSE", "application/octet-stream"},
      {"src.v2/README", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(MimeTypeFor(c.file), c.type) << c.file;
}

// The host has to match as a whole: "apple" and "app.evil.example" both begin with "app" and must
// still be refused. Scheme and host are compared without regard to case.
TEST(Serving, OnlyTheApplicationsOwnOrigin) {
  struct {
    const char* uri;
    bool own;
  } cases[] = {
      {"glowbard://app/", true},
      {"glowbard://app", true},
      {"GLOWBARD://APP/x", true},
      {"glowbard://app/src/main.js?x#y", true},
      {"glowbard://apple/", false},
      {"glowbard://app.evil.example/", false},
      {"glowbard://other/", false},
      {"https://app/", false},
      {"about:blank", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAppUri(c.uri), c.own) << c.uri;
}

// The policy admits the WebAssembly module but no evaluated or inline script
// and nothing from another origin.
TEST(Serving, ContentSecurityPolicyKeepsScriptsLocal) {
  const std::string& csp = ContentSecurityPolicy();
  // Cuts one directive out of the policy, from its name up to the next semicolon. For the last
  // directive find gives npos, and substr then stops at the end of the string. A directive that is
  // absent gives an empty string, which fails each check below.
  auto directive = [&](const std::string& name) {
    size_t at = csp.find(name + " ");
    if (at == std::string::npos) return std::string();
    return csp.substr(at, csp.find(';', at) - at);
  };
  EXPECT_EQ(directive("default-src"), "default-src 'none'");
  EXPECT_EQ(directive("script-src"), "script-src 'self' 'wasm-unsafe-eval'");
  EXPECT_NE(directive("media-src").find("data:"), std::string::npos);
  EXPECT_NE(directive("media-src").find("blob:"), std::string::npos);
  // These two look at the whole policy, so a wildcard or an http or https source fails the test in
  // whichever directive it stands.
  EXPECT_EQ(csp.find('*'), std::string::npos);
  EXPECT_EQ(csp.find("http"), std::string::npos);
}

}  // namespace
