// Shared fixture of the H.265 decoder tests: a decoder created with
// counting allocation functions and a log function that keeps every line,
// helpers that decode a byte stream from an exact-size heap copy (so any
// read past the input is seen by the address sanitiser), and a stand-in for
// the slice data stage that "decodes" CTUs without reading them, so that
// pictures complete and the picture buffer can be exercised.
#ifndef CODECS_H265_DECODER_TESTS_QZ265D_TEST_HARNESS_H
#define CODECS_H265_DECODER_TESTS_QZ265D_TEST_HARNESS_H

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/testing/h265_syntax_writer.h"

namespace qz265d_test {

struct LogLine {
  uint32_t level;
  std::string text;
};

// Process-wide records of the callbacks (the decoder passes only a 32-bit
// user value); every test resets them through the fixture.
struct Callbacks {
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
  static std::vector<void*>& Live() {
    static std::vector<void*> live;
    return live;
  }
  static void Reset() {
    Lines().clear();
    Mallocs() = 0;
    Frees() = 0;
    FailAt() = -1;
    Live().clear();
  }
  static void* Malloc(uint32_t, uint32_t size) {
    if (FailAt() == Mallocs()) {
      ++Mallocs();
      return nullptr;
    }
    ++Mallocs();
    void* block = std::malloc(size);
    Live().push_back(block);
    return block;
  }
  static void Free(uint32_t, void* block) {
    ++Frees();
    for (size_t i = 0; i < Live().size(); ++i) {
      if (Live()[i] == block) {
        Live().erase(Live().begin() + static_cast<long>(i));
        break;
      }
    }
    std::free(block);
  }
  static void Log(uint32_t, uint32_t level, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Lines().push_back({level, text});
  }
  static bool Logged(const std::string& part, uint32_t level) {
    for (const LogLine& line : Lines()) {
      if (line.level == level && line.text.find(part) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  static bool Logged(const std::string& part) {
    for (const LogLine& line : Lines()) {
      if (line.text.find(part) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  static std::string All() {
    std::string all;
    for (const LogLine& line : Lines()) {
      all += std::to_string(line.level) + ": " + line.text;
    }
    return all;
  }
};

inline IQZ265D_InitParam DefaultParam() {
  IQZ265D_InitParam p{};
  p.uiUserData = 7;
  p.iMaxWidth = 64;
  p.iMaxHeight = 64;
  p.iMaxRefNum = 4;
  p.iMaxVPSNum = 2;
  p.iMaxSPSNum = 2;
  p.iMaxPPSNum = 4;
  p.iBitDepth = 8;
  p.bSccEnable = 0;
  p.eThreadType = IH265D_SINGLE_THREAD;
  p.eOutputOrder = IH265D_DISPLAY_ORDER;
  p.MallocFxn = Callbacks::Malloc;
  p.FreeFxn = Callbacks::Free;
  p.LogFxn = Callbacks::Log;
  return p;
}

// Stand-in for the slice data stage: every CTU succeeds, and a slice
// segment ends after `ctusPerSlice` CTUs (0: at the end of the picture).
struct FakeSliceData {
  static int32_t& CtusPerSlice() {
    static int32_t n = 0;
    return n;
  }
  static int32_t& Decoded() {
    static int32_t n = 0;
    return n;
  }
  // A slice segment that never ends (its data runs past the picture).
  static bool& NeverEnd() {
    static bool never = false;
    return never;
  }
  static uint32_t DecodeCtu(QZ265D_DecObj* dec, int32_t ctbAddrTs, int32_t, int32_t* end) {
    ++Decoded();
    if (NeverEnd()) {
      *end = 0;
      return QZ265D_OK;
    }
    const int32_t per = CtusPerSlice();
    const int32_t first = dec->curPps->CtbAddrRsToTs[dec->sliceHeader.slice_segment_address];
    *end = (ctbAddrTs + 1 == dec->geometry.PicSizeInCtbsY || (per > 0 && ctbAddrTs + 1 - first >= per)) ? 1 : 0;
    return QZ265D_OK;
  }
};

struct DecodeResult {
  uint32_t code = 0;
  IQZ265D_OutArgs out{};
};

class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Callbacks::Reset();
    FakeSliceData::CtusPerSlice() = 0;
    FakeSliceData::Decoded() = 0;
    FakeSliceData::NeverEnd() = false;
  }
  void TearDown() override {
    SaveFuzzSeed();
    if (handle_ != nullptr) {
      EXPECT_EQ(IQZ265D_Delete(handle_), QZ265D_OK);
      handle_ = nullptr;
    }
    EXPECT_TRUE(Callbacks::Live().empty()) << "blocks not given back: " << Callbacks::Live().size();
  }

  // Creates the decoder; with fakeSliceData the CTUs of every slice
  // segment are taken as decoded.
  uint32_t Create(IQZ265D_InitParam param = DefaultParam(), bool fakeSliceData = true) {
    SaveFuzzSeed();
    param_ = param;
    realSliceData_ = !fakeSliceData;
    const uint32_t result = IQZ265D_Create(&handle_, &param_);
    if (result == QZ265D_OK && fakeSliceData) {
      Obj()->DecodeCtu = FakeSliceData::DecodeCtu;
    }
    return result;
  }
  QZ265D_DecObj* Obj() { return handle_; }

  DecodeResult Decode(const std::vector<uint8_t>& bytes, uint64_t userValue = 0) {
    DecodeResult r;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    if (!bytes.empty()) {
      std::memcpy(copy.get(), bytes.data(), bytes.size());
    }
    IQZ265D_InArgs in{};
    in.pStream = copy.get();
    in.uiStreamLen = static_cast<uint32_t>(bytes.size());
    in.ulUserValue = userValue;
    r.code = IQZ265D_Decode(handle_, &in, &r.out);
    RecordForFuzzSeed(bytes);
    return r;
  }

  // With QZ265D_SEED_DIR set, the access units a test decodes with real
  // slice data are also written there in the access-unit fuzz target's
  // input format, one file per decoder, so that its corpus starts from
  // pictures that reconstruct.
  void RecordForFuzzSeed(const std::vector<uint8_t>& bytes) {
    if (!realSliceData_ || std::getenv("QZ265D_SEED_DIR") == nullptr || bytes.size() > 0xFFFF) {
      return;
    }
    if (seed_.empty()) {
      seed_.push_back(static_cast<uint8_t>((param_.iMaxRefNum & 0x0F) | (param_.bSccEnable != 0 ? 0x10 : 0) |
                                           (param_.iMaxWidth > 64 ? 0x20 : 0)));
    }
    seed_.push_back(static_cast<uint8_t>(bytes.size() >> 8));
    seed_.push_back(static_cast<uint8_t>(bytes.size()));
    seed_.insert(seed_.end(), bytes.begin(), bytes.end());
  }
  void SaveFuzzSeed() {
    const char* dir = std::getenv("QZ265D_SEED_DIR");
    if (dir != nullptr && !seed_.empty()) {
      const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
      const std::string path = std::string(dir) + "/" + info->test_suite_name() + "_" + info->name() + "_" +
                               std::to_string(seedCount_++);
      if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(seed_.data(), 1, seed_.size(), f);
        std::fclose(f);
      }
    }
    seed_.clear();
  }

  bool realSliceData_ = false;
  std::vector<uint8_t> seed_;
  int seedCount_ = 0;

  IQZ265D_InitParam param_{};
  IQZ265D_Handle handle_ = nullptr;
};

// A small stream: VPS, SPS and PPS records with matching defaults.
struct StreamSetup {
  h265w::VpsSyntax vps;
  h265w::SpsSyntax sps;
  h265w::PpsSyntax pps;
  std::vector<uint8_t> ParameterSets() const {
    std::vector<uint8_t> out = h265w::WriteVps(vps);
    h265w::Append(out, h265w::WriteSps(sps));
    h265w::Append(out, h265w::WritePps(pps));
    return out;
  }
  std::vector<uint8_t> Slice(const h265w::SliceSyntax& s) const { return h265w::WriteSlice(s, sps, pps); }
  // An IDR picture with the parameter sets in front.
  std::vector<uint8_t> KeyFrame() const {
    std::vector<uint8_t> out = ParameterSets();
    h265w::Append(out, Slice(h265w::SliceSyntax{}));
    return out;
  }
  // A trailing P picture that refers to the previous picture (SPS set 0).
  std::vector<uint8_t> PFrame(uint32_t pocLsb) const {
    h265w::SliceSyntax s;
    s.nal_unit_type = 1;
    s.slice_type = 1;
    s.slice_pic_order_cnt_lsb = pocLsb;
    return Slice(s);
  }
};

}  // namespace qz265d_test

#endif  // CODECS_H265_DECODER_TESTS_QZ265D_TEST_HARNESS_H
