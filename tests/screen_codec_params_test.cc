// The screen encoder's parameter sets and slice headers read back by the
// project's H.265 decoder: its VPS, SPS, PPS and slice header parsers must
// accept every stream the encoder writes, and find in them the profile and
// tools each quality set asks for, the picture size with its conformance
// window, the wavefront switch and the slice's QP and type. The CTU data
// is not decoded here: a stand-in takes every CTU as decoded so that the
// pictures complete.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/qz265d_param_sets.h"
#include "codecs/h265_decoder/qz265d_slice_header.h"
#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"

namespace screen_codec_params_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::MakeDesktop;
using qze_testing::Yuv420;

// One list serves the whole process: DecLog is a plain callback without an object to write to, so
// it appends here and the test reads and clears the list between cases.
std::vector<std::string>& ErrorLines() {
  static std::vector<std::string> lines;
  return lines;
}
void* DecMalloc(uint32_t, uint32_t size) { return std::malloc(size); }
void DecFree(uint32_t, void* block) { std::free(block); }
// Formats into a fixed buffer, so vsnprintf cuts a message at 1023 characters. Only levels 0 and 1
// are kept; higher levels are dropped and cannot fail the test.
void DecLog(uint32_t, uint32_t level, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (level <= 1) ErrorLines().push_back(text);
}

// Takes every CTU as decoded; the slice segment ends with the picture.
uint32_t SkipCtu(QZ265D_DecObj* dec, int32_t ctbAddrTs, int32_t, int32_t* end) {
  *end = ctbAddrTs + 1 == dec->geometry.PicSizeInCtbsY ? 1 : 0;
  return 0;
}

// Owns one decoder handle from construction to destruction. The constructor cannot return a
// failure, so callers check created() before they use Decode() or obj().
class ParsingDecoder {
 public:
  ParsingDecoder(int w, int h, bool scc) {
    // Value-initialisation zeroes the fields that are not set below.
    IQZ265D_InitParam p{};
    p.uiUserData = 1;
    p.iMaxWidth = w;
    p.iMaxHeight = h;
    p.iMaxRefNum = 4;
    p.iMaxVPSNum = 2;
    p.iMaxSPSNum = 2;
    p.iMaxPPSNum = 2;
    p.iBitDepth = 8;
    p.bSccEnable = scc ? 1 : 0;
    p.eThreadType = IH265D_SINGLE_THREAD;
    p.eOutputOrder = IH265D_DISPLAY_ORDER;
    p.MallocFxn = DecMalloc;
    p.FreeFxn = DecFree;
    p.LogFxn = DecLog;
    // The CTU hook lives in the object that Create makes, so it can only be replaced afterwards,
    // and it has to be in place before the first Decode().
    created_ = IQZ265D_Create(&handle_, &p) == 0;
    if (created_) handle_->DecodeCtu = SkipCtu;
  }
  ~ParsingDecoder() {
    if (created_) IQZ265D_Delete(handle_);
  }
  bool created() const { return created_; }
  // Takes the bytes by value, so the decoder gets a writable buffer of its own and the encoder's
  // recorded picture stays as it was. The output picture is dropped because its samples mean
  // nothing with SkipCtu; only the status is returned.
  uint32_t Decode(std::vector<uint8_t> bytes) {
    IQZ265D_InArgs in{};
    in.pStream = bytes.data();
    in.uiStreamLen = static_cast<uint32_t>(bytes.size());
    IQZ265D_OutArgs out{};
    return IQZ265D_Decode(handle_, &in, &out);
  }
  QZ265D_DecObj* obj() { return handle_; }

 private:
  IQZ265D_Handle handle_ = nullptr;
  bool created_ = false;
};

struct Case {
  const char* name;
  uint32_t qualitySet;
  uint32_t threads;
  int width;
  int height;
};

