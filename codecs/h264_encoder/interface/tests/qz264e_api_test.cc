// The encoder's interface: creation checks with their codes and messages,
// allocation failures released completely, the handle states, the version
// record, the long-term index query, the parameter checks and read-back,
// and the stateless parameter-set query.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/interface/iqz264e.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"
#include "codecs/h264_encoder/testing/qz264e_header_reader.h"

namespace qz264e_test {
namespace {

using InitMutation = std::function<void(QZ264E_InitParam&)>;

// Each row spoils one part of a record that is otherwise accepted, so the code and text it expects
// belong to that change alone. The text is compared whole, blanks and punctuation included.
struct CreateCase {
  const char* name;
  InitMutation mutate;
  uint32_t code;
  const char* message;  // logged at level 0; null for none
};

TEST(Qz264eCreate, RefusesEachInvalidRecordWithItsCodeAndMessage) {
  const CreateCase cases[] = {
      {"no malloc", [](QZ264E_InitParam& p) { p.MallocFxn = nullptr; }, QZ264E_ERR_NO_MALLOC_FXN,
       "CheckInitParam : MallocFxn is null!"},
      {"no free", [](QZ264E_InitParam& p) { p.FreeFxn = nullptr; }, QZ264E_ERR_NO_FREE_FXN,
       "CheckInitParam : FreeFxn is null!"},
      {"no stream", [](QZ264E_InitParam& p) { p.StreamFxn = nullptr; }, QZ264E_ERR_NO_STREAM_FXN,
       "CheckInitParam : StreamFxn is null!"},
      {"width 62", [](QZ264E_InitParam& p) { p.iMaxWidth = 62; }, QZ264E_ERR_MAX_WIDTH,
       "CheckInitParam : Invalid iMaxWidth : 62, it must be divided by 2!"},
      {"width 65", [](QZ264E_InitParam& p) { p.iMaxWidth = 65; }, QZ264E_ERR_MAX_WIDTH,
       "CheckInitParam : Invalid iMaxWidth : 65, it must be divided by 2!"},
      {"height 63", [](QZ264E_InitParam& p) { p.iMaxHeight = 63; }, QZ264E_ERR_MAX_HEIGHT,
       "CheckInitParam : Invalid iMaxHeight : 63, it must be divided by 2!"},
      {"32401 macroblocks",
       [](QZ264E_InitParam& p) {
         // Both sides are even, so the refusal concerns their product: 3856 / 16 = 241 columns by
         // 2160 / 16 = 135 rows is 32535 macroblocks, above the limit of 32400. The expected code
         // is the height one although the width is what grew.
         p.iMaxWidth = 3856;
         p.iMaxHeight = 2160;
       },
       QZ264E_ERR_MAX_HEIGHT, "CheckInitParam : Invalid resolution 3856 x 2160!"},
      {"iRefNum 3", [](QZ264E_InitParam& p) { p.iRefNum = 3; }, QZ264E_ERR_REF_COUNT,
       "CheckInitParam : Invalid iRefNum : 3!"},
      {"five threads", [](QZ264E_InitParam& p) { p.iThreadNum = 5; }, QZ264E_ERR_THREADS,
       "CheckInitParam : Invalid iThreadNum : 5,  valid range [1, 4]!"},
      {"no short-term slot", [](QZ264E_InitParam& p) { p.iShortTermRefFrmCnt = 0; }, QZ264E_ERR_REF_COUNT,
       "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: 0 or pstInitParam->iShortTermRefFrmCnt: 0 or "
       "pstInitParam->iLongTermRefFrmInterval: 0!"},
      {"seventeen slots",
       [](QZ264E_InitParam& p) {
         // 15 + 2 = 17 slots is one more than the 16 reference frames H.264 allows. The interval
         // is filled in because a long-term slot without one is a separate refusal, covered by the
         // next row.
         p.iShortTermRefFrmCnt = 15;
         p.iLongTermRefFrmCnt = 2;
         p.iLongTermRefFrmInterval = 30;
       },
       QZ264E_ERR_REF_COUNT,
       "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: 2 or pstInitParam->iShortTermRefFrmCnt: 15!"},
      {"long-term without interval", [](QZ264E_InitParam& p) { p.iLongTermRefFrmCnt = 1; }, QZ264E_ERR_REF_COUNT,
       "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: 1 or pstInitParam->iLongTermRefFrmInterval: 0!"},
  };
  for (const CreateCase& c : cases) {
    // A fresh harness for each row starts the log and the allocation count from nothing, which the
    // checks below rely on.
    EncoderHarness h;
    QZ264E_InitParam p = h.InitParam(EncoderHarness::Options{});
    c.mutate(p);
    EXPECT_EQ(h.Create(p), c.code) << c.name;
    EXPECT_EQ(h.handle, nullptr) << c.name << ": a refused record left a handle";
    // This must be an ASSERT because logs[0] is read next. It leaves the whole test function, so a
    // failure here also skips the remaining rows.
    ASSERT_EQ(h.logs.size(), 1u) << c.name;
    EXPECT_EQ(h.logs[0].level, QZ264E_LOG_ERROR) << c.name;
    EXPECT_EQ(h.logs[0].text, c.message) << c.name;
    EXPECT_EQ(h.mallocCalls, 0) << c.name << ": allocated before the checks passed";
  }
}

TEST(Qz264eCreate, NullArgumentsAndMissingLogFunctionFailSilently) {
  EncoderHarness h;
  QZ264E_InitParam p = h.InitParam(EncoderHarness::Options{});
  IQZ264E_HANDLE handle = nullptr;
  EXPECT_EQ(IQZ264E_Create(nullptr, &p), QZ264E_ERR_ARG);
  EXPECT_EQ(IQZ264E_Create(&handle, nullptr), QZ264E_ERR_ARG);
  // Up to here the record had a working log function, so the empty log checked at the end shows
  // that the two null-argument refusals print nothing. Without the function the return code is the
  // only way to report.
  p.LogFxn = nullptr;
  EXPECT_EQ(IQZ264E_Create(&handle, &p), QZ264E_ERR_NO_LOG_FXN);
  EXPECT_EQ(handle, nullptr);
  EXPECT_TRUE(h.logs.empty());
}

TEST(Qz264eCreate, TheLargestPictureIsAccepted) {
  EncoderHarness h;
  EncoderHarness::Options o;
  // 3840 / 16 = 240 columns by 135 rows sits on the limit; one more column gives the 3856 x 2160
  // record that the table above refuses.
  o.maxWidth = 3840;
  o.maxHeight = 2160;
  EXPECT_EQ(h.Create(o), QZ264E_OK) << "3840 x 2160 is exactly 32400 macroblocks";
}

TEST(Qz264eCreate, LogsTheCreationSummaryAtInformationLevel) {
  EncoderHarness h;
  EncoderHarness::Options o;
  // 176 and 144 are 11 and 9 times 16, so the aligned sizes in the summary equal the sizes asked
  // for.
  o.maxWidth = 176;
  o.maxHeight = 144;
  o.shortRefs = 2;
  ASSERT_EQ(h.Create(o), QZ264E_OK);
  // The runs of blanks are part of the expected texts, so tidying them here makes the lookup fail.
  for (const char* line : {"CPU             : 0x0", "Alignment       : 16", "MaxWid(aligned) : 176",
                           "MaxHei(aligned) : 144", "RefNum          : 1", "iThreadNum    : 1",
                           "iShortTermRefFrmCnt   : 2", "iLongTermRefFrmCnt    : 0",
                           "iLongTermRefFrmInterval    : 0"}) {
    EXPECT_TRUE(h.Logged(line)) << "missing summary line '" << line << "'";
  }
}

// Every allocation of a successful creation made to fail in turn: the code,
// the message, no allocation after the failed one, and every block released.
TEST(Qz264eCreate, AnyFailedAllocationReleasesEverything) {
  // Creation is walked once with one thread and once with several, so the release path is tried
  // for both set-ups.
  for (int32_t threads : {1, 3}) {
    EncoderHarness::Options o;
    o.threads = threads;
    o.shortRefs = 2;
    o.longRefs = 1;
    // A long-term slot needs a non-zero interval; without it creation would be refused before the
    // first allocation and nothing would be exercised.
    o.longInterval = 10;
    int32_t total = 0;
    {
      // A successful creation first counts the allocations to fail. The inner block ends this
      // encoder's life before the failing runs begin.
      EncoderHarness ok;
      ASSERT_EQ(ok.Create(o), QZ264E_OK);
      total = ok.mallocOk;
    }
    // Guards against an empty walk: with a total of 0 the loop below would not run and the test
    // would pass without checking a thing.
    ASSERT_GT(total, 10);
    for (int32_t k = 0; k < total; ++k) {
      EncoderHarness h;
      // The index counts from 0. With k = 3 the first three calls succeed and the fourth fails, so
      // the expected counts are 4 calls, 3 blocks handed out and 3 released.
      h.failMallocAt = k;
      ASSERT_EQ(h.Create(o), QZ264E_ERR_MEMORY) << "allocation " << k << " of " << threads << " threads";
      EXPECT_EQ(h.handle, nullptr);
      EXPECT_EQ(h.mallocCalls, k + 1) << "an allocation followed the failed one (" << k << ")";
      // mallocOk leaves out the failed call, so equal counts mean one release for each block
      // really handed out.
      EXPECT_EQ(h.freeCalls, h.mallocOk) << "allocation " << k << " left blocks behind";
      const bool objectFailed = h.Logged("IQZ264E_Create : QZ264ENCODER handle malloc failed!");
      const bool buffersFailed = h.Logged("IQZ264E_Create : encoder buffers malloc failed!");
      // On two bools, != is true when exactly one is set, so a run that logs neither message fails
      // just like one that logs both.
      EXPECT_TRUE(objectFailed != buffersFailed) << "allocation " << k << " logged no or both messages";
      if (k == 0) {
        EXPECT_TRUE(objectFailed) << "the first allocation is the handle's";
      }
    }
  }
}

TEST(Qz264eDelete, RefusesNullAndForeignHandles) {
  EXPECT_EQ(IQZ264E_Delete(nullptr), QZ264E_ERR_HANDLE_NULL);
  // This object never went through IQZ264E_Create, so its zeroed state is not one that the
  // interface accepts. It lives on the stack, so Delete has to refuse it before releasing memory.
  QZ264ENCODER fake{};
  EXPECT_EQ(IQZ264E_Delete(&fake), QZ264E_ERR_HANDLE_STATE);
  EncoderHarness h;
  ASSERT_EQ(h.Create(EncoderHarness::Options{}), QZ264E_OK);
  // Taken before Delete, so the later comparison covers all that creation allocated, the handle's
  // own block included.
  const int32_t blocks = h.mallocOk;
  EXPECT_EQ(IQZ264E_Delete(h.handle), QZ264E_OK);
  // The harness still holds the old pointer after Delete; clearing it keeps the harness from using
  // a handle that is gone.
  h.handle = nullptr;
  EXPECT_EQ(h.freeCalls, blocks) << "Delete left blocks behind";
}

TEST(Qz264eVersion, HoldsTheCodecTextBuildTimeAndCompileVersion) {
  EXPECT_EQ(IQZ264E_GetVersion(nullptr), QZ264E_ERR_ARG);
  QZ264_VersionInfo v;
  // The fill makes a field that was left unwritten visible: a text would start with 'U' (0x55) and
  // the number would read 0x55555555 instead of 4.
  std::memset(&v, 0x55, sizeof(v));
  ASSERT_EQ(IQZ264E_GetVersion(&v), QZ264E_OK);
  EXPECT_STREQ(v.CodecVersion, "LOG-Zorvia Video CODEC_BUSINESS 2.2.0_QZ264Enc");
  // "hh:mm:ss  Mmm dd yyyy", the day padded with a blank.
  const std::string t(v.ReleaseTime);
  // In this pattern 9 stands for a digit, A for a capital, a for a small letter, and other
  // characters for themselves. It follows the layout of the compiler's __TIME__, two blanks, then
  // __DATE__.
  const std::string shape = "99:99:99  Aaa 99 9999";
  bool matches = t.size() == shape.size();
  // The sizes are compared first, so shape[i] stays in range, and the loop stops at the first
  // mismatch because matches is part of its condition.
  for (size_t i = 0; matches && i < t.size(); ++i) {
    const char c = t[i];
    switch (shape[i]) {
      // Index 14 is the tens digit of the day: 8 characters of time, 2 blanks, 3 of month and 1
      // blank come before it. __DATE__ pads days below 10 with a blank, as in "Jan  5 2024".
      case '9': matches = (c >= '0' && c <= '9') || (i == 14 && c == ' '); break;
      case 'A': matches = c >= 'A' && c <= 'Z'; break;
      case 'a': matches = c >= 'a' && c <= 'z'; break;
      default: matches = c == shape[i]; break;
    }
  }
  EXPECT_TRUE(matches) << "release time '" << t << "'";
  EXPECT_EQ(v.uiCompileVersion, 4u);
  // Callers provide the storage for this record, so its size is part of the binary interface;
  // adding or widening a field changes it for them.
  EXPECT_EQ(sizeof(QZ264_VersionInfo), 80u);
}

TEST(Qz264eStates, EncodeAndLongIndexNeedAppliedParameters) {
  EncoderHarness h;
  ASSERT_EQ(h.Create(EncoderHarness::Options{}), QZ264E_OK);
  const Picture pic = MakePicture(Content::kGradient, 320, 240, 0);
  QZ264E_OutArgs out{};
  // Left uninitialised on purpose of the later loop: the 32 values of -1 found there must have
  // been written by the call.
  int32_t idx[32];
  EXPECT_EQ(h.Encode(pic, &out), QZ264E_ERR_NOT_CONFIGURED) << "encoded before any Control";
  EXPECT_EQ(IQZ264E_GetLongIndex(h.handle, idx), QZ264E_ERR_NOT_CONFIGURED);
  // All arguments are null here, and the handle's code is the one expected, so the handle is
  // checked before the others.
  EXPECT_EQ(IQZ264E_Encode(nullptr, nullptr, nullptr), QZ264E_ERR_HANDLE_NULL);
  EXPECT_EQ(IQZ264E_GetLongIndex(nullptr, idx), QZ264E_ERR_HANDLE_NULL);
  ASSERT_EQ(h.Control(DefaultParams(320, 240)), QZ264E_OK);
  // Control only keeps the record as pending. The state moves on when Encode applies that record,
  // which is why the two state checks stand on either side of the Encode call.
  EXPECT_EQ(h.handle->uiState, qz264e::STATE_CREATED) << "Control changed the state itself";
  EXPECT_EQ(h.Encode(pic, &out), QZ264E_OK);
  EXPECT_EQ(h.handle->uiState, qz264e::STATE_ENCODED);
  // The handle is now in a valid state, so the null array is the only thing left to refuse.
  EXPECT_EQ(IQZ264E_GetLongIndex(h.handle, nullptr), QZ264E_ERR_ARG);
  ASSERT_EQ(IQZ264E_GetLongIndex(h.handle, idx), QZ264E_OK);
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(idx[i], -1) << "entry " << i << " without long-term references";
}

TEST(Qz264eStates, LongIndexListsTheLongTermPicturesHeld) {
  EncoderHarness h;
  EncoderHarness::Options o;
  // Two slots are made but only one picture is encoded, so the query has to tell a filled slot
  // from an empty one.
  o.longRefs = 2;
  o.longInterval = 30;
  ASSERT_EQ(h.Create(o), QZ264E_OK);
  ASSERT_EQ(h.Control(DefaultParams(320, 240)), QZ264E_OK);
  QZ264E_OutArgs out{};
  ASSERT_EQ(h.Encode(MakePicture(Content::kGradient, 320, 240, 0), &out), QZ264E_OK);
  // The first picture of a stream is an IDR picture, so no request for a long-term mark is needed
  // to fill the first slot.
  EXPECT_EQ(out.bIsMarkedLTR, 1) << "an IDR picture is long-term picture 0";
  int32_t idx[32];
  ASSERT_EQ(IQZ264E_GetLongIndex(h.handle, idx), QZ264E_OK);
  EXPECT_EQ(idx[0], 0);
  // The second slot exists but holds no picture yet, and -1 marks an entry without one.
  EXPECT_EQ(idx[1], -1);
}

TEST(Qz264eControl, RefusesBadHandlesRecordsAndCommands) {
  // The record is valid throughout, so each refusal below comes from the handle, the null record
  // pointer or the command.
  QZ264E_CtrlParam p = DefaultParams(320, 240);
  EXPECT_EQ(IQZ264E_Control(nullptr, QZ264E_CTRL_SET, &p), QZ264E_ERR_HANDLE_NULL);
  QZ264ENCODER fake{};
  EXPECT_EQ(IQZ264E_Control(&fake, QZ264E_CTRL_SET, &p), QZ264E_ERR_HANDLE_STATE);
  EncoderHarness h;
  ASSERT_EQ(h.Create(EncoderHarness::Options{}), QZ264E_OK);
  EXPECT_EQ(IQZ264E_Control(h.handle, QZ264E_CTRL_SET, nullptr), QZ264E_ERR_ARG);
  EXPECT_TRUE(h.Logged("IQZ264E_Control : pstCtrlParam is NULL!"));
  // Handle and record are both good at this point, which leaves the command number as the cause.
  EXPECT_EQ(IQZ264E_Control(h.handle, 5, &p), QZ264E_ERR_ARG);
  EXPECT_TRUE(h.Logged("IQZ264E_Control : control command error!"));
}

using CtrlMutation = std::function<void(QZ264E_CtrlParam&)>;

// Works like CreateCase, but the change is made to the default control record of a 320 x 240
// encoder. The message has to be among the error lines and need not be the only line.
struct CtrlCase {
  const char* name;
  CtrlMutation mutate;
  uint32_t code;
  const char* message;
};

TEST(Qz264eControl, RefusesEachInvalidParameterWithItsCodeAndMessage) {
  // Sets up three temporal layers with values that are in range. The default encoder has one
  // short-term slot, so this set-up is itself refused, and one row uses it unchanged for that.
  auto layered = [](QZ264E_CtrlParam& p) {
    p.svc_extension_flag = 1;
    p.temporallayer_num = 3;
    p.iSmallPFrame_num = 1;
  };
  const CtrlCase cases[] = {
      {"quality 3", [](QZ264E_CtrlParam& p) { p.iQuality = 3; }, QZ264E_ERR_QUALITY,
       "Invalid quality level : 3, it must be in [0,2]!"},
      {"quality -1", [](QZ264E_CtrlParam& p) { p.iQuality = -1; }, QZ264E_ERR_QUALITY,
       "Invalid quality level : -1, it must be in [0,2]!"},
      {"odd width", [](QZ264E_CtrlParam& p) { p.iImgWidth = 101; }, QZ264E_ERR_WIDTH,
       "Invalid iImgWidth : 101, it must be divided by 2!"},
      {"height 62", [](QZ264E_CtrlParam& p) { p.iImgHeight = 62; }, QZ264E_ERR_HEIGHT,
       "Invalid iImgHeight : 62, it must be divided by 2!"},
      {"too many macroblocks",
       [](QZ264E_CtrlParam& p) {
         // 21 x 16 = 336 macroblocks against the 20 x 15 = 300 of the encoder's maximum. The
         // stride goes up with the width so that the picture size stays the only fault.
         p.iImgWidth = 336;
         p.iImgStride = 336;
         p.iImgHeight = 256;
       },
       QZ264E_ERR_HEIGHT, "CheckCtrlParam : Invalid resolution 336 x 256!"},
      // 480 x 160 has 300 macroblocks like 320 x 240, but its rows are wider
      // than the slots made for a 320-pixel maximum.
      {"wider with fewer rows",
       [](QZ264E_CtrlParam& p) {
         p.iImgWidth = 480;
         p.iImgStride = 480;
         p.iImgHeight = 160;
       },
       QZ264E_ERR_HEIGHT, "CheckCtrlParam : Invalid resolution 480 x 160!"},
      {"taller with fewer columns",
       [](QZ264E_CtrlParam& p) {
         // 12 x 16 = 192 macroblocks is well under 300, but 16 rows do not fit slots made for 15.
         // The rows and columns are therefore limited one by one, not just their product.
         p.iImgWidth = 192;
         p.iImgStride = 192;
         p.iImgHeight = 256;
       },
       QZ264E_ERR_HEIGHT, "CheckCtrlParam : Invalid resolution 192 x 256!"},
      {"odd stride", [](QZ264E_CtrlParam& p) { p.iImgStride = 321; }, QZ264E_ERR_STRIDE,
       "Invalid iImgStride : 321, it must be less than 320, and can be divided by 2!"},
      {"stride 3842", [](QZ264E_CtrlParam& p) { p.iImgStride = 3842; }, QZ264E_ERR_STRIDE,
       "Invalid iImgStride : 3842, it must be less than 320, and can be divided by 2!"},
      {"profile 88", [](QZ264E_CtrlParam& p) { p.eProfile = 88; }, QZ264E_ERR_PROFILE, "Invalid eProfile : 88!"},
      {"CABAC in profile 66",
       [](QZ264E_CtrlParam& p) {
         // The default record has both CABAC and the 8x8 transform on. The transform is switched
         // off here because it needs the high profile and would be a second fault beside CABAC.
         p.eProfile = 66;
         p.bDct8x8 = 0;
       },
       QZ264E_ERR_CABAC, "Invalid cabac!"},
      {"8x8 in profile 77", [](QZ264E_CtrlParam& p) { p.eProfile = 77; }, QZ264E_ERR_DCT8x8,
       "Invalid DCT8x8, only high profile supports dct8x8!"},
      {"fast encode", [](QZ264E_CtrlParam& p) { p.isFastEncode = 1; }, QZ264E_ERR_FAST_ENCODE,
       "Invalid isFastEncode!"},
      {"hierarchical 2", [](QZ264E_CtrlParam& p) { p.iHierarchical_flag = 2; }, QZ264E_ERR_HIERARCHICAL,
       "Invalid Hierarchical: 2, it should be 1 or 0!"},
      {"svc 2", [](QZ264E_CtrlParam& p) { p.svc_extension_flag = 2; }, QZ264E_ERR_SVC,
       "Invalid svc flag: 2, it should be 1 or 0!"},
      {"three small P pictures",
       [&](QZ264E_CtrlParam& p) {
         // The base set-up still lacks a short-term slot, yet the layer code is expected, so the
         // range check has to come before the slot check. Swapping the two would change the code
         // that callers get.
         layered(p);
         p.iSmallPFrame_num = 3;
       },
       QZ264E_ERR_LAYERS, "Invalid iSmallPFrame : 3, it should be in range[1, 2]!"},
      {"four layers",
       [&](QZ264E_CtrlParam& p) {
         // Overrides the in-range count of 3 set by the base set-up; the order of checks matters
         // here as in the row above.
         layered(p);
         p.temporallayer_num = 4;
       },
       QZ264E_ERR_LAYERS, "Invalid Layernum : 4, it should be in range[1, 3]!"},
      {"three layers with one short-term slot", layered, QZ264E_ERR_REF_COUNT,
       "Invalid iShortTermRefFrmCnt : 1, it should be 2 when temporallayer_num is 3!"},
      {"bit rate 9", [](QZ264E_CtrlParam& p) { p.iBitRate = 9; }, QZ264E_ERR_BIT_RATE,
       "Invalid iBitRate(the compression scale is invalid) : 9, it must be in the range[10,30000]kbps!"},
      {"peak below rate", [](QZ264E_CtrlParam& p) { p.iMaxBitRate = 999; }, QZ264E_ERR_MAX_BIT_RATE,
       "Invalid iMaxBitRate : 999, it must be larger than 1000!"},
      {"frame rate 61", [](QZ264E_CtrlParam& p) { p.fFrameRate = 61.0f; }, QZ264E_ERR_FRAME_RATE,
       "Invalid fFrameRate : 61.000000 !"},
      {"key interval -1", [](QZ264E_CtrlParam& p) { p.iKeyInterval = -1; }, QZ264E_ERR_KEY_INTERVAL,
       "Invalid iKeyInterval : -1, it must be larger or equal to 0 !"},
      {"slice bytes 99", [](QZ264E_CtrlParam& p) { p.iSliceBytes = 99; }, QZ264E_ERR_SLICE_BYTES,
       "Invalid iSliceBytes : 99!"},
      {"peak ratio 0.5", [](QZ264E_CtrlParam& p) { p.fPeakRatio = 0.5f; }, QZ264E_ERR_PEAK_RATIO,
       "Invalid fPeakRatio : 0.500000, it must be larger than or equal to 1!"},
      {"rate control 3", [](QZ264E_CtrlParam& p) { p.eRcType = 3; }, QZ264E_ERR_RC_TYPE, "Invalid RC type : 3!"},
      {"intra refresh -1", [](QZ264E_CtrlParam& p) { p.iMIR = -1; }, QZ264E_ERR_MIR,
       "Invalid iMIR(intra refresh parameters) : -1, it must not be smaller than 0!"},
      {"min QP 52", [](QZ264E_CtrlParam& p) { p.iMinQP = 52; }, QZ264E_ERR_QP_LIMITS,
       "Invalid iMinQP : 52, it should be in [0,51]!"},
      {"max QP -1", [](QZ264E_CtrlParam& p) { p.iMaxQP = -1; }, QZ264E_ERR_QP_LIMITS,
       "Invalid iMaxQP : -1, it should be in [0,51]!"},
      {"max QP below min", [](QZ264E_CtrlParam& p) { p.iMinQP = 20; }, QZ264E_ERR_QP_LIMITS,
       "iMaxQP 0 must be larger than or equal to iMinQP 20!"},
      {"desktop share 2", [](QZ264E_CtrlParam& p) { p.iDesktopShare = 2; }, QZ264E_ERR_DESKTOP_SHARE,
       "Invalid iDesktopShare : 2, it should be 0 or 1!"},
      {"desktop share outside VBR",
       [](QZ264E_CtrlParam& p) {
         // The switch itself is in range with 1, so the refusal comes from its combination with a
         // rate control type other than VBR.
         p.iDesktopShare = 1;
         p.eRcType = 2;
       },
       QZ264E_ERR_DESKTOP_SHARE, "The desktop conferencing  is only supported in the VBR mode!"},
      {"skip mode 2", [](QZ264E_CtrlParam& p) { p.iSkipMode = 2; }, QZ264E_ERR_SKIP_MODE,
       "Invalid bSkip : 2, it should be 0 or 1!"},
      {"adaptive QP max 2", [](QZ264E_CtrlParam& p) { p.isAdaptQPmax = 2; }, QZ264E_ERR_SWITCH,
       "Invalid isAdaptQPmax : 2, it should be 0 or 1!"},
      {"fast motion threshold 51", [](QZ264E_CtrlParam& p) { p.iFmeThresh = 51; }, QZ264E_ERR_FME_THRESH,
       "Invalid iFMEThresh : 51, it should be in [0,50]!"},
      {"region enhancement 2", [](QZ264E_CtrlParam& p) { p.isEnhanceRegion = 2; }, QZ264E_ERR_SWITCH,
       "Invalid isEnhanceRegion : 2, it should be 0 or 1!"},
  };
  for (const CtrlCase& c : cases) {
    EncoderHarness h;
    // Each row gets its own encoder, so bPending starts at 0 and a record kept by an earlier row
    // cannot show up in a later one.
    ASSERT_EQ(h.Create(EncoderHarness::Options{}), QZ264E_OK);
    // Creation logs its summary, so the lines are dropped to leave only what Control prints.
    h.logs.clear();
    QZ264E_CtrlParam p = DefaultParams(320, 240);
    c.mutate(p);
    EXPECT_EQ(h.Control(p), c.code) << c.name;
    EXPECT_EQ(h.handle->bPending, 0) << c.name << ": a refused record was kept";
    bool found = false;
    // The level is compared too, so the same text logged as a warning does not count.
    for (const LogLine& l : h.logs) found = found || (l.level == QZ264E_LOG_ERROR && l.text == c.message);
    // The last line logged is added to help find a changed wording. The empty case is handled
    // apart because back() on an empty vector is undefined.
    EXPECT_TRUE(found) << c.name << ": expected '" << c.message << "'"
                       << (h.logs.empty() ? std::string() : ", last log '" + h.logs.back().text + "'");
  }
}

TEST(Qz264eControl, ThreadLimitsRefuseSliceSizesAndRefNumWithLayers) {
  EncoderHarness h;
  EncoderHarness::Options o;
  // Both limits are set on one encoder: two threads for the slice size check and two reference
  // pictures for the layer check.
  o.threads = 2;
  o.refNum = 2;
  ASSERT_EQ(h.Create(o), QZ264E_OK);
  QZ264E_CtrlParam p = DefaultParams(320, 240);
  // 100 is not too small by itself, since the table above refuses 99; it is refused here because
  // the encoder has two threads.
  p.iSliceBytes = 100;
  EXPECT_EQ(h.Control(p), QZ264E_ERR_THREADS);
  EXPECT_TRUE(h.Logged("Invalid iThreadNum : 2  or iSliceBytes must be 0 in MuliThread !"));
  // The record is rebuilt, otherwise the slice size would still be refused and hide the reference
  // count.
  p = DefaultParams(320, 240);
  // The message names both flags, but the test sets just this one to bring about the refusal.
  p.iHierarchical_flag = 1;
  p.temporallayer_num = 2;
  p.iSmallPFrame_num = 1;
  EXPECT_EQ(h.Control(p), QZ264E_ERR_REF_COUNT);
  EXPECT_TRUE(h.Logged(
      "Invalid iRefNum : 2, it should be 1 when iHierarchical_flag and svc_extension_flag are started!"));
}

TEST(Qz264eControl, ImplausibleBitRateOnlyWarns) {
  EncoderHarness h;
  EncoderHarness::Options o;
  o.maxWidth = 640;
  o.maxHeight = 480;
  ASSERT_EQ(h.Create(o), QZ264E_OK);
  QZ264E_CtrlParam p = DefaultParams(640, 480);
  // 100 lies inside the hard range of 10 to 30000, so the record is accepted, but below the
  // plausible range for this size. Raw 4:2:0 video at 640 x 480 x 12 bits x 30 is 110592 kbit/s;
  // the expected bounds are near a thousandth and a tenth of it.
  p.iBitRate = 100;
  EXPECT_EQ(h.Control(p), QZ264E_OK);
  bool warned = false;
  for (const LogLine& l : h.logs) {
    warned = warned || (l.level == QZ264E_LOG_WARN &&
                        l.text == "improper iBitRate(the compression scale is invalid) : 100, it's better in the "
                                  "range[111,11059]kbps!");
  }
  EXPECT_TRUE(warned) << "640 x 480 at 30 pictures per second is plausible from 111 to 11059 kbit/s";
}

TEST(Qz264eControl, ReadBackGivesRatesInBitsPerSecondWithTheTenfoldCap) {
  EncoderHarness h;
  ASSERT_EQ(h.Create(EncoderHarness::Options{}), QZ264E_OK);
  const Picture pic = MakePicture(Content::kGradient, 320, 240, 0);
  QZ264E_OutArgs out{};
  struct Row {
    // The first pair is in kbit/s as Control takes it, the second in bit/s as the read-back
    // returns it.
    int32_t rate, peak, wantRate, wantPeak;
  };
  // In the first row the peak of 2000 is below ten times 800 and is only scaled to 2000000. In the
  // second, 20000 exceeds 10 x 800 = 8000, so it is cut to 8000 and read back as 8000000.
  for (const Row& r : {Row{800, 2000, 800000, 2000000}, Row{800, 20000, 800000, 8000000}}) {
    QZ264E_CtrlParam p = DefaultParams(320, 240);
    p.iBitRate = r.rate;
    p.iMaxBitRate = r.peak;
    ASSERT_EQ(h.Control(p), QZ264E_OK);
    // Control leaves the record pending; encoding a picture applies it, and only then are the
    // values read back. The second row does this on an encoder that has already encoded.
    ASSERT_EQ(h.Encode(pic, &out), QZ264E_OK);
    QZ264E_CtrlParam back{};
    // 7 and 33 are markers placed in fields that the read-back must leave alone; they would be
    // lost if it copied the whole record.
    back.iSmallPFrame_num = 7;
    back.iMaxQP = 33;
    ASSERT_EQ(IQZ264E_Control(h.handle, QZ264E_CTRL_GET, &back), QZ264E_OK);
    EXPECT_EQ(back.iBitRate, r.wantRate);
    EXPECT_EQ(back.iMaxBitRate, r.wantPeak);
    EXPECT_EQ(back.iImgWidth, 320);
    EXPECT_EQ(back.iFmo, 0);
    EXPECT_FLOAT_EQ(back.fSkipThresh, 3.0f);
    EXPECT_EQ(back.iSmallPFrame_num, 7) << "fields after temporallayer_num are the caller's";
    EXPECT_EQ(back.iMaxQP, 33);
  }
}

TEST(Qz264eControl, ARefusedRecordLeavesTheEarlierPendingOne) {
  EncoderHarness h;
  ASSERT_EQ(h.Create(EncoderHarness::Options{}), QZ264E_OK);
  QZ264E_CtrlParam good = DefaultParams(320, 240);
  good.iBitRate = 1234;
  ASSERT_EQ(h.Control(good), QZ264E_OK);
  QZ264E_CtrlParam bad = DefaultParams(320, 240);
  // 5 is under the minimum of 10, so this record is refused while the good one still waits to be
  // applied.
  bad.iBitRate = 5;
  ASSERT_EQ(h.Control(bad), QZ264E_ERR_BIT_RATE);
  QZ264E_OutArgs out{};
  ASSERT_EQ(h.Encode(MakePicture(Content::kGradient, 320, 240, 0), &out), QZ264E_OK);
  QZ264E_CtrlParam back{};
  ASSERT_EQ(IQZ264E_Control(h.handle, QZ264E_CTRL_GET, &back), QZ264E_OK);
  // 1234 kbit/s comes back as 1234000 bit/s, so the picture was encoded with the first record. Had
  // the refusal cleared or replaced it, Encode or this value would differ.
  EXPECT_EQ(back.iBitRate, 1234000);
}

// ------------------------------------------------------------ parameter sets

struct QueryCapture {
  // Collects the user value of each callback, in call order, whichever of the three functions
  // received it.
  std::vector<uint64_t> users;
  std::vector<std::string> lines;
  int32_t mallocs = 0;
  int32_t frees = 0;
};
// The callbacks find their record through this global because the user value they get is chosen by
// the query, so the test cannot pass a pointer in it. It must be set before a query runs, since
// the callbacks use it unchecked.
QueryCapture* g_query = nullptr;

void* QueryMalloc(uint64_t user, uint32_t size) {
  g_query->users.push_back(user);
  ++g_query->mallocs;
  return std::malloc(size);
}
void QueryFree(uint64_t user, void* p) {
  g_query->users.push_back(user);
  // A release of a null pointer is counted as well, so the counts balance only if the query
  // releases exactly what it allocated.
  ++g_query->frees;
  std::free(p);
}
void QueryLog(uint64_t user, int32_t /*level*/, const char* format, ...) {
  g_query->users.push_back(user);
  char text[512];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a line longer than 511 characters and still terminates it, so an overlong
  // message is stored short rather than written past the buffer.
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  g_query->lines.emplace_back(text);
}

// GoogleTest builds a new fixture object for each test, so the counts and lines start empty each
// time.
class Qz264eSpsPps : public ::testing::Test {
 protected:
  void SetUp() override { g_query = &capture_; }
  // The record is destroyed with the fixture, so the global must not go on pointing at it.
  void TearDown() override { g_query = nullptr; }
  // Gives a query that passes the checks for ordinary sizes; the tests then spoil one field.
  // Profile 100 allows CABAC, which matters to the test that lowers the profile.
  static QZ264E_SpsPpsParam Param(int32_t w, int32_t h) {
    QZ264E_SpsPpsParam p{};
    p.iProfile = 100;
    p.iLevel = 31;
    p.iWidth = w;
    p.iHeight = h;
    p.iRefNum = 1;
    p.bCabac = 1;
    p.MallocFxn = QueryMalloc;
    p.FreeFxn = QueryFree;
    p.LogFxn = QueryLog;
    return p;
  }
  bool Logged(const std::string& text) const {
    for (const std::string& l : capture_.lines) {
      // The captured lines keep the newline that the messages end with, so it is added to the
      // expected text and the whole line is compared.
      if (l == text + "\n") return true;
    }
    return false;
  }
  QueryCapture capture_;
};

TEST_F(Qz264eSpsPps, Writes720pSetsAndReleasesEverything) {
  QZ264E_SpsPpsParam p = Param(1280, 720);
  uint8_t buf[QZ264E_SPS_PPS_BUFFER_SIZE];
  int32_t len = 0;
  ASSERT_EQ(IQZ264E_GetSpsPps(&p, buf, &len), QZ264E_OK);
  EXPECT_EQ(capture_.mallocs, capture_.frees) << "the query left blocks allocated";
  // The value is fixed and does not come from the caller, so it is checked for the allocation,
  // release and log callbacks alike.
  for (uint64_t u : capture_.users) ASSERT_EQ(u, 0xAF001AB0u) << "a callback got another user value";
  const std::vector<std::vector<uint8_t>> units = SplitAnnexB(std::vector<uint8_t>(buf, buf + len));
  // One unit is the sequence parameter set and the other the picture parameter set; units[0] is
  // read below only if both were found.
  ASSERT_EQ(units.size(), 2u);
  EXPECT_GT(len, 20);
  EXPECT_LT(len, 60) << "a few dozen bytes";
  const std::vector<uint8_t> sps = PayloadRbsp(units[0]);
  const Sps s = ReadSps(sps);
  // Type 7 is a sequence parameter set in H.264, so this also fixes the order of the two units.
  EXPECT_EQ(ReadNalHeader(sps).type, 7);
  EXPECT_EQ(ReadNalHeader(sps).refIdc, 3);
  EXPECT_EQ(s.profileIdc, 100);
  // The query asked for level 31 through Param, so 51 shows that the requested level is not
  // copied.
  EXPECT_EQ(s.levelIdc, 51) << "the sets carry level 51 whatever was asked";
  EXPECT_EQ(s.numRefFrames, 1);
  // 1280 / 16 = 80 macroblock columns and 720 / 16 = 45 rows; both divide evenly, so no cropping
  // is needed for this size.
  EXPECT_EQ(s.widthMbs, 80);
  EXPECT_EQ(s.heightMapUnits, 45);
  // 7 bits give 128 values, enough to count to 79, while 6 bits give only 64.
  EXPECT_EQ(s.log2MaxFrameNum, 7) << "without key interval frame_num covers 79 columns";
  EXPECT_FALSE(s.gaps);
  EXPECT_TRUE(s.trailingOk);
}

TEST_F(Qz264eSpsPps, LevelIsOnlyCheckedAndEveryKnownLevelGivesTheSameSets) {
  uint8_t a[QZ264E_SPS_PPS_BUFFER_SIZE];
  uint8_t b[QZ264E_SPS_PPS_BUFFER_SIZE];
  int32_t la = 0;
  int32_t lb = 0;
  QZ264E_SpsPpsParam p = Param(640, 360);
  p.iLevel = 9;
  ASSERT_EQ(IQZ264E_GetSpsPps(&p, a, &la), QZ264E_OK);
  p.iLevel = 51;
  ASSERT_EQ(IQZ264E_GetSpsPps(&p, b, &lb), QZ264E_OK);
  // The lengths must agree before the bytes are compared, because la alone bounds the comparison
  // of both buffers.
  ASSERT_EQ(la, lb);
  EXPECT_EQ(std::memcmp(a, b, static_cast<size_t>(la)), 0);
  // 14 lies between known levels and is not one itself, so the check goes by a list and not by a
  // range. The first buffer can be reused as its comparison is done.
  p.iLevel = 14;
  EXPECT_EQ(IQZ264E_GetSpsPps(&p, a, &la), QZ264E_ERR_ARG);
  EXPECT_TRUE(Logged("IQZ264E_GetSpsPps : level_id is 14 ,exceeds the scale!"));
  EXPECT_EQ(capture_.mallocs, capture_.frees);
}

TEST_F(Qz264eSpsPps, RefusesBadQueries) {
  uint8_t buf[QZ264E_SPS_PPS_BUFFER_SIZE];
  int32_t len = 0;
  QZ264E_SpsPpsParam p = Param(320, 240);
  EXPECT_EQ(IQZ264E_GetSpsPps(nullptr, buf, &len), QZ264E_ERR_ARG);
  EXPECT_EQ(IQZ264E_GetSpsPps(&p, nullptr, &len), QZ264E_ERR_ARG);
  EXPECT_EQ(IQZ264E_GetSpsPps(&p, buf, nullptr), QZ264E_ERR_ARG);
  // The record carries working callbacks, so an empty list shows that the null checks come before
  // allocation and logging.
  EXPECT_TRUE(capture_.users.empty()) << "a null argument reached a callback";
  // Param leaves CABAC on, which profile 66 does not have, so the query answers with the same code
  // as Control.
  p.iProfile = 66;
  EXPECT_EQ(IQZ264E_GetSpsPps(&p, buf, &len), QZ264E_ERR_CABAC) << "the parameter checks run";
  p = Param(320, 240);
  p.iRefNum = 17;
  EXPECT_EQ(IQZ264E_GetSpsPps(&p, buf, &len), QZ264E_ERR_REF_COUNT);
  EXPECT_TRUE(Logged("CheckInitParam : Invalid iRefNum : 17!"));
  // The width is refused with the code that creation uses, so the creation checks run for a query
  // too.
  p = Param(62, 240);
  EXPECT_EQ(IQZ264E_GetSpsPps(&p, buf, &len), QZ264E_ERR_MAX_WIDTH);
  p = Param(320, 240);
  p.LogFxn = nullptr;
  EXPECT_EQ(IQZ264E_GetSpsPps(&p, buf, &len), QZ264E_ERR_NO_LOG_FXN);
  // Covers all the refusals above together: a query that fails after allocating still has to
  // release what it took.
  EXPECT_EQ(capture_.mallocs, capture_.frees);
}

}  // namespace
}  // namespace qz264e_test
