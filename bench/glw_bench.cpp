// Native side of the project archive benchmark (bench/glw.bench.js runs it
// beside Info-ZIP and Chromium).
//
//   glw_bench DIR RUNS
//
// Writes the benchmark's audio into DIR (a.mp3, b.wav, c.ogg: 100 MB in all,
// the same bytes for every run of the program), then, RUNS times in turn:
// Info-ZIP "zip -6" of the three files, the App's SaveProjectToPath with the
// same audio as data URLs (into DIR/backend.glw), "unzip" of zip's archive,
// and the App's LoadProject of DIR/backend.glw (the audio kept as bytes, named
// by address), with the JSON encoding of its answer for the page timed apart. Taking turns gives
// the tools and the App the same share of a busy machine. Prints one JSON object of timings in
// seconds.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app.h"
#include "base64.h"
#include "glw_archive.h"

namespace {

using Clock = std::chrono::steady_clock;

class ScriptedHost : public glowbard::HostContext {
 public:
  std::string answer;
  glowbard::DialogAnswer SaveFileDialog(const glowbard::SaveDialogOptions&) override {
    return {answer, ""};
  }
  glowbard::DialogAnswer OpenFileDialog(const glowbard::OpenDialogOptions&) override {
    return {answer, ""};
  }
  glowbard::DialogAnswer OpenDirectoryDialog(const std::string&) override { return {answer, ""}; }
  void Emit(const std::string&, const std::string&) override {}
};

uint32_t next(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// Compressed audio (MP3, OGG) is close to random to deflate.
std::string randomBytes(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  for (size_t i = 0; i + 4 <= n; i += 4) {
    uint32_t v = next(seed);
    std::memcpy(&out[i], &v, 4);
  }
  return out;
}

// 16-bit stereo PCM: a few tones with a little noise, as music in a WAV file;
// deflate shrinks it a little, like real recordings.
std::string wavBytes(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  std::memcpy(out.data(), "RIFF\0\0\0\0WAVEfmt ", 16);
  size_t t = 0;
  for (size_t i = 44; i + 4 <= n; i += 4, ++t) {
    double v =
        7000 * std::sin(t * 0.0627) + 5000 * std::sin(t * 0.0117) + 3000 * std::sin(t * 0.31);
    v += static_cast<int>(next(seed) % 1200) - 600;
    auto s = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
    std::memcpy(&out[i], &s, 2);
    std::memcpy(&out[i + 2], &s, 2);
  }
  return out;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: glw_bench DIR RUNS\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int runs = std::max(1, std::atoi(argv[2]));

  struct File {
    std::string name, mime, bytes;
  };
  std::vector<File> files = {
      {"a.mp3", "audio/mpeg", randomBytes(30'000'000, 1)},
      {"b.wav", "audio/wav", wavBytes(50'000'000, 2)},
      {"c.ogg", "audio/ogg", randomBytes(20'000'000, 3)},
  };
  std::map<std::string, std::string> audio;
  std::map<std::string, const File*> fileOf;
  size_t audioBytes = 0;
  int n = 0;
  for (const File& f : files) {
    std::ofstream(dir + "/" + f.name, std::ios::binary) << f.bytes;
    const std::string id = "audio_170000000000" + std::to_string(++n);
    fileOf[id] = &f;
    audio[id] = "data:" + f.mime + ";base64," +
                glowbard::platform::EncodeBase64(reinterpret_cast<const uint8_t*>(f.bytes.data()),
                                                 f.bytes.size());
    audioBytes += f.bytes.size();
  }
  const std::string json = R"({"version":"1.0.0","name":"Benchmark","tracks":[]})";

  ScriptedHost host;
  auto app = glowbard::NewApp();
  app->startup(&host);
  const std::string target = dir + "/backend.glw";
  host.answer = target;

  auto timed = [](const std::string& command) {
    const auto t0 = Clock::now();
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "failed: %s\n", command.c_str());
      std::exit(1);
    }
    return seconds(Clock::now() - t0);
  };
  const std::string cd = "cd '" + dir + "' && ";

  std::vector<double> save, load, encode, zip6, unzip;
  size_t archiveBytes = 0, responseBytes = 0;
  for (int r = 0; r < runs; ++r) {
    zip6.push_back(timed(cd + "rm -f zip6.zip && zip -q -6 zip6.zip a.mp3 b.wav c.ogg"));
    auto t0 = Clock::now();
    std::string result = app->SaveProjectToPath(target, json, audio);
    auto t1 = Clock::now();
    if (result != "Saved") {
      std::fprintf(stderr, "save failed: %s\n", result.c_str());
      return 1;
    }
    save.push_back(seconds(t1 - t0));

    unzip.push_back(timed(cd + "rm -rf unzipped && unzip -q -o zip6.zip -d unzipped"));
    t0 = Clock::now();
    glowbard::LoadResponse loaded = app->LoadProject();
    t1 = Clock::now();
    std::string text = glowbard::ToJSON(loaded);
    auto t2 = Clock::now();
    // The answer names each file by address; the App holds the bytes.
    bool same =
        loaded.Error.empty() && loaded.AudioFiles && loaded.AudioFiles->size() == files.size();
    for (const auto& [id, address] :
         same ? *loaded.AudioFiles : std::map<std::string, std::string>{}) {
      const auto held = app->audio().Find(address);
      same = same && fileOf.count(id) && held && held->bytes && *held->bytes == fileOf[id]->bytes &&
             held->mime == fileOf[id]->mime;
      app->ReleaseAudio(address);
    }
    if (!same) {
      std::fprintf(stderr, "load failed or differs: %s\n", loaded.Error.c_str());
      return 1;
    }
    load.push_back(seconds(t1 - t0));
    encode.push_back(seconds(t2 - t1));
    responseBytes = text.size();
    std::ifstream in(target, std::ios::binary | std::ios::ate);
    archiveBytes = static_cast<size_t>(in.tellg());
  }
  auto list = [](const std::vector<double>& v) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
    return s + "]";
  };
  std::ifstream z(dir + "/zip6.zip", std::ios::binary | std::ios::ate);
  const size_t zipBytes = static_cast<size_t>(z.tellg());
  std::printf(
      "{\"audioBytes\":%zu,\"archiveBytes\":%zu,\"zipBytes\":%zu,\"responseBytes\":%zu,"
      "\"save\":%s,\"load\":%s,\"encode\":%s,\"zip6\":%s,\"unzip\":%s}\n",
      audioBytes, archiveBytes, zipBytes, responseBytes, list(save).c_str(), list(load).c_str(),
      list(encode).c_str(), list(zip6).c_str(), list(unzip).c_str());
  return 0;
}