TEST(ScreenCodecParams, DecoderParsersReadWhatEachQualitySetDeclares) {
  const Case cases[] = {
      {"set 2, one thread", 2, 1, 200, 136},
      {"set 2, four row threads", 2, 4, 256, 200},
      {"set 3, screen-content tools", 3, 2, 192, 128},
      {"set 4, screen-content tools", 4, 1, 160, 96},
  };
  for (const Case& c : cases) {
    // Lines left by an earlier case would otherwise fail this one.
    ErrorLines().clear();
    EncoderDriver enc;
    QZE_CreateParams p = EncoderDriver::Defaults(c.width, c.height);
    p.qualitySet = c.qualitySet;
    p.wppThreadNum = c.threads;
    // The slice QP check below expects this same value.
    p.rcParam.initQP = 30;
    ASSERT_EQ(enc.Open(p), 0) << c.name;
    const Yuv420 src = MakeDesktop(c.width, c.height, 2, 4);
    ASSERT_EQ(enc.Encode(src), 0) << c.name;
    // The same source again: the first picture is the IDR picture, this one becomes the P picture
    // checked at the end of the loop.
    ASSERT_EQ(enc.Encode(src), 0) << c.name;
    ASSERT_EQ(enc.pictures.size(), 2u);

    const bool scc = c.qualitySet >= 3;
    ParsingDecoder dec(c.width, c.height, scc);
    ASSERT_TRUE(dec.created()) << c.name;
    const uint32_t rc = dec.Decode(enc.pictures[0].bytes);
    EXPECT_EQ(rc, 0u) << c.name << ": the IDR picture was refused";
    EXPECT_TRUE(ErrorLines().empty()) << c.name << ": " << (ErrorLines().empty() ? "" : ErrorLines()[0]);
    // These pointers are read only after the first Decode(), which parses the parameter sets. The
    // assertions stop the test before a null one is dereferenced.
    const QZ265D_SPS* sps = dec.obj()->curSps;
    const QZ265D_PPS* pps = dec.obj()->curPps;
    ASSERT_NE(sps, nullptr) << c.name;
    ASSERT_NE(pps, nullptr) << c.name;
    EXPECT_EQ(sps->profile_tier_level.general_profile_idc, scc ? 9 : 1)
        << c.name << ": Main for set 2, screen-content coding extensions for 3 and 4";
    EXPECT_EQ(sps->sps_scc_extension_flag, scc ? 1u : 0u) << c.name;
    EXPECT_EQ(sps->palette_mode_enabled_flag, scc ? 1u : 0u) << c.name;
    EXPECT_EQ(pps->pps_curr_pic_ref_enabled_flag, scc ? 1u : 0u) << c.name;
    // The coded width is rounded up to a multiple of 8: 200 stays 200, while 196 would become 200
    // with 4 samples of padding.
    EXPECT_EQ(sps->pic_width_in_luma_samples, static_cast<uint32_t>((c.width + 7) / 8 * 8)) << c.name;
    const uint32_t padRight = static_cast<uint32_t>((c.width + 7) / 8 * 8 - c.width);
    // The offset counts chroma samples, which in 4:2:0 are two luma samples wide, hence the factor
    // 2.
    EXPECT_EQ(sps->conf_win_right_offset * 2, padRight) << c.name << ": the conformance window crops the padding";
    EXPECT_EQ(pps->entropy_coding_sync_enabled_flag, c.threads > 1 ? 1u : 0u) << c.name;
    EXPECT_EQ(pps->pps_deblocking_filter_disabled_flag, 0u) << c.name << ": deblocking is declared on";
    EXPECT_EQ(sps->sample_adaptive_offset_enabled_flag, 1u) << c.name << ": SAO is declared on";
    const QZ265D_SliceHeader& sh = dec.obj()->sliceHeader;
    EXPECT_EQ(sh.slice_type, scc ? 1u : 2u) << c.name << ": an IDR slice is P with current-picture reference";
    // Only the sum is fixed, not how it is split: the PPS and slice parts together must add 4 to
    // 26.
    EXPECT_EQ(26 + pps->init_qp_minus26 + sh.slice_qp_delta, 30) << c.name << ": slice QP";
    EXPECT_EQ(sh.slice_sao_luma_flag, 1u) << c.name << ": the IDR slice has luma SAO";
    EXPECT_EQ(sh.slice_sao_chroma_flag, 1u) << c.name << ": the IDR slice has chroma SAO";
    EXPECT_EQ(sh.slice_deblocking_filter_disabled_flag, 0u) << c.name << ": the IDR slice is deblocked";
    if (c.threads > 1) {
      // Rounds up to whole 64-sample CTU rows: height 200 gives 4 rows and 3 entry points, height
      // 128 gives 2 rows and 1. The first row starts with the slice data and needs no entry point.
      const uint32_t rows = static_cast<uint32_t>((c.height + 63) / 64);
      EXPECT_EQ(sh.num_entry_point_offsets, rows - 1) << c.name << ": one entry point per further CTU row";
    }

    // Must go to the same decoder after the IDR picture, whose state it builds on.
    EXPECT_EQ(dec.Decode(enc.pictures[1].bytes), 0u) << c.name << ": the P picture was refused";
    EXPECT_EQ(dec.obj()->sliceHeader.slice_type, 1u) << c.name;
    // The IDR picture has order count 0, so the next picture has 1.
    EXPECT_EQ(dec.obj()->sliceHeader.slice_pic_order_cnt_lsb, 1u) << c.name;
    EXPECT_TRUE(ErrorLines().empty()) << c.name << ": " << (ErrorLines().empty() ? "" : ErrorLines()[0]);
  }
}

}  // namespace

}  // namespace screen_codec_params_test
