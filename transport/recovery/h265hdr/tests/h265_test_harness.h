// Shared fixture of the H.265 header decoder tests: a decoder created with
// counting allocation functions and a log function that keeps every line,
// plus a helper that decodes a byte stream from an exact-size heap copy
// (so any read past the input is seen by the address sanitiser).
#ifndef TRANSPORT_RECOVERY_H265HDR_TESTS_H265_TEST_HARNESS_H
#define TRANSPORT_RECOVERY_H265HDR_TESTS_H265_TEST_HARNESS_H

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transport/recovery/h265hdr/iqz265d_ref.h"
#include "transport/recovery/h265hdr/iqz265d_ref_internal.h"
#include "transport/recovery/h265hdr/tests/h265_stream_writer.h"

namespace h265test {

struct LogLine {
  int32_t level;
  std::string text;
};

struct Harness {
  static std::vector<LogLine>& Lines() {
    static std::vector<LogLine> lines;
    return lines;
  }
  static int& Mallocs() {
    static int n = 0;
    return n;
  }
  static int& Frees() {
    static int n = 0;
    return n;
  }
  static int& FailAt() {  // the n-th request (from 0) fails; -1 never
    static int n = -1;
    return n;
  }
  static void* Malloc(uint32_t, uint32_t size) {
    if (FailAt() == Mallocs()) {
      FailAt() = -1;
      return nullptr;
    }
    ++Mallocs();
    return std::malloc(size);
  }
  static void Free(uint32_t, void* p) {
    ++Frees();
    std::free(p);
  }
  static void Log(uint32_t, int32_t level, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Lines().push_back({level, text});
  }
};

inline IQZ265DRef_InitParam DefaultParam() {
  IQZ265DRef_InitParam p{};
  p.iMaxWidth = 1920;
  p.iMaxHeight = 1080;
  p.iMaxRefNum = 4;
  p.iMaxVPSNum = 2;
  p.iMaxSPSNum = 2;
  p.iMaxPPSNum = 4;
  p.iBitDepth = 8;
  p.bSccEnable = 1;
  p.eThreadType = 0;
  p.eOutputOrder = 1;
  p.MallocFxn = Harness::Malloc;
  p.FreeFxn = Harness::Free;
  p.LogFxn = Harness::Log;
  return p;
}

class H265HdrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Harness::Lines().clear();
    Harness::Mallocs() = 0;
    Harness::Frees() = 0;
    Harness::FailAt() = -1;
  }
  void TearDown() override {
    if (handle_ != nullptr) {
      EXPECT_EQ(IQZ265DRef_Delete(handle_), 0u);
      handle_ = nullptr;
    }
    EXPECT_EQ(Harness::Mallocs(), Harness::Frees()) << "every block is returned";
  }
  void Create() {
    IQZ265DRef_InitParam p = DefaultParam();
    Create(p);
  }
  void Create(IQZ265DRef_InitParam& p) { ASSERT_EQ(IQZ265DRef_Create(&handle_, &p), 0u); }
  // Decodes an exact-size copy of `bytes`; the rewritten copy stays in buf_.
  uint32_t Decode(const std::vector<uint8_t>& bytes) {
    buf_.reset(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    if (!bytes.empty()) {
      std::memcpy(buf_.get(), bytes.data(), bytes.size());
    }
    IQZ265DRef_InArgs in{};
    in.pStream = buf_.get();
    in.iStreamLen = static_cast<uint32_t>(bytes.size());
    out_ = IQZ265DRef_OutArgs{};
    return IQZ265DRef_Decode(handle_, &in, &out_);
  }
  bool Logged(const std::string& part, int32_t level) const {
    for (const LogLine& l : Harness::Lines()) {
      if (l.level == level && l.text.find(part) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  std::string AllLines() const {
    std::string s;
    for (const LogLine& l : Harness::Lines()) {
      s += std::to_string(l.level) + ": " + l.text;
    }
    return s;
  }
  // VPS + SPS + PPS of the given fields in one buffer.
  static std::vector<uint8_t> ParamSets(const VpsFields& v, const SpsFields& s,
                                        const PpsFields& p) {
    std::vector<uint8_t> all = WriteVps(v);
    Append(all, WriteSps(s));
    Append(all, WritePps(p));
    return all;
  }

  H265RefDecObj* handle_ = nullptr;
  std::unique_ptr<uint8_t[]> buf_;
  IQZ265DRef_OutArgs out_{};
};

}  // namespace h265test

#endif  // TRANSPORT_RECOVERY_H265HDR_TESTS_H265_TEST_HARNESS_H
