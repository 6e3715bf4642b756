// The whole capture path (echo canceller with residual echo suppression and
// the noise reduction) gives the same bits with the tables chosen for this
// processor as with the plain tables. The tables are chosen once per
// process, so the plain run is this test executable run again with
// RTC_SIMD=plain, asked only for its digest of the output.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "voice_enhance/schedule/qz_vqe_api.h"

namespace {

constexpr uint32_t kFrames = 150;
constexpr const char* kDigestOnly = "RTC_VQE_DIGEST_ONLY";

std::vector<int16_t> Noise(size_t n, float sigma, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0.0f, sigma);
  std::vector<int16_t> x(n);
  for (int16_t& v : x) v = static_cast<int16_t>(std::fmax(-32768.0f, std::fmin(32767.0f, g(rng))));
  return x;
}

// FNV-1a over every output sample of kFrames frames of a call: a far end, a
// microphone with its echo (45 ms) and noise, echo canceller and noise
// reduction on.
uint64_t CaptureDigest(uint32_t rate) {
  QZ_VQE_Handle* h = nullptr;
  if (QZ_VQE_CreateHandle(&h) != 0 || QZ_VQE_Init(h, QZ_VQE_INIT_CONFIG(rate, 1, 1)) != 0) return 0;
  QZ_VQE_SetScenarioType(h, 0);
  QZ_VQE_SetAECStatus(h, 1);
  QZ_VQE_SetNRStatus(h, 1);
  const uint32_t n = rate / 100;
  const std::vector<int16_t> far = Noise(n * kFrames, 3000.0f, 1);
  const std::vector<int16_t> noise = Noise(far.size(), 30.0f, 2);
  const size_t delay = rate * 45 / 1000;
  uint64_t digest = 1469598103934665603ull;
  std::vector<int16_t> m(n), r(n);
  for (uint32_t f = 0; f < kFrames; ++f) {
    for (uint32_t i = 0; i < n; ++i) {
      const size_t t = static_cast<size_t>(f) * n + i;
      r[i] = far[t];
      const float echo = t >= delay ? 0.4f * far[t - delay] : 0.0f;
      m[i] = static_cast<int16_t>(echo + noise[t]);
    }
    QZ_VQE_ApplyBuffers b{m.data(), n * 2, nullptr, 0, r.data(), n * 2};
    const int ret = QZ_VQE_Apply(h, &b);
    digest = (digest ^ static_cast<uint32_t>(ret)) * 1099511628211ull;
    for (int16_t v : m) digest = (digest ^ static_cast<uint16_t>(v)) * 1099511628211ull;
  }
  QZ_VQE_Destroy(h);
  return digest;
}

std::string SelfPath() {
  char path[4096];
  const ssize_t len = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (len <= 0) return std::string();
  path[len] = '\0';
  return path;
}

TEST(KernelTables, CaptureOutputMatchesThePlainTablesBitForBit) {
  const uint32_t rates[] = {16000, 48000};
  if (std::getenv(kDigestOnly) != nullptr) {
    for (uint32_t rate : rates) {
      std::printf("digest %u %016llx\n", rate,
                  static_cast<unsigned long long>(CaptureDigest(rate)));
    }
    return;
  }
  const std::string self = SelfPath();
  ASSERT_FALSE(self.empty()) << "cannot find this executable to run it with the plain tables";
  const std::string cmd =
      std::string("RTC_SIMD=plain ") + kDigestOnly + "=1 '" + self +
      "' --gtest_filter=KernelTables.CaptureOutputMatchesThePlainTablesBitForBit";
  FILE* child = popen(cmd.c_str(), "r");
  ASSERT_NE(child, nullptr) << "cannot run " << cmd;
  std::vector<std::pair<uint32_t, unsigned long long>> plain;
  char line[512];
  while (std::fgets(line, sizeof(line), child) != nullptr) {
    unsigned rate = 0;
    unsigned long long d = 0;
    if (std::sscanf(line, "digest %u %llx", &rate, &d) == 2) plain.emplace_back(rate, d);
  }
  ASSERT_EQ(pclose(child), 0) << "the plain-table run failed: " << cmd;
  ASSERT_EQ(plain.size(), 2u) << "the plain-table run printed no digests";
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(plain[i].first, rates[i]);
    ASSERT_NE(plain[i].second, 0u)
        << "the voice enhancement did not start at " << rates[i] << " Hz";
    EXPECT_EQ(static_cast<unsigned long long>(CaptureDigest(rates[i])), plain[i].second)
        << "capture output at " << rates[i] << " Hz differs from the plain tables'";
  }
}

}  // namespace
