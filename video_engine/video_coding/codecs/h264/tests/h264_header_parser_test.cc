// Access-unit inspection: start-code scanning, locating parameter sets,
// reading stream properties and the first slice's header, on streams the
// software encoder produced and on broken ones.
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/interface/iqz264e.h"
#include "video_engine/video_coding/codecs/h264/h264_header_parser.h"
#include "video_engine/video_coding/codecs/h264/tests/h264_test_pictures.h"

namespace h264_header_parser_test {
namespace {

using oxe_engine::Dec_ParseSpsInfo;
using oxe_engine::Dec_ParseSpsPps;
using oxe_engine::DecodeSliceHeader;
using oxe_engine::H264FindStartCode;

// Collects a picture's units from the codec's stream function.
void Collect(uint64_t user, int32_t, QZ264E_NalOut* nal) {
  // `user` is the address of the sink vector, passed as init.pUserData. Appending joins the units
  // of one picture into a single access unit.
  auto* out = reinterpret_cast<std::vector<uint8_t>*>(static_cast<uintptr_t>(user));
  out->insert(out->end(), nal->pucData, nal->pucData + nal->iLength);
}
void* Alloc(uint64_t, uint32_t size) { return ::operator new(size); }
void Free(uint64_t, void* p) { ::operator delete(p); }
void Log(uint64_t, int32_t, const char*, ...) {}

// Two access units of a 176 x 144 stream: IDR (SPS, PPS, slice), then P.
struct Stream {
  std::vector<uint8_t> idr;
  std::vector<uint8_t> p;
};

// Encodes on the first call and hands the same streams to all later ones. The checks inside are
// EXPECT because ASSERT returns from the function without a value, which a lambda that returns a
// Stream does not allow.
const Stream& Encoded() {
  static const Stream stream = [] {
    Stream s;
    // The encoder holds this vector's address, so the vector must live until IQZ264E_Delete below.
    std::vector<uint8_t> sink;
    QZ264E_InitParam init{};
    init.pUserData = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&sink));
    init.iMaxWidth = 176;
    init.iMaxHeight = 144;
    init.iRefNum = 1;
    init.MallocFxn = Alloc;
    init.FreeFxn = Free;
    init.LogFxn = Log;
    init.StreamFxn = Collect;
    init.iThreadNum = 1;
    init.iShortTermRefFrmCnt = 1;
    IQZ264E_HANDLE h = nullptr;
    EXPECT_EQ(IQZ264E_Create(&h, &init), QZ264E_OK);
    QZ264E_CtrlParam c{};
    c.iQuality = 1;
    c.iImgWidth = 176;
    c.iImgHeight = 144;
    c.iImgStride = 176;
    c.iBitRate = 500;
    c.iMaxBitRate = 1000;
    c.fFrameRate = 30;
    // The profile number that the SPS must give back; FindsParameterSetsWithTheirStartCodes
    // compares it.
    c.eProfile = 77;
    c.bCabac = 1;
    c.fPeakRatio = 3;
    c.iFmeThresh = 20;
    EXPECT_EQ(IQZ264E_Control(h, QZ264E_CTRL_SET, &c), QZ264E_OK);
    for (uint32_t i = 0; i < 2; ++i) {
      std::vector<uint8_t> picture = h264_wrapper_test::MakePattern(176, 144, i);
      QZ264E_InArgs in{};
      in.pucY = picture.data();
      // The planes are packed: U starts at 176 * 144 = 25344 and V 88 * 72 = 6336 bytes later, at
      // 31680.
      in.pucU = picture.data() + 176 * 144;
      in.pucV = in.pucU + 88 * 72;
      for (int32_t& v : in.iLTRFIdxArray) v = -1;
      QZ264E_OutArgs out{};
      // Emptied before each picture, so that the sink holds one access unit when it is copied.
      sink.clear();
      EXPECT_EQ(IQZ264E_Encode(h, &in, &out), QZ264E_OK);
      (i == 0 ? s.idr : s.p) = sink;
    }
    IQZ264E_Delete(h);
    return s;
  }();
  return stream;
}

// Rewrites every 4-byte start code as a 3-byte one.
std::vector<uint8_t> WithShortStartCodes(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < in.size(); ++i) {
    // Drops the first zero of 00 00 00 01 and keeps the rest, so 00 00 00 01 67 becomes 00 00 01
    // 67. Payload bytes are not touched, because H.264 does not allow three zero bytes in a row
    // inside a unit.
    if (i + 3 < in.size() && in[i] == 0 && in[i + 1] == 0 && in[i + 2] == 0 && in[i + 3] == 1) continue;
    out.push_back(in[i]);
  }
  return out;
}

