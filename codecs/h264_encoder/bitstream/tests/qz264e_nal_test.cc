// NAL units and headers: emulation prevention and the framing bound, the
// parameter sets, slice headers and SVC prefix units read back by a reader
// written from the standard, and the stream record's flags.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"
#include "codecs/h264_encoder/testing/qz264e_header_reader.h"

namespace qz264e_test {
namespace {

using namespace qz264e;

// Frames `payload` as a unit of type 8 on a created encoder.
std::vector<uint8_t> FramePayload(EncoderHarness& h, const std::vector<uint8_t>& payload) {
  // Sends the bytes through the same start, write and end calls as a real unit. The harness list
  // is cleared just before the unit ends, so entry 0 is this unit, and an empty result means
  // nothing was delivered.
  QZ264ENCODER* enc = h.handle;
  QZ264E_StartNal(enc, NAL_PPS, 3);
  for (uint8_t b : payload) QZ264E_BitWriterPut(&enc->stBs, 8, b);
  h.nals.clear();
  QZ264E_EndNal(enc, NAL_MODE_OTHER);
  return h.nals.empty() ? std::vector<uint8_t>() : h.nals[0].bytes;
}

// A 3 goes in before any byte of 0 to 3 that follows two zeros, and the zero count then starts
// again. In {0, 0, 0, 0, 2} the third zero gets a 3 before it, and the next two zeros force
// another before the 2. A 4 needs none, and a 3 in the payload is escaped like the rest.
TEST(Qz264eNal, EmulationPreventionBreaksEveryStartCodePrefix) {
  EncoderHarness h;
  ASSERT_EQ(h.Create(EncoderHarness::Options{}), QZ264E_OK);
  struct Case {
    std::vector<uint8_t> payload;
    std::vector<uint8_t> framed;  // after the start code and header byte
  };
  const Case cases[] = {
      {{0, 0, 1}, {0, 0, 3, 1}},
      {{0, 0, 4}, {0, 0, 4}},
      {{0, 0, 0, 0, 2}, {0, 0, 3, 0, 0, 3, 2}},
      {{5, 0, 0, 3, 0, 0, 0}, {5, 0, 0, 3, 3, 0, 0, 3, 0}},
      {{0, 1, 0, 0, 2}, {0, 1, 0, 0, 3, 2}},
  };
  for (const Case& c : cases) {
    // One encoder frames all the cases in turn, so zeros that end one payload must not count
    // towards the next.
    const std::vector<uint8_t> out = FramePayload(h, c.payload);
    // Four bytes of start code, then the header byte: nal_ref_idc 3 in bits 5 and 6 and type 8
    // below, which gives 104.
    std::vector<uint8_t> want = {0, 0, 0, 1, 3 * 32 + 8};
    want.insert(want.end(), c.framed.begin(), c.framed.end());
    EXPECT_EQ(out, want);
  }
}

// A payload filling the buffer with zeros grows by half when framed; the
// output buffer takes it whole.
TEST(Qz264eNal, TheOutputBufferHoldsTheWorstGrowthOfAFullPayload) {
  EncoderHarness h;
  ASSERT_EQ(h.Create(EncoderHarness::Options{}), QZ264E_OK);
  QZ264ENCODER* enc = h.handle;
  QZ264E_StartNal(enc, NAL_PPS, 3);
  // Offers as many bytes as the buffer holds. The writer drops a code when fewer than 4 bytes are
  // left, so the last few calls change nothing, and the real length is taken from the write
  // position.
  for (int32_t i = 0; i < enc->stNal.iCapacity; ++i) QZ264E_BitWriterPut(&enc->stBs, 8, 0);
  const int64_t payload = enc->stBs.pCur - enc->stNal.pPayload;
  EXPECT_GT(payload, enc->stNal.iCapacity - 8) << "the writer stops just short of the end";
  h.nals.clear();
  QZ264E_EndNal(enc, NAL_MODE_OTHER);
  ASSERT_EQ(h.nals.size(), 1u);
  // The 5 is the start code and header byte. A run of zeros takes one extra byte before its third,
  // fifth, seventh zero and so on: 5 zeros take (5 - 1) / 2 = 2 extra bytes and 4 take 1.
  EXPECT_EQ(static_cast<int64_t>(h.nals[0].bytes.size()), 5 + payload + (payload - 1) / 2)
      << "every third byte of a zero run is an emulation-prevention byte";
  EXPECT_LE(static_cast<int64_t>(h.nals[0].bytes.size()), enc->stNal.iOutCapacity);
}

// One encoder set-up with the parameter-set values expected from it. The size and reference counts
// go into the creation options, and the size, profile and coding tools into the control
// parameters. The crop values are in units of two luma samples, as 4:2:0 frames code them.
struct SetsCase {
  const char* name;
  int32_t width, height, profile, cabac, dct8x8, keyInterval, shortRefs, longRefs;
  bool layered;
  // Expected.
  int32_t log2MaxFrameNum, cropRight, cropBottom;
};

// Each case creates its own encoder, codes one picture and parses the first two units delivered.
// The case name is attached to the checks, because the loop would otherwise hide which row failed.
TEST(Qz264eNal, ParameterSetsCarryTheEncodersValues) {
  const SetsCase cases[] = {
      {"baseline 320x240", 320, 240, 66, 0, 0, 30, 1, 0, false, 4, 0, 0},
      {"main CABAC", 320, 240, 77, 1, 0, 30, 1, 0, false, 4, 0, 0},
      {"high with 8x8", 320, 240, 100, 1, 1, 30, 2, 0, false, 4, 0, 0},
      {"high without 8x8", 320, 240, 100, 0, 0, 30, 1, 0, false, 4, 0, 0},
      {"100x100 cropped", 100, 100, 77, 0, 0, 30, 1, 0, false, 4, 6, 6},
      {"no key interval at 1280 wide", 1280, 720, 66, 0, 0, 0, 1, 0, false, 7, 0, 0},
      {"long-term slots", 320, 240, 100, 1, 0, 30, 1, 2, false, 16, 0, 0},
      {"layered", 320, 240, 66, 0, 0, 30, 1, 0, true, 4, 0, 0},
      {"many slots", 320, 240, 66, 0, 0, 30, 14, 0, false, 4, 0, 0},
  };
  for (const SetsCase& c : cases) {
    EncoderHarness h;
    EncoderHarness::Options o;
    o.maxWidth = c.width;
    o.maxHeight = c.height;
    o.shortRefs = c.shortRefs;
    o.longRefs = c.longRefs;
    // The long-term interval is set only when there are long-term slots, so the other rows run
    // with the mode wholly off.
    o.longInterval = c.longRefs > 0 ? 30 : 0;
    ASSERT_EQ(h.Create(o), QZ264E_OK) << c.name;
    QZ264E_CtrlParam p = DefaultParams(c.width, c.height, c.profile, c.cabac, c.dct8x8);
    p.iKeyInterval = c.keyInterval;
    if (c.layered) {
      p.iHierarchical_flag = 1;
      p.temporallayer_num = 2;
    }
    ASSERT_EQ(h.Control(p), QZ264E_OK) << c.name;
    QZ264E_OutArgs out{};
    ASSERT_EQ(h.Encode(MakePicture(Content::kGradient, c.width, c.height, 0), &out), QZ264E_OK) << c.name;
    // The sequence set, the picture set and at least one slice. The fixed indices below rely on
    // this order.
    ASSERT_GE(h.nals.size(), 3u);
    ASSERT_EQ(h.nals[0].type, 7);
    ASSERT_EQ(h.nals[1].type, 8);
    const std::vector<uint8_t> spsBytes = UnitRbsp(h.nals[0].bytes);
    const std::vector<uint8_t> ppsBytes = UnitRbsp(h.nals[1].bytes);
    EXPECT_EQ(ReadNalHeader(spsBytes).refIdc, 3) << c.name;
    EXPECT_EQ(ReadNalHeader(ppsBytes).refIdc, 3) << c.name;
    const Sps s = ReadSps(spsBytes);
    const Pps pp = ReadPps(ppsBytes);
    // Short-term and long-term slots add up to one count, which is expected as the number of
    // reference frames and as the default list size. The decoder buffer is one larger: 14 slots
    // give 15.
    const int32_t refs = c.shortRefs + c.longRefs;
    EXPECT_EQ(s.profileIdc, c.profile) << c.name;
    // 0x80 is constraint_set0_flag, the first of the flag bits, expected for profile 66 alone.
    EXPECT_EQ(s.constraintFlags, c.profile == 66 ? 0x80 : 0) << c.name;
    EXPECT_EQ(s.levelIdc, 51) << c.name;
    EXPECT_EQ(s.spsId, 0) << c.name;
    EXPECT_EQ(s.chromaFormatIdc, 1) << c.name;
    EXPECT_FALSE(s.scalingMatrixPresent) << c.name;
    EXPECT_EQ(s.log2MaxFrameNum, c.log2MaxFrameNum) << c.name;
    EXPECT_EQ(s.pocType, 0) << c.name;
    EXPECT_EQ(s.log2MaxPocLsb, 16) << c.name;
    EXPECT_EQ(s.numRefFrames, refs) << c.name;
    // Gaps in frame_num are expected to be allowed just for the layered row, where a decoder may
    // be given a stream with upper layers removed.
    EXPECT_EQ(s.gaps, c.layered) << c.name;
    // Sizes round up to whole macroblocks: 100 samples take 7 macroblocks, which is 112, and 720
    // lines take 45.
    EXPECT_EQ(s.widthMbs, (c.width + 15) / 16) << c.name;
    EXPECT_EQ(s.heightMapUnits, (c.height + 15) / 16) << c.name;
    EXPECT_TRUE(s.frameMbsOnly) << c.name;
    EXPECT_TRUE(s.direct8x8) << c.name;
    EXPECT_EQ(s.cropping, c.cropRight != 0 || c.cropBottom != 0) << c.name;
    EXPECT_EQ(s.crop[0], 0) << c.name;
    // Entries 1 and 3 are the right and bottom offsets. For 100 samples coded as 112, the 12 extra
    // make an offset of 6.
    EXPECT_EQ(s.crop[1], c.cropRight) << c.name;
    EXPECT_EQ(s.crop[2], 0) << c.name;
    EXPECT_EQ(s.crop[3], c.cropBottom) << c.name;
    EXPECT_TRUE(s.vui && s.restriction && s.mvOverBoundaries) << c.name;
    EXPECT_FALSE(s.aspectRatio || s.overscan || s.videoSignal || s.chromaLoc || s.timing || s.nalHrd || s.vclHrd ||
                 s.picStruct)
        << c.name;
    // A denominator of 0 states no limit, both here and in the next check.
    EXPECT_EQ(s.maxBytesPerPicDenom, 0) << c.name;
    EXPECT_EQ(s.maxBitsPerMbDenom, 0) << c.name;
    EXPECT_EQ(s.log2MvH, 16) << c.name;
    EXPECT_EQ(s.log2MvV, 16) << c.name;
    // No reordering: pictures are output in the order they are decoded, so a decoder need not hold
    // one back.
    EXPECT_EQ(s.maxReorder, 0) << c.name;
    EXPECT_EQ(s.maxDecBuffering, refs + 1) << c.name;
    EXPECT_TRUE(s.trailingOk) << c.name;

    EXPECT_EQ(pp.ppsId, 0) << c.name;
    EXPECT_EQ(pp.spsId, 0) << c.name;
    EXPECT_EQ(pp.cabac, c.cabac != 0) << c.name;
    EXPECT_EQ(pp.sliceGroups, 1) << c.name;
    EXPECT_EQ(pp.numRefIdxL0, refs) << c.name;
    EXPECT_EQ(pp.numRefIdxL1, 1) << c.name;
    EXPECT_FALSE(pp.weightedPred) << c.name;
    // Slice headers code their QP as a difference from this value, so the slice test below
    // subtracts the same 26.
    EXPECT_EQ(pp.picInitQp, 26) << c.name;
    EXPECT_EQ(pp.chromaQpOffset, 4) << c.name;
    EXPECT_TRUE(pp.deblockingControl) << c.name;
    EXPECT_FALSE(pp.constrainedIntra) << c.name;
    // The extension is expected only with the 8x8 transform. The high profile row without it must
    // end early too, so the extension's fields are read only inside the branch below.
    EXPECT_EQ(pp.hasExtension, c.dct8x8 != 0) << c.name << ": the PPS ends after redundant_pic_cnt_present_flag";
    if (c.dct8x8) {
      EXPECT_TRUE(pp.transform8x8) << c.name;
      EXPECT_FALSE(pp.scalingMatrix) << c.name;
      EXPECT_EQ(pp.secondChromaQpOffset, 4) << c.name;
    }
    EXPECT_TRUE(pp.trailingOk) << c.name;
  }
}

// The slice headers of a sequence: IDR numbering, POC, frame_num, the
// reference count and the marking.
TEST(Qz264eNal, SliceHeadersNumberPicturesAndMarkReferences) {
  EncoderHarness h;
  ASSERT_EQ(h.Create(EncoderHarness::Options{}), QZ264E_OK);
  QZ264E_CtrlParam p = DefaultParams(320, 240, 100, 1, 0);
  // With no key interval, the IDR pictures are the first one and those forced through the last
  // argument of Encode.
  p.iKeyInterval = 0;
  ASSERT_EQ(h.Control(p), QZ264E_OK);
  // IDR, IDR forced, P, P, IDR forced.
  const uint32_t force[] = {0, 1, 0, 0, 1};
  const int32_t qp[] = {30, 20, 35, 40, 26};
  for (int32_t i = 0; i < 5; ++i) {
    QZ264E_OutArgs out{};
    ASSERT_EQ(h.Encode(MakePicture(Content::kText, 320, 240, i), &out, qp[i], force[i]), QZ264E_OK);
  }
  Sps sps;
  Pps pps;
  struct Want {
    int32_t nalType, sliceType, idrPicId, poc, frameNum;
  };
  const Want want[] = {{5, 7, 0, 0, 0}, {5, 7, 1, 0, 0}, {1, 5, -1, 2, 1}, {1, 5, -1, 4, 2}, {5, 7, 0, 0, 0}};
  int32_t picture = 0;
  for (const Nal& n : h.nals) {
    const std::vector<uint8_t> rbsp = UnitRbsp(n.bytes);
    // The parameter sets are kept for the slices after them, since the widths and the presence of
    // slice header fields depend on them.
    if (n.type == 7) sps = ReadSps(rbsp);
    if (n.type == 8) pps = ReadPps(rbsp);
    if (n.type != 1 && n.type != 5) continue;
    // Stops before `want` is read past its end if more slices arrive than pictures were coded.
    ASSERT_LT(picture, 5);
    const Want& w = want[picture];
    const SliceHeader s = ReadSliceHeader(rbsp, sps, pps);
    EXPECT_EQ(n.type, w.nalType) << "picture " << picture;
    EXPECT_EQ(n.refIdc, 2) << "picture " << picture;
    EXPECT_EQ(s.firstMb, 0);
    EXPECT_EQ(s.sliceType, w.sliceType) << "picture " << picture;
    EXPECT_EQ(s.idrPicId, w.idrPicId) << "picture " << picture;
    EXPECT_EQ(s.pocLsb, w.poc) << "picture " << picture;
    EXPECT_EQ(s.frameNum, w.frameNum) << "picture " << picture;
    // The QPs 30, 20, 35, 40 and 26 give 4, -6, 9, 14 and 0, which covers both signs and zero.
    EXPECT_EQ(s.qpDelta, qp[picture] - 26) << "picture " << picture;
    EXPECT_EQ(s.disableDeblocking, 0);
    EXPECT_EQ(s.alphaOffsetDiv2, 0);
    EXPECT_EQ(s.betaOffsetDiv2, 0);
    EXPECT_TRUE(s.cabacAligned) << "cabac_alignment_one_bit must be ones";
    if (w.sliceType == 5) {
      EXPECT_TRUE(s.numRefIdxOverride);
      EXPECT_EQ(s.numRefIdxL0, 1);
      EXPECT_FALSE(s.reorder);
      EXPECT_FALSE(s.adaptiveMarking) << "the sliding window marks";
      EXPECT_EQ(s.cabacInitIdc, 0);
    } else {
      EXPECT_FALSE(s.noOutputOfPriorPics);
      EXPECT_FALSE(s.longTermReference);
    }
    ++picture;
  }
  // Without this count a stream with missing slices would pass, as the loop checks only what it
  // finds.
  EXPECT_EQ(picture, 5);
}

TEST(Qz264eNal, LongTermModeKeepsIdrPicturesAndPredictsFromThem) {
  EncoderHarness h;
  EncoderHarness::Options o;
  o.longRefs = 1;
  o.longInterval = 30;
  ASSERT_EQ(h.Create(o), QZ264E_OK);
  QZ264E_CtrlParam p = DefaultParams(320, 240, 66, 0, 0);
  // No key interval, so the second picture is a P picture and can show what it predicts from.
  p.iKeyInterval = 0;
  ASSERT_EQ(h.Control(p), QZ264E_OK);
  QZ264E_OutArgs out{};
  ASSERT_EQ(h.Encode(MakePicture(Content::kGradient, 320, 240, 0), &out), QZ264E_OK);
  EXPECT_EQ(out.iLTRFPoc, 0);
  ASSERT_EQ(h.Encode(MakePicture(Content::kGradient, 320, 240, 1), &out), QZ264E_OK);
  EXPECT_EQ(out.bUsedLTRF, 1) << "the first P picture after an IDR picture predicts from long-term picture 0";
  EXPECT_EQ(out.bIsMarkedLTR, 0);
  Sps sps;
  Pps pps;
  std::vector<SliceHeader> slices;
  for (const Nal& n : h.nals) {
    const std::vector<uint8_t> rbsp = UnitRbsp(n.bytes);
    if (n.type == 7) sps = ReadSps(rbsp);
    if (n.type == 8) pps = ReadPps(rbsp);
    if (n.type == 1 || n.type == 5) slices.push_back(ReadSliceHeader(rbsp, sps, pps));
  }
  ASSERT_EQ(slices.size(), 2u);
  EXPECT_TRUE(slices[0].noOutputOfPriorPics);
  EXPECT_TRUE(slices[0].longTermReference);
  EXPECT_TRUE(slices[1].reorder);
  // One active reference gives one list operation.
  ASSERT_EQ(slices[1].reorderOps.size(), 1u);
  EXPECT_EQ(slices[1].reorderOps[0].idc, 2) << "a long-term reference";
  EXPECT_EQ(slices[1].reorderOps[0].value, 0) << "long_term_pic_num 0";
  // The flag is set although no operations follow. That is a valid command to keep everything as
  // it is, where a clear flag would start the sliding window.
  EXPECT_TRUE(slices[1].adaptiveMarking);
  EXPECT_TRUE(slices[1].mmco.empty()) << "the IDR picture is long-term: there is no short-term picture to unmark";
}

// Two temporal layers with two small P pictures per base picture: prefix
// units before every slice, temporal ids 0, 1, 2 and nal_ref_idc 2, 0, 0.
TEST(Qz264eNal, PrefixUnitsCarryTheTemporalLayers) {
  EncoderHarness h;
  ASSERT_EQ(h.Create(EncoderHarness::Options{}), QZ264E_OK);
  QZ264E_CtrlParam p = DefaultParams(320, 240, 77, 1, 0);
  p.iKeyInterval = 0;
  // This flag makes QZ264E_StartSlice put a prefix unit before the slice.
  p.svc_extension_flag = 1;
  p.temporallayer_num = 2;
  p.iSmallPFrame_num = 2;
  ASSERT_EQ(h.Control(p), QZ264E_OK);
  for (int32_t i = 0; i < 4; ++i) {
    QZ264E_OutArgs out{};
    ASSERT_EQ(h.Encode(MakePicture(Content::kGradient, 320, 240, i), &out), QZ264E_OK);
    // Pictures 0 and 3 are base pictures and serve as references. The two small P pictures between
    // them have nal_ref_idc 0 and can be dropped.
    EXPECT_EQ(out.iNalRefIdc, i == 0 || i == 3 ? 2 : 0) << "picture " << i;
  }
  const int32_t wantTid[] = {0, 1, 2, 0};
  const int32_t wantRef[] = {2, 0, 0, 2};
  int32_t picture = 0;
  for (size_t i = 0; i < h.nals.size(); ++i) {
    if (h.nals[i].type != 14) continue;
    ASSERT_LT(picture, 4);
    // The unit after the prefix is read next, so a prefix at the very end of the stream has to
    // fail here first.
    ASSERT_LT(i + 1, h.nals.size());
    const Nal& slice = h.nals[i + 1];
    EXPECT_TRUE(slice.type == 1 || slice.type == 5) << "a prefix unit not followed by its slice";
    EXPECT_EQ(h.nals[i].refIdc, slice.refIdc) << "prefix and slice disagree on nal_ref_idc";
    // In a 4-byte start code the 1 is at index 3. In a 3-byte code that place holds the header
    // byte.
    EXPECT_EQ(h.nals[i].bytes[3], 1) << "prefix units have 4-byte start codes";
    const Prefix pre = ReadPrefix(UnitRbsp(h.nals[i].bytes));
    EXPECT_TRUE(pre.svcExtension);
    EXPECT_EQ(pre.idr, picture == 0);
    EXPECT_EQ(pre.priorityId, 0);
    EXPECT_TRUE(pre.noInterLayerPred);
    EXPECT_EQ(pre.dependencyId, 0);
    EXPECT_EQ(pre.qualityId, 0);
    EXPECT_EQ(pre.temporalId, wantTid[picture]) << "picture " << picture;
    EXPECT_FALSE(pre.useRefBasePic);
    EXPECT_FALSE(pre.discardable);
    EXPECT_TRUE(pre.output);
    // The standard fixes these two reserved bits at 3, so both must be set.
    EXPECT_EQ(pre.reservedThree, 3);
    EXPECT_FALSE(pre.storeRefBasePic);
    EXPECT_FALSE(pre.additionalExtension);
    EXPECT_TRUE(pre.trailingOk) << "picture " << picture;
    EXPECT_EQ(slice.refIdc, wantRef[picture]) << "picture " << picture;
    ++picture;
  }
  EXPECT_EQ(picture, 4);
}

// With a slice size limit: several slices, 4-byte start code on the first
// and 3-byte ones after, the flags of the stream record, and every closed
// slice of more than two macroblocks below the limit.
TEST(Qz264eNal, SlicesCutBySizeStayUnderTheLimit) {
  EncoderHarness h;
  ASSERT_EQ(h.Create(EncoderHarness::Options{}), QZ264E_OK);
  QZ264E_CtrlParam p = DefaultParams(320, 240, 66, 0, 0);
  // A limit this small cuts the 320x240 picture into many slices.
  p.iSliceBytes = 500;
  ASSERT_EQ(h.Control(p), QZ264E_OK);
  QZ264E_OutArgs out{};
  ASSERT_EQ(h.Encode(MakePicture(Content::kText, 320, 240, 0), &out, 26), QZ264E_OK);
  ASSERT_EQ(h.nals[0].type, 7);
  // Both flags are 1 because the sequence set is alone in its group, while the slices of the
  // picture share one group and split the flags between them.
  EXPECT_EQ(h.nals[0].first, 1u);
  EXPECT_EQ(h.nals[0].last, 1u);
  const Sps sps = ReadSps(UnitRbsp(h.nals[0].bytes));
  const Pps pps = ReadPps(UnitRbsp(h.nals[1].bytes));
  std::vector<SliceHeader> headers;
  std::vector<size_t> payloads;
  std::vector<const Nal*> slices;
  int64_t total = 0;
  for (const Nal& n : h.nals) {
    // Counted before the type check, so parameter sets, start codes and emulation bytes are all in
    // the total.
    total += static_cast<int64_t>(n.bytes.size());
    if (n.type != 5) continue;
    const std::vector<uint8_t> rbsp = UnitRbsp(n.bytes);
    headers.push_back(ReadSliceHeader(rbsp, sps, pps));
    // One byte less for the NAL header, which leaves the slice payload that the limit is compared
    // with.
    payloads.push_back(rbsp.size() - 1);
    // Points into the harness list, so nothing may be encoded while these pointers are in use.
    slices.push_back(&n);
  }
  EXPECT_EQ(total, out.iFrmBytes) << "the out record counts every byte delivered";
  ASSERT_GT(slices.size(), 5u);
  const int32_t mbs = 20 * 15;
  for (size_t i = 0; i < slices.size(); ++i) {
    const bool first = i == 0;
    const bool last = i + 1 == slices.size();
    // Index 2 tells the start codes apart: it is the third zero of 0, 0, 0, 1 and the one of 0, 0,
    // 1.
    EXPECT_EQ(slices[i]->bytes[2], first ? 0 : 1) << "slice " << i << " start code";
    EXPECT_EQ(slices[i]->first, first ? 1u : 0u) << "slice " << i;
    EXPECT_EQ(slices[i]->last, last ? 1u : 0u) << "slice " << i;
    // A slice runs up to the first macroblock of the next one, and the last runs to the picture's
    // 300. If slices start at 0 and 40, the first holds 40. A count below 1 would mean slices out
    // of order or repeated.
    const int32_t count = (last ? mbs : headers[i + 1].firstMb) - headers[i].firstMb;
    EXPECT_GE(count, 1) << "slice " << i;
    if (!last && count > 2) {
      EXPECT_LT(payloads[i], 500u) << "slice " << i << " of " << count << " macroblocks";
    }
  }
}

}  // namespace
}  // namespace qz264e_test
