// The access-unit and NAL unit driver: splitting the input, the header
// checks and their messages, dispatch by type on the serial path, and the
// collecting path of thread type 1 (driven here on a single-thread decoder
// given a collection buffer, since the worker pool comes later).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/tests/qz265d_test_harness.h"

namespace {

using qz265d_test::Callbacks;
using qz265d_test::DecoderTest;
using qz265d_test::DefaultParam;
using qz265d_test::FakeSliceData;
using qz265d_test::StreamSetup;

// These tests run the serial path. In the log checks, the second argument of Logged is 0 for
// messages that go with a failing call and 1 for those that only warn.
class NalDriver : public DecoderTest {};

TEST_F(NalDriver, StartCodeFormsAndLeadingBytesGiveTheSameUnits) {
  StreamSetup s;
  h265w::NalOptions three;
  // The VPS and PPS get three-byte start codes, the SPS and the slice four-byte ones, so both
  // forms follow each other in one buffer.
  three.fourByteStartCode = false;
  std::vector<uint8_t> mixed = {0x12, 0x34};  // bytes before the first start code are ignored
  h265w::Append(mixed, h265w::WriteVps(s.vps, three));
  h265w::Append(mixed, h265w::WriteSps(s.sps));
  h265w::Append(mixed, h265w::WritePps(s.pps, three));
  h265w::Append(mixed, s.Slice(h265w::SliceSyntax{}));
  ASSERT_EQ(Create(), QZ265D_OK);
  const qz265d_test::DecodeResult r = Decode(mixed);
  EXPECT_EQ(r.code, QZ265D_OK) << Callbacks::All();
  EXPECT_EQ(r.out.uiDecodeStatus, 0u) << "the IDR picture is output";
  // Each VCL unit counts with its start code.
  const std::vector<uint8_t> slice = s.Slice(h265w::SliceSyntax{});
  // The parameter sets and the two leading bytes are not part of the count. Writing the same slice
  // again yields the same bytes, so its size serves as the expected value.
  EXPECT_EQ(r.out.uiPicBytes, slice.size());
}

TEST_F(NalDriver, HeaderFindingsAreLoggedAndOnlyAMissingTemporalIdFails) {
  ASSERT_EQ(Create(), QZ265D_OK);
  StreamSetup s;
  h265w::NalOptions forbidden;
  forbidden.forbiddenBit = true;
  EXPECT_EQ(Decode(h265w::WriteVps(s.vps, forbidden)).code, QZ265D_OK);
  EXPECT_TRUE(Callbacks::Logged("The value of forbidden_zero_bit is 1, should be 0!", 1));
  EXPECT_EQ(Obj()->vpsStore[0].valid, 1) << "the unit is decoded all the same";

  h265w::NalOptions layer2;
  layer2.layerId = 2;
  EXPECT_EQ(Decode(h265w::WriteVps(s.vps, layer2)).code, QZ265D_OK);
  EXPECT_TRUE(Callbacks::Logged("The value of nuh_layer_id is 2, should be equal to 0 or 1!", 1));

  // Clears the messages of the earlier units, so the check below can only be met by the unit with
  // the missing temporal id.
  Callbacks::Reset();
  std::vector<uint8_t> noTid = h265w::WriteVps(s.vps);
  // Bytes 0 to 3 are the start code and bytes 4 and 5 the NAL header. The low three bits of byte 5
  // hold the temporal id plus one, so zero there reads as 0 - 1 = -1, the value in the message.
  noTid[5] = 0x00;  // nuh_temporal_id_plus1 = 0
  EXPECT_EQ(Decode(noTid).code, QZ265D_ERR_NAL_HEADER);
  EXPECT_TRUE(Callbacks::Logged("The value of nuh_temporal_id is -1, should be in the range of 0~6!", 0));

  // TemporalId rules that only warn.
  h265w::NalOptions tid1;
  // Parameter sets and end of sequence units must have TemporalId 0 by the standard. Here 1 is
  // tolerated with a log entry, unlike the missing id above.
  tid1.temporalId = 1;
  s.vps.vps_max_sub_layers_minus1 = 1;
  s.vps.vps_temporal_id_nesting_flag = 1;
  EXPECT_EQ(Decode(h265w::WriteVps(s.vps, tid1)).code, QZ265D_OK) << Callbacks::All();
  EXPECT_TRUE(Callbacks::Logged("equal to VPS_NUT or SPS_NUT or EOS_NUT or EOB_NUT", 1));
  EXPECT_EQ(Decode(h265w::WriteEndOfSequence(tid1)).code, QZ265D_OK);
}

TEST_F(NalDriver, UnsupportedTypesEndTheSerialCall) {
  ASSERT_EQ(Create(), QZ265D_OK);
  StreamSetup s;
  // The access unit delimiter stands first on purpose: the serial call stops at it, so the valid
  // VPS behind it must stay undecoded.
  std::vector<uint8_t> bytes = h265w::WriteAud();
  h265w::Append(bytes, s.ParameterSets());
  EXPECT_EQ(Decode(bytes).code, QZ265D_ERR_NAL_HEADER);
  EXPECT_TRUE(Callbacks::Logged("IQZ265D_Decode : The NAL type 35 is not support !\n", 0));
  EXPECT_EQ(Obj()->vpsStore[0].valid, 0) << "units after the refused one are not decoded";
  // Samples reserved VCL types (10, 22, 31), filler data (38), a reserved non-VCL type (41) and an
  // unspecified one (63).
  for (uint32_t type : {10u, 22u, 31u, 38u, 41u, 63u}) {
    EXPECT_EQ(Decode(h265w::Nal(type, {0x11, 0x80})).code, QZ265D_ERR_NAL_HEADER) << "type " << type;
  }
}

TEST_F(NalDriver, EndOfSequenceUnitsOfTwoBytesRestartTheSequence) {
  ASSERT_EQ(Create(), QZ265D_OK);
  StreamSetup s;
  ASSERT_EQ(Decode(s.KeyFrame()).code, QZ265D_OK);
  EXPECT_EQ(Obj()->firstPicture, 0);
  std::vector<uint8_t> bytes = h265w::WriteEndOfSequence();
  ASSERT_EQ(bytes.size(), 6u) << "start code and the two header bytes";
  EXPECT_EQ(Decode(bytes).code, QZ265D_OK);
  EXPECT_EQ(Obj()->firstPicture, 1);
  // A P picture is accepted straight after the end of sequence unit, without a new key frame in
  // between.
  ASSERT_EQ(Decode(s.PFrame(1)).code, QZ265D_OK);
  EXPECT_EQ(Decode(h265w::WriteEndOfBitstream()).code, QZ265D_OK);
  EXPECT_EQ(Obj()->firstPicture, 1);
}

TEST_F(NalDriver, APictureAfterARefusedUnitReportsTheError) {
  ASSERT_EQ(Create(), QZ265D_OK);
  StreamSetup s;
  ASSERT_EQ(Decode(s.ParameterSets()).code, QZ265D_OK);
  h265w::PpsSyntax bad = s.pps;
  // The refused PPS has another id than the one stored before, so the slice that follows still
  // finds its parameter sets. It decodes with QZ265D_OK and only bPicError tells of the earlier
  // failure.
  bad.pps_pic_parameter_set_id = 9;  // above iMaxPPSNum - 1
  EXPECT_EQ(Decode(h265w::WritePps(bad)).code, QZ265D_ERR_PPS);
  const qz265d_test::DecodeResult r = Decode(s.Slice(h265w::SliceSyntax{}));
  ASSERT_EQ(r.code, QZ265D_OK);
  EXPECT_EQ(r.out.bPicError, 1u);
  const qz265d_test::DecodeResult next = Decode(s.PFrame(1));
  EXPECT_EQ(next.out.bPicError, 0u) << "the flag goes with the picture that started after it";
}

// The collecting path needs the second stream buffer that a thread type 1
// decoder owns; the test lends one and sets the switches the pool would.
class CollectingPath : public DecoderTest {
 protected:
  // The order matters: streamBufferSize is known only after Create, and the vector must have its
  // final size before its pointer is handed over.
  void SetUpCollecting(int32_t width = 48, int32_t height = 64) {
    IQZ265D_InitParam p = DefaultParam();
    p.iMaxWidth = width;
    p.iMaxHeight = height;
    ASSERT_EQ(Create(p), QZ265D_OK);
    buffer_.assign(Obj()->streamBufferSize, 0);
    Obj()->nalList.buffer = buffer_.data();
    Obj()->parallelDecode = 1;
    Obj()->pool.rowWorkers = 2;
  }
  // The decoder holds a bare pointer into this vector, so it must not be resized while the handle
  // is in use.
  std::vector<uint8_t> buffer_;
};

TEST_F(CollectingPath, AnAccessUnitIsCollectedThenDecodedOnce) {
  SetUpCollecting();
  StreamSetup s;
  s.sps.pic_width_in_luma_samples = 48;  // 3 CTBs wide: decoded on the calling thread
  const qz265d_test::DecodeResult r = Decode(s.KeyFrame());
  EXPECT_EQ(r.code, QZ265D_OK) << Callbacks::All();
  EXPECT_EQ(r.out.uiDecodeStatus, 0u);
  // The picture is 3 CTBs wide and 4 high, hence 12 CTUs. A higher count would mean that slices
  // were decoded both while collecting and again afterwards.
  EXPECT_EQ(FakeSliceData::Decoded(), 12) << "every CTU of the picture once";
  EXPECT_EQ(Obj()->parallelDecode, 0) << "a picture 3 CTBs wide switches the handle to the serial path";
  EXPECT_EQ(Obj()->nalList.count, 0);
  EXPECT_EQ(Obj()->nalList.used, 0);
  // Later pictures take the serial path.
  const qz265d_test::DecodeResult p = Decode(s.PFrame(1));
  EXPECT_EQ(p.code, QZ265D_OK);
  EXPECT_EQ(p.out.iPoc, 1);
}

TEST_F(CollectingPath, UnsupportedUnitsAreSkippedWithAWarning) {
  SetUpCollecting();
  StreamSetup s;
  s.sps.pic_width_in_luma_samples = 48;
  // The same unit ends the call with an error on the serial path. Here it is passed over, and the
  // key frame behind it is still output.
  std::vector<uint8_t> bytes = h265w::WriteAud();
  h265w::Append(bytes, s.KeyFrame());
  const qz265d_test::DecodeResult r = Decode(bytes);
  EXPECT_EQ(r.code, QZ265D_OK);
  EXPECT_TRUE(Callbacks::Logged("IQZ265D_Decode : The NAL type 35 is not support !\n", 1));
  EXPECT_EQ(r.out.uiDecodeStatus, 0u);
}

// The larger picture limits give a larger stream buffer, so that the number of units and not their
// total size is what fails.
TEST_F(CollectingPath, TooManyUnitsEmptyTheList) {
  SetUpCollecting(256, 256);
  std::vector<uint8_t> bytes;
  // This writes one unit more than the MAX_SLICE_NUM - 1 named in the message. Type 41 is not
  // supported either, yet the answer is the list error, so the limit applies before the types are
  // acted on.
  for (int i = 0; i < MAX_SLICE_NUM; ++i) {
    h265w::NalOptions o;
    // Short start codes keep each unit at 3 + 2 + 2 = 7 bytes, which helps the whole run fit the
    // buffer; the assertion below confirms that it does.
    o.fourByteStartCode = false;
    h265w::Append(bytes, h265w::Nal(41, {0x11, 0x80}, o));
  }
  ASSERT_LE(bytes.size(), Obj()->streamBufferSize);
  EXPECT_EQ(Decode(bytes).code, QZ265D_ERR_NAL_LIST);
  EXPECT_TRUE(Callbacks::Logged("The NAL Num is 2175,should be less than MAX_SLICE_NUM-1 !", 1));
  EXPECT_EQ(Obj()->nalList.count, 0) << "the failed access unit is dropped with the list";
  StreamSetup s;
  EXPECT_EQ(Decode(s.ParameterSets()).code, QZ265D_OK) << "the next access unit starts from an empty list";
  EXPECT_EQ(Obj()->ppsStore[0].valid, 1);
}

}  // namespace