TEST(H264FindStartCode, ScansThreeAndFourByteCodes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t position;  // -1 none
    int32_t size;
  } cases[] = {
      {"too short", {0, 0}, -1, 0},
      {"four bytes with 3-byte code", {0, 0, 1, 0x67}, 0, 3},
      {"four bytes of a 4-byte code only", {0, 0, 0, 1}, -1, 0},
      {"4-byte code", {0, 0, 0, 1, 0x67, 9}, 0, 4},
      {"3-byte code after junk", {7, 7, 0, 0, 1, 0x68}, 2, 3},
      {"4-byte code at the very end counts as 3", {9, 9, 0, 0, 0, 1}, 3, 3},
      {"none", {1, 2, 3, 4, 5, 6, 0, 0}, -1, 0},
  };
  for (const Case& c : cases) {
    oxe_engine::H264StartCode code =
        H264FindStartCode(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    const int32_t position = code.position == nullptr ? -1 : static_cast<int32_t>(code.position - c.bytes.data());
    EXPECT_EQ(position, c.position) << c.name;
    EXPECT_EQ(code.size, c.size) << c.name;
    // `skipped` equals the position only for a code that was found; otherwise it is the whole
    // length, as in the last case, where it would be 8 against a position of -1.
    if (position >= 0) {
      EXPECT_EQ(code.skipped, position) << c.name;
    }
  }
}

TEST(H264HeaderParser, FindsParameterSetsWithTheirStartCodes) {
  for (bool shortCodes : {false, true}) {
    std::vector<uint8_t> au = shortCodes ? WithShortStartCodes(Encoded().idr) : Encoded().idr;
    const uint8_t* sps = nullptr;
    const uint8_t* pps = nullptr;
    int32_t spsLength = 0;
    int32_t ppsLength = 0;
    ASSERT_EQ(Dec_ParseSpsPps(au.data(), static_cast<int32_t>(au.size()), &sps, &spsLength, &pps, &ppsLength), 0);
    ASSERT_NE(sps, nullptr);
    ASSERT_NE(pps, nullptr);
    // Distance from the start code to the header byte, which differs between the two passes.
    const int32_t code = shortCodes ? 3 : 4;
    EXPECT_EQ(sps, au.data()) << "SPS must start at its start code";
    EXPECT_EQ(sps[code] & 0x1F, 7);
    EXPECT_EQ(pps, sps + spsLength) << "PPS must follow the SPS's whole length";
    EXPECT_EQ(pps[code] & 0x1F, 8);

    // Preset to -1, so that an output which was not written fails the checks below.
    int32_t width = -1, height = -1, profile = -1, level = -1, log2 = -1, slice = -1;
    ASSERT_EQ(Dec_ParseSpsInfo(au.data(), static_cast<int32_t>(au.size()), &width, &height, &profile,
                               &level, &log2, &slice), 0);
    EXPECT_EQ(width, 176);
    EXPECT_EQ(height, 144);
    EXPECT_EQ(profile, 77);
    // The coded value is at least 0 and the parser adds 4.
    EXPECT_GE(log2, 4);
    EXPECT_EQ(slice, spsLength + ppsLength) << "slice offset must point at the third start code";
    EXPECT_EQ(au[slice + code] & 0x1F, 5);
  }
}

TEST(H264HeaderParser, SliceHeaderNeedsKeyFrameAndReadsFrameNum) {
  std::vector<uint8_t> idr = Encoded().idr;
  std::vector<uint8_t> p = Encoded().p;
  // The P picture carries no parameter sets, so the size read from the IDR access unit serves for
  // both pictures.
  int32_t width = 0, height = 0, profile = 0, level = 0, log2 = 0, slice = 0;
  ASSERT_EQ(Dec_ParseSpsInfo(idr.data(), static_cast<int32_t>(idr.size()), &width, &height, &profile,
                             &level, &log2, &slice), 0);
  // Both expected values for the IDR picture are 0; the preset of 99 shows that they were really
  // written.
  uint32_t firstMb = 99, frameNum = 99;
  EXPECT_EQ(DecodeSliceHeader(p.data(), static_cast<int32_t>(p.size()), log2 - 4, false, &firstMb, &frameNum), -1)
      << "a slice before any key frame must be refused";
  // The access unit opens with SPS and PPS, so this also shows that the walk passes over them to
  // reach the slice.
  ASSERT_EQ(DecodeSliceHeader(idr.data(), static_cast<int32_t>(idr.size()), log2 - 4, true, &firstMb, &frameNum), 0);
  EXPECT_EQ(firstMb, 0u);
  EXPECT_EQ(frameNum, 0u);
  ASSERT_EQ(DecodeSliceHeader(p.data(), static_cast<int32_t>(p.size()), log2 - 4, true, &firstMb, &frameNum), 0);
  EXPECT_EQ(frameNum, 1u) << "the second picture's frame_num";
}

