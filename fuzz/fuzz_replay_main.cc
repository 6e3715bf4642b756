// Replay driver for the fuzz targets in the normal build. Each target defines
// LLVMFuzzerTestOneInput; built with clang and -fsanitize=fuzzer (scripts/fuzz.sh)
// it is a coverage-guided fuzzer, built here it is a test that:
//   1. runs every file of its seed corpus (so every crash ever found stays fixed;
//      a missing or empty corpus folder fails the run),
//   2. runs a fixed number of deterministic mutations of those seeds
//      (bit flips, truncations, random bytes), so malformed input is exercised
//      in every CI run under the sanitizers.
// A target whose inputs are expensive can be replayed as several parts run in
// parallel: part k of n runs the seeds and every n-th mutation from the k-th,
// so the n parts together run exactly the mutations of a whole replay.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Reads every seed of `dir` into `seeds`. False, with a message, when the
// folder cannot be read or a seed cannot be opened: a replay that silently ran
// no seeds would guard nothing.
bool ReadCorpus(const std::string& dir, std::vector<std::vector<uint8_t>>* seeds) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    std::fprintf(stderr, "fuzz replay: cannot read corpus folder %s\n", dir.c_str());
    return false;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "rb");
    if (f == nullptr) {
      std::fprintf(stderr, "fuzz replay: cannot open seed %s/%s\n", dir.c_str(), name.c_str());
      return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    seeds->push_back(std::move(bytes));
  }
  if (seeds->empty()) {
    std::fprintf(stderr, "fuzz replay: corpus folder %s holds no seed\n", dir.c_str());
    return false;
  }
  return true;
}

uint64_t g_state = 0x9E3779B97F4A7C15ull;
uint32_t Next() {
  g_state ^= g_state << 13;
  g_state ^= g_state >> 7;
  g_state ^= g_state << 17;
  return static_cast<uint32_t>(g_state >> 11);
}

// Runs one input from its own heap block, sized exactly, so an overread is
// caught by AddressSanitizer rather than landing in a neighbour's bytes.
void RunOne(const std::vector<uint8_t>& input) {
  uint8_t* block = static_cast<uint8_t*>(std::malloc(input.empty() ? 1 : input.size()));
  if (!input.empty()) std::memcpy(block, input.data(), input.size());
  LLVMFuzzerTestOneInput(block, input.size());
  std::free(block);
}

}  // namespace

// Usage: <target> <corpus folder> [mutations [part/parts]]. The folder is
// required.
int main(int argc, char** argv) {
  int part = 1;
  int parts = 1;
  if (argc < 2 || (argc > 3 && (std::sscanf(argv[3], "%d/%d", &part, &parts) != 2 ||
                                parts < 1 || part < 1 || part > parts))) {
    std::fprintf(stderr, "usage: %s <corpus folder> [mutations [part/parts]]\n", argv[0]);
    return 2;
  }
  std::vector<std::vector<uint8_t>> seeds;
  if (!ReadCorpus(argv[1], &seeds)) return 1;
  const int mutations = argc > 2 ? std::atoi(argv[2]) : 20000;
  seeds.push_back({});
  for (const auto& s : seeds) RunOne(s);

  for (int i = 0; i < mutations; ++i) {
    std::vector<uint8_t> input = seeds[Next() % seeds.size()];
    switch (Next() % 4) {
      case 0:  // flip a few bits
        for (int k = 0, n = 1 + Next() % 4; k < n && !input.empty(); ++k)
          input[Next() % input.size()] ^= static_cast<uint8_t>(1u << (Next() % 8));
        break;
      case 1:  // truncate
        if (!input.empty()) input.resize(Next() % input.size());
        break;
      case 2:  // overwrite bytes with extreme values
        for (int k = 0, n = 1 + Next() % 4; k < n && !input.empty(); ++k)
          input[Next() % input.size()] = (Next() & 1) ? 0xFF : 0x00;
        break;
      default:  // fresh random bytes
        input.resize(Next() % 1600);
        for (auto& b : input) b = static_cast<uint8_t>(Next());
        break;
    }
    // Every part draws the whole sequence, so mutation i is the same input
    // whichever part runs it.
    if (i % parts == part - 1) RunOne(input);
  }
  if (parts > 1) {
    std::printf("replayed %zu seeds and part %d of %d of %d mutations\n", seeds.size(), part,
                parts, mutations);
  } else {
    std::printf("replayed %zu seeds and %d mutations\n", seeds.size(), mutations);
  }
  return 0;
}
