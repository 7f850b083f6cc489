// Native generator timing: compiles one project file repeatedly and prints one
// JSON line {"bytes":..,"events":..,"runs":..,"medianMs":..,"bestMs":..}.
//   bingen_bench FILE [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bingen.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bingen_bench FILE [RUNS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int runs = argc > 2 ? std::atoi(argv[2]) : 15;
  std::vector<double> ms;
  uint64_t events = 0;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    bingen::Outcome out = bingen::GenerateFromJSON(json);
    auto t1 = std::chrono::steady_clock::now();
    if (!out.ok()) {
      std::fprintf(stderr, "%s\n", out.error.c_str());
      return 1;
    }
    events = out.result.EventCount;
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("{\"bytes\":%zu,\"events\":%llu,\"runs\":%d,\"medianMs\":%.3f,\"bestMs\":%.3f}\n",
              json.size(), static_cast<unsigned long long>(events), runs, ms[ms.size() / 2], ms[0]);
  return 0;
}
