// The command line of a batch video export, read into a VideoBatch.
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "app.h"

namespace glowbard {
namespace {

const char* const kSizes[] = {"1280x720", "1920x1080", "3840x2160"};

std::string lower(std::string s) {
  // tolower is undefined for negative values other than EOF, and a plain char above 127 may be
  // negative, hence the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Only `text` is lowered, so `suffix` must be given in lower case; "SHOW.MP4" then matches ".mp4".
bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && lower(text.substr(text.size() - suffix.size())) == suffix;
}

// "shows/Finale.glw" -> "Finale"
std::string stem(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // Only the last extension goes: "Finale.v2.glw" gives "Finale.v2". A leading dot is part of the
  // name, so ".glw" stays whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "show" : name;
}

// Keeps the slash with the folder: "shows/Finale.glw" and ".webm" give "shows/Finale.webm".
std::string besideInput(const std::string& path, const std::string& ext) {
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return dir + stem(path) + ext;
}

}  // namespace

// Reads all words first and pairs inputs with outputs afterwards, so options may stand before or
// after the projects. `batch` is filled along the way, so after a false return it may hold some of
// the options and must not be used.
bool ParseVideoBatch(const std::vector<std::string>& words,
                     const std::function<bool(const std::string&)>& isFolder, VideoBatch& batch,
                     std::string& error) {
  std::vector<std::string> inputs;
  std::string output;
  bool formatGiven = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // Moves `i` onto the value so that the loop does not read it again as an option or a project.
    // `w` still refers to the option for the message.
    auto value = [&](std::string& into) {
      if (i + 1 >= words.size()) {
        error = w + " needs a value";
        return false;
      }
      into = words[++i];
      return true;
    };
    std::string v;
    if (w == "-o" || w == "--output") {
      if (!value(output)) return false;
    } else if (w == "--size") {
      if (!value(v)) return false;
      v = lower(v);
      bool known = false;
      for (const char* s : kSizes) known = known || v == s;
      if (!known) {
        // Quotes words[i], the size as it was typed, because `v` is already in lower case.
        error = "unknown size " + words[i] + " (1280x720, 1920x1080 or 3840x2160)";
        return false;
      }
      batch.size = v;
    } else if (w == "--fps") {
      if (!value(v)) return false;
      if (v != "30" && v != "60") {
        error = "unknown frame rate " + v + " (30 or 60)";
        return false;
      }
      batch.fps = std::stoi(v);
    } else if (w == "--view") {
      if (!value(v)) return false;
      if (v != "track" && v != "field") {
        error = "unknown view " + v + " (track or field)";
        return false;
      }
      batch.view = v;
    } else if (w == "--format") {
      if (!value(v)) return false;
      if (v != "webm" && v != "mp4") {
        error = "unknown format " + v + " (webm or mp4)";
        return false;
      }
      batch.format = v;
      formatGiven = true;
    } else if (!w.empty() && w[0] == '-') {
      error = "unknown option " + w;
      return false;
    } else {
      inputs.push_back(w);
    }
  }
  if (inputs.empty()) {
    error = "no project to export (glowbard-studio --export-video SHOW.glw -o SHOW.webm)";
    return false;
  }
  const bool toFolder = !output.empty() && isFolder(output);
  if (!output.empty() && !toFolder) {
    if (inputs.size() > 1) {
      error = "several projects go to a folder: " + output + " is not one";
      return false;
    }
    const bool mp4 = endsWith(output, ".mp4");
    if (!mp4 && !endsWith(output, ".webm")) {
      error = "the output file must end in .webm or .mp4: " + output;
      return false;
    }
    // `formatGiven` tells a format asked for on the command line from one `batch` already held;
    // only the former can conflict with the file's ending, which otherwise decides.
    if (formatGiven && (batch.format == "mp4") != mp4) {
      error = "--format " + batch.format + " does not match " + output;
      return false;
    }
    batch.format = mp4 ? "mp4" : "webm";
    batch.files.push_back({inputs.front(), output});
    return true;
  }
  // Any format other than "mp4", also an empty one, gives ".webm" here, and batch.format itself is
  // left as it was.
  const std::string ext = batch.format == "mp4" ? ".mp4" : ".webm";
  std::set<std::string> seen;
  for (const std::string& in : inputs) {
    std::string out = toFolder ? output + (output.back() == '/' ? "" : "/") + stem(in) + ext
                               : besideInput(in, ext);
    // With the folder "out", "a/Show.glw" and "b/Show.glw" both become "out/Show.webm", and the
    // second would replace the first. Naming one project twice is refused in the same way.
    if (!seen.insert(out).second) {
      error = "two projects would both be written to " + out;
      return false;
    }
    batch.files.push_back({in, out});
  }
  return true;
}

}  // namespace glowbard