TEST(H264HeaderParser, MalformedUnitsAreRefused) {
  const std::vector<uint8_t>& idr = Encoded().idr;
  std::vector<uint8_t> noCode(32, 0x42);
  // The start code takes up the last three bytes, so no header byte follows it.
  std::vector<uint8_t> codeAtEnd = {0x42, 0x42, 0x42, 0, 0, 1};
  // The SPS cut short: the library's checked parser must refuse it.
  std::vector<uint8_t> cutSps(idr.begin(), idr.begin() + 8);
  // Eight bytes hold the 4-byte start code, the header byte and three bytes of content, so the
  // syntax breaks off right after profile and level.
  std::vector<uint8_t> brokenSps = cutSps;
  {
    const uint8_t* sps = nullptr;
    const uint8_t* ppsAt = nullptr;
    int32_t sl = 0, pl = 0;
    ASSERT_EQ(Dec_ParseSpsPps(idr.data(), static_cast<int32_t>(idr.size()), &sps, &sl, &ppsAt, &pl), 0);
    // The PPS is needed for the case to reach the library: with an SPS alone Dec_ParseSpsInfo
    // would take its warning branch and answer 0.
    brokenSps.insert(brokenSps.end(), ppsAt, ppsAt + pl);
  }
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;
  } cases[] = {{"no start code", &noCode}, {"start code at the end", &codeAtEnd}, {"cut SPS", &brokenSps}};
  for (const Case& c : cases) {
    int32_t width = 0, height = 0, profile = 0, level = 0, log2 = 0, slice = 0;
    EXPECT_EQ(Dec_ParseSpsInfo(c.bytes->data(), static_cast<int32_t>(c.bytes->size()), &width, &height,
                               &profile, &level, &log2, &slice), -1)
        << c.name;
    uint32_t firstMb = 0, frameNum = 0;
    // None of the three buffers holds a slice, so the walk runs out before the library is asked.
    EXPECT_NE(DecodeSliceHeader(c.bytes->data(), static_cast<int32_t>(c.bytes->size()), 0, true, &firstMb, &frameNum), 0)
        << c.name;
  }
  const uint8_t* sps = nullptr;
  const uint8_t* ppsAt = nullptr;
  int32_t sl = 0, pl = 0;
  EXPECT_EQ(Dec_ParseSpsPps(nullptr, 10, &sps, &sl, &ppsAt, &pl), -1);
  EXPECT_EQ(Dec_ParseSpsPps(idr.data(), 0, &sps, &sl, &ppsAt, &pl), -1);
  EXPECT_EQ(Dec_ParseSpsPps(noCode.data(), 32, &sps, &sl, &ppsAt, &pl), -1);
  uint32_t a = 0, b = 0;
  EXPECT_EQ(DecodeSliceHeader(idr.data(), 0, 0, true, &a, &b), -1);
  // Without parameter sets the walk succeeds but reports no frame-number size.
  std::vector<uint8_t> p = Encoded().p;
  // Distinct presets tell the two behaviours apart: the 9 in `log2` must be overwritten with 0,
  // while the 5 in `width` must stay.
  int32_t width = 5, height = 6, profile = 0, level = 0, log2 = 9, slice = 0;
  EXPECT_EQ(Dec_ParseSpsInfo(p.data(), static_cast<int32_t>(p.size()), &width, &height, &profile, &level, &log2, &slice), 0);
  EXPECT_EQ(log2, 0);
  EXPECT_EQ(width, 5) << "outputs without parameter sets keep the caller's values";
}

}  // namespace
}  // namespace h264_header_parser_test
