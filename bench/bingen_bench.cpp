// Native generator timing: compiles one project file repeatedly and prints one
// JSON line
// {"bytes":..,"events":..,"runs":..,"medianMs":..,"bestMs":..,"cpuMedianMs":..,"coldMs":..}. Wall
// time is what a user waits; the thread's CPU time leaves out the time the thread waited for a
// core, so it stays comparable on a busy machine.
//   bingen_bench FILE [RUNS]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bingen.h"
#include "memory.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bingen_bench FILE [RUNS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int runs = argc > 2 ? std::atoi(argv[2]) : 15;
  // As the desktop program does: memory freed by one compile serves the next.
  glowbard::platform::KeepHeapForReuse();
  auto cpuNow = [] {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
  };
  std::vector<double> ms, cpu;
  uint64_t events = 0;
  for (int i = 0; i < runs; ++i) {
    double c0 = cpuNow();
    auto t0 = std::chrono::steady_clock::now();
    bingen::Outcome out = bingen::GenerateFromJSON(json);
    auto t1 = std::chrono::steady_clock::now();
    cpu.push_back(cpuNow() - c0);
    if (!out.ok()) {
      std::fprintf(stderr, "%s\n", out.error.c_str());
      return 1;
    }
    events = out.result.EventCount;
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  const double coldMs = ms[0];  // the first compile also faults its memory in
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf(
      "{\"bytes\":%zu,\"events\":%llu,\"runs\":%d,\"medianMs\":%.3f,\"bestMs\":%.3f,"
      "\"cpuMedianMs\":%.3f,\"coldMs\":%.3f}\n",
      json.size(), static_cast<unsigned long long>(events), runs, ms[ms.size() / 2], ms[0],
      cpu[cpu.size() / 2], coldMs);
  return 0;
}
