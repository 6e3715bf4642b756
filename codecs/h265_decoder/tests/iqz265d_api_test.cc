// The decoder interface and object: every parameter check of Create with
// its result code and message, the sizes derived from the limits, the
// memory manager (everything back after any failed allocation), the
// argument checks of Decode, GetVersion and Delete.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/qz265d_mem_mgr.h"
#include "codecs/h265_decoder/tests/qz265d_test_harness.h"

namespace {

using qz265d_test::Callbacks;
using qz265d_test::DecoderTest;
using qz265d_test::DefaultParam;
using qz265d_test::StreamSetup;

// One row of the table of bad parameters: change spoils a record that was valid until then, and
// expected and message are the answer Create must give for it.
struct CreateCase {
  const char* name;
  std::function<void(IQZ265D_InitParam&)> change;
  uint32_t expected;
  const char* message;  // logged at level 0, or null
};

class CreateChecks : public DecoderTest {};

TEST_F(CreateChecks, EachFieldIsCheckedWithItsCodeAndMessage) {
  // Numeric limits are probed one step outside their range, such as 7 and 16385 for a width of 8 ~
  // 16384. A bit depth of 9 answers with the same code as a bad reference count, so there the
  // message is what tells the two apart. Rows that give just a field name, such as iMaxHeight, pin
  // the field and leave the rest of the text open.
  const std::vector<CreateCase> cases = {
      {"MallocFxn null", [](IQZ265D_InitParam& p) { p.MallocFxn = nullptr; }, QZ265D_ERR_MALLOC_FXN,
       "pstInitParam->MallocFxn is NULL"},
      {"FreeFxn null", [](IQZ265D_InitParam& p) { p.FreeFxn = nullptr; }, QZ265D_ERR_FREE_FXN,
       "pstInitParam->FreeFxn is NULL"},
      {"width 7", [](IQZ265D_InitParam& p) { p.iMaxWidth = 7; }, QZ265D_ERR_MAX_WIDTH,
       "iMaxWidth should be in the range of 8 ~ 16384"},
      {"width 16385", [](IQZ265D_InitParam& p) { p.iMaxWidth = 16385; }, QZ265D_ERR_MAX_WIDTH,
       "iMaxWidth should be in the range of 8 ~ 16384"},
      {"height 16385", [](IQZ265D_InitParam& p) { p.iMaxHeight = 16385; }, QZ265D_ERR_MAX_HEIGHT,
       "iMaxHeight should be in the range of 8 ~ 16384"},
      {"height -1", [](IQZ265D_InitParam& p) { p.iMaxHeight = -1; }, QZ265D_ERR_MAX_HEIGHT, "iMaxHeight"},
      {"refs -1", [](IQZ265D_InitParam& p) { p.iMaxRefNum = -1; }, QZ265D_ERR_MAX_REF_NUM,
       "iMaxRefNum should be in the range of 0 ~ 15"},
      {"refs 16", [](IQZ265D_InitParam& p) { p.iMaxRefNum = 16; }, QZ265D_ERR_MAX_REF_NUM, "iMaxRefNum"},
      {"VPS 0", [](IQZ265D_InitParam& p) { p.iMaxVPSNum = 0; }, QZ265D_ERR_MAX_VPS_NUM,
       "iMaxVPSNum should be in the range of 1 ~ 16"},
      {"VPS 17", [](IQZ265D_InitParam& p) { p.iMaxVPSNum = 17; }, QZ265D_ERR_MAX_VPS_NUM, "iMaxVPSNum"},
      {"SPS 17", [](IQZ265D_InitParam& p) { p.iMaxSPSNum = 17; }, QZ265D_ERR_MAX_SPS_NUM,
       "iMaxSPSNum should be in the range of 1 ~ 16"},
      {"PPS 65", [](IQZ265D_InitParam& p) { p.iMaxPPSNum = 65; }, QZ265D_ERR_MAX_PPS_NUM,
       "iMaxPPSNum should be in the range of 1 ~ 64"},
      {"bit depth 9", [](IQZ265D_InitParam& p) { p.iBitDepth = 9; }, QZ265D_ERR_MAX_REF_NUM,
       "iBitDepth should be 8 or 10"},
      {"thread type 2", [](IQZ265D_InitParam& p) { p.eThreadType = 2; }, QZ265D_ERR_THREAD_TYPE,
       "eThreadType should be 0 or 1"},
  };
  // Each row starts from a fresh valid record with a single field spoiled, so the order in which
  // Create checks its fields cannot change the result.
  for (const CreateCase& c : cases) {
    Callbacks::Reset();
    IQZ265D_InitParam p = DefaultParam();
    c.change(p);
    IQZ265D_Handle h = nullptr;
    EXPECT_EQ(IQZ265D_Create(&h, &p), c.expected) << c.name;
    EXPECT_EQ(h, nullptr) << c.name << ": a handle was stored";
    EXPECT_TRUE(Callbacks::Logged(c.message, 0)) << c.name << " logged:\n" << Callbacks::All();
    // The greeting comes before the field checks and is written anyway.
    EXPECT_TRUE(Callbacks::Logged("265Decoder_Create Successful !\n", 2)) << c.name;
    // A rejected record must cost no allocation, so these error paths have nothing to give back.
    EXPECT_EQ(Callbacks::Mallocs(), 0) << c.name << ": memory taken before the checks passed";
  }
}

// These three checks come even before the greeting, so the log must stay empty. A null handle
// pointer is silent too, although the record passed with it has a working LogFxn.
TEST_F(CreateChecks, MissingPointersAnswerWithoutALogLine) {
  IQZ265D_InitParam p = DefaultParam();
  IQZ265D_Handle h = nullptr;
  EXPECT_EQ(IQZ265D_Create(nullptr, &p), QZ265D_ERR_NULL_POINTER);
  EXPECT_EQ(IQZ265D_Create(&h, nullptr), QZ265D_ERR_NULL_POINTER);
  p.LogFxn = nullptr;
  EXPECT_EQ(IQZ265D_Create(&h, &p), QZ265D_ERR_LOG_FXN);
  EXPECT_TRUE(Callbacks::Lines().empty()) << Callbacks::All();
}

// The counterpart of the rejected values: limits exactly on a bound must pass. 16384 is already a
// multiple of 64 and stays as it is, while a height of 8 is rounded up to 64.
TEST_F(CreateChecks, LimitsAtTheirEdgesAreAccepted) {
  IQZ265D_InitParam p = DefaultParam();
  p.iMaxWidth = 16384;  // the largest width, on a short picture to keep the buffers small
  p.iMaxHeight = 8;
  p.iMaxRefNum = 0;
  p.iMaxPPSNum = 1;
  ASSERT_EQ(Create(p), QZ265D_OK);
  EXPECT_EQ(Obj()->iRealWidth, 16384);
  EXPECT_EQ(Obj()->iRealHeight, 64);
}

// A bad output order is the one field here that is corrected instead of refused. Create succeeds,
// logs at level 1 and writes the replacement into the record it was given. That record is the
// fixture's param_, so the local p is not the one to look at.
TEST_F(CreateChecks, AnInvalidOutputOrderIsReplacedInTheCallersRecord) {
  IQZ265D_InitParam p = DefaultParam();
  p.eOutputOrder = 7;
  ASSERT_EQ(Create(p), QZ265D_OK);
  EXPECT_EQ(param_.eOutputOrder, static_cast<uint32_t>(IH265D_DISPLAY_ORDER));
  EXPECT_TRUE(Callbacks::Logged("eOutputOrder is invalid, default to be IH265D_DISPLAY_ORDER", 1));
}

TEST_F(CreateChecks, ThreadTypeOneStartsTheWorkerPool) {
  IQZ265D_InitParam p = DefaultParam();
  p.eThreadType = IH265D_MULTI_THREAD;
  ASSERT_EQ(Create(p), QZ265D_OK);
  EXPECT_EQ(Obj()->pool.started, 1) << "the workers did not start";
  EXPECT_EQ(Obj()->pool.rowWorkers, 2);
  EXPECT_NE(Obj()->nalList.buffer, nullptr) << "no second stream buffer to collect access units in";
}

// Real sizes are rounded up to 64, so 1080 becomes 1088, and both maxPic fields take the longer
// side. The stream buffer holds one and a half bytes per pixel: 1920 * 1088 * 3 / 2 = 3133440.
TEST_F(CreateChecks, SizesFollowTheLimitsRoundedTo64) {
  struct SizeCase {
    int32_t width, height;
    int32_t realWidth, realHeight, maxDim;
    uint32_t streamBuffer;
    uint64_t planeBytes;
  };
  // Landscape and portrait expect the same plane size, enough for either orientation. For
  // 1920x1088 the portrait layout is the larger: (1088 + 256) * (1920 + 160) = 2795520, against
  // (1920 + 256) * (1088 + 160) = 2715648.
  const SizeCase cases[] = {
      {1920, 1080, 1920, 1088, 1920, 3133440u, 2795520u},
      {8, 8, 64, 64, 64, 6144u, (64u + 256) * (64 + 160)},
      {1080, 1920, 1088, 1920, 1920, 3133440u, 2795520u},
  };
  for (const SizeCase& c : cases) {
    Callbacks::Reset();
    IQZ265D_InitParam p = DefaultParam();
    p.iMaxWidth = c.width;
    p.iMaxHeight = c.height;
    p.iMaxRefNum = 0;
    ASSERT_EQ(Create(p), QZ265D_OK);
    const QZ265D_DecObj* d = Obj();
    EXPECT_EQ(d->iRealWidth, c.realWidth) << c.width << "x" << c.height;
    EXPECT_EQ(d->iRealHeight, c.realHeight) << c.width << "x" << c.height;
    EXPECT_EQ(d->maxPicWidth, c.maxDim);
    EXPECT_EQ(d->maxPicHeight, c.maxDim);
    EXPECT_EQ(d->streamBufferSize, c.streamBuffer);
    EXPECT_EQ(d->PlaneBytes, c.planeBytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d->pictures[0].planes.buffer[0]) % 64, 0u) << "planes are 64-aligned";
    // The block table has a fixed size, and the number of blocks taken must stay below 160.
    EXPECT_LT(d->mm.iMemBlockIdx, 160);
    // The decoder is deleted inside the loop because the next round creates another one through
    // the same handle_. Clearing the handle afterwards keeps a deleted object from being used
    // again.
    EXPECT_EQ(IQZ265D_Delete(handle_), QZ265D_OK);
    handle_ = nullptr;
  }
}

// Reference and parameter set counts are at their upper limits with SCC switched on, to push the
// number of blocks up. 15 references give 15 + 2 + 1 = 18 pictures.
TEST_F(CreateChecks, TheLargestConfigurationStaysInsideTheBlockTable) {
  IQZ265D_InitParam p = DefaultParam();
  p.iMaxRefNum = 15;
  p.iMaxVPSNum = 16;
  p.iMaxSPSNum = 16;
  p.iMaxPPSNum = 64;
  p.bSccEnable = 1;
  ASSERT_EQ(Create(p), QZ265D_OK);
  EXPECT_EQ(Obj()->numPictures, 15 + 2 + 1) << "slots plus the spare picture";
  EXPECT_LT(Obj()->mm.iMemBlockIdx, 160);
}

// Create takes blocks one by one; a failure at any of them gives every
// block taken before it back, then the object itself.
TEST_F(CreateChecks, AFailedAllocationAnywhereGivesEverythingBack) {
  // A successful run first counts the allocations, then Create is repeated once per allocation
  // with that one made to fail. Taking the count from the run itself keeps the test complete when
  // Create gains or loses a block. Both SCC settings are walked.
  for (int32_t scc = 0; scc <= 1; ++scc) {
    IQZ265D_InitParam p = DefaultParam();
    p.bSccEnable = scc;
    Callbacks::Reset();
    ASSERT_EQ(Create(p), QZ265D_OK);
    const int total = Callbacks::Mallocs();
    ASSERT_EQ(IQZ265D_Delete(handle_), QZ265D_OK);
    handle_ = nullptr;
    EXPECT_EQ(Callbacks::Frees(), total) << "Delete gives back every block";
    for (int failAt = 0; failAt < total; ++failAt) {
      Callbacks::Reset();
      Callbacks::FailAt() = failAt;
      IQZ265D_Handle h = nullptr;
      EXPECT_EQ(IQZ265D_Create(&h, &p), QZ265D_ERR_MALLOC) << "allocation " << failAt;
      EXPECT_EQ(h, nullptr);
      EXPECT_TRUE(Callbacks::Live().empty()) << "allocation " << failAt << ": blocks kept";
      // Allocation 0 is the decoder object and has its own message. Every later failure shares the
      // general one.
      const char* message = failAt == 0 ? "p_dec_obj malloc failed!" : "IQZ265D_Create : malloc failed!";
      EXPECT_TRUE(Callbacks::Logged(message, 0)) << "allocation " << failAt << ":\n" << Callbacks::All();
    }
  }
}

// A MallocFxn whose blocks are 16-aligned, from a fixed buffer.
alignas(64) uint8_t g_arena[256];
// Ignores the requested size and hands out the same address each time, so just one block may be in
// use. The request below needs 64 + 16 bytes, which fits behind the offset of 16.
void* ArenaMalloc(uint32_t, uint32_t) { return g_arena + 16; }

// The byte before an aligned block stores how far it was moved, which is how the free side finds
// the original start. That byte must exist even when the start is already aligned, so g_arena + 16
// moves to g_arena + 32 and p[-1] holds 16. In the overflow case, 0x7FFFFFF8 + 16 = 0x80000008 no
// longer fits a signed 32-bit count.
TEST(MemoryManager, AlignedBlocksKeepTheirDistanceInTheByteBefore) {
  uint8_t* p = static_cast<uint8_t*>(QZ265D_AlignedMalloc(ArenaMalloc, 0, 64, 16));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, g_arena + 32) << "an aligned block start still moves by a whole alignment";
  EXPECT_EQ(p[-1], 16);
  EXPECT_EQ(QZ265D_AlignedMalloc(nullptr, 0, 64, 16), nullptr);
  EXPECT_EQ(QZ265D_AlignedMalloc(ArenaMalloc, 0, 0x7FFFFFF8u, 16), nullptr) << "size + alignment overflows";
}

// Failure is sticky: once a request is refused, ok stays 0 and even a small valid request returns
// null. Callers can therefore make a series of requests and test ok once. Refused requests take no
// table entry, so the count stays at 1 and DestroyMM frees exactly one block.
TEST(MemoryManager, ARefusedRequestStopsEveryLaterOne) {
  QZ265D_MemMgr mm{};
  QZ265D_InitMM(&mm, 3, Callbacks::Malloc, Callbacks::Free);
  Callbacks::Reset();
  void* first = QZ265D_MallocMM(&mm, 100, 64);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
  EXPECT_EQ(QZ265D_MallocMM(&mm, 0x7FFFFFF0u, 64), nullptr) << "size + alignment beyond a signed 32-bit count";
  EXPECT_EQ(mm.ok, 0);
  EXPECT_EQ(QZ265D_MallocMM(&mm, 16, 16), nullptr) << "a request after a failure";
  EXPECT_EQ(mm.iMemBlockIdx, 1);
  QZ265D_DestroyMM(&mm);
  EXPECT_EQ(Callbacks::Frees(), 1);
  EXPECT_EQ(mm.iMemBlockIdx, 1) << "the count is kept for the Delete log line";
  EXPECT_TRUE(Callbacks::Live().empty());
}

class DecodeChecks : public DecoderTest {};

// The calls follow the order of the checks, each getting one step further than the last. The call
// with a null handle already clears uiReserved, so that write happens before the handle is looked
// at.
TEST_F(DecodeChecks, ArgumentsAreCheckedBeforeAnythingChanges) {
  ASSERT_EQ(Create(), QZ265D_OK);
  std::vector<uint8_t> bytes = {0, 0, 1, 0x40, 1, 0x0C, 1};
  IQZ265D_InArgs in{};
  in.pStream = bytes.data();
  in.uiStreamLen = static_cast<uint32_t>(bytes.size());
  in.uiReserved = 99;
  IQZ265D_OutArgs out{};
  EXPECT_EQ(IQZ265D_Decode(handle_, nullptr, &out), QZ265D_ERR_NULL_POINTER);
  EXPECT_EQ(IQZ265D_Decode(nullptr, &in, &out), QZ265D_ERR_NULL_POINTER);
  EXPECT_EQ(in.uiReserved, 0u) << "uiReserved is cleared first";
  const uint32_t magic = Obj()->magic;
  // Decode and Delete recognise a decoder by its magic word. The original value is put back below,
  // because the remaining calls need the handle to be accepted again.
  Obj()->magic = 0x12345678;
  EXPECT_EQ(IQZ265D_Decode(handle_, &in, &out), QZ265D_ERR_BAD_HANDLE);
  EXPECT_EQ(IQZ265D_Delete(handle_), QZ265D_ERR_BAD_HANDLE);
  EXPECT_EQ(Callbacks::Frees(), 0) << "Delete with a bad handle frees nothing";
  Obj()->magic = magic;
  EXPECT_EQ(IQZ265D_Decode(handle_, &in, nullptr), QZ265D_ERR_NULL_POINTER);
  EXPECT_TRUE(Callbacks::Logged("IQZ265D_Decode : pstOutArgs is NULL !\n", 0));
  in.pStream = nullptr;
  EXPECT_EQ(IQZ265D_Decode(handle_, &in, &out), QZ265D_ERR_NULL_POINTER);
  EXPECT_TRUE(Callbacks::Logged("IQZ265D_Decode : pstInArgs->pStream is NULL !\n", 0));
  EXPECT_EQ(out.uiDecodeStatus, 0u) << "nothing is written before the checks pass";
}

// The limit is inclusive: 6145 bytes are refused as too long, while 6144 get past the size check
// and fail later for want of a start code. The different codes show which check answered.
TEST_F(DecodeChecks, AnInputLargerThanTheStreamBufferIsRefused) {
  ASSERT_EQ(Create(), QZ265D_OK);
  const uint32_t size = Obj()->streamBufferSize;  // 6144 for 64x64
  std::vector<uint8_t> bytes(size + 1, 0xFF);
  IQZ265D_InArgs in{};
  in.pStream = bytes.data();
  in.uiStreamLen = size + 1;
  IQZ265D_OutArgs out{};
  EXPECT_EQ(IQZ265D_Decode(handle_, &in, &out), QZ265D_ERR_STREAM_TOO_LONG);
  EXPECT_TRUE(Callbacks::Logged("IQZ265D_Decode : pStream Allocate more memory !\n", 0));
  in.uiStreamLen = size;  // the bound itself passes; these bytes hold no start code
  EXPECT_EQ(IQZ265D_Decode(handle_, &in, &out), QZ265D_ERR_NULL_POINTER);
  EXPECT_EQ(out.uiDecodeStatus, 2u);
}

// A start code alone is not enough: the last input has one, but the three bytes after it are too
// few for a unit.
TEST_F(DecodeChecks, InputsWithoutUsableUnits) {
  ASSERT_EQ(Create(), QZ265D_OK);
  EXPECT_EQ(Decode({0xFF, 0xFF, 0xFF, 0xFF}).code, QZ265D_ERR_NULL_POINTER) << "no start code";
  EXPECT_EQ(Decode({0, 0}).code, QZ265D_ERR_NULL_POINTER) << "two bytes";
  EXPECT_EQ(Decode({0, 0, 1, 0x40, 1, 0x0C}).code, QZ265D_ERR_NULL_POINTER) << "a unit of three bytes";
}

// Parameter sets without a picture are a success, and status 2 tells the caller that nothing was
// output. The sets are stored for later calls.
TEST_F(DecodeChecks, ParameterSetsAloneOutputNothing) {
  ASSERT_EQ(Create(), QZ265D_OK);
  StreamSetup s;
  const qz265d_test::DecodeResult r = Decode(s.ParameterSets());
  EXPECT_EQ(r.code, QZ265D_OK);
  EXPECT_EQ(r.out.uiDecodeStatus, 2u);
  EXPECT_EQ(r.out.bRaslSkipped, 0u);
  EXPECT_EQ(Obj()->ppsStore[0].valid, 1);
}

// Units take effect one by one and are not rolled back, so an error code does not mean the decoder
// is unchanged.
TEST_F(DecodeChecks, AShortLastUnitEndsTheCallAfterTheEarlierUnitsTookEffect) {
  ASSERT_EQ(Create(), QZ265D_OK);
  StreamSetup s;
  std::vector<uint8_t> bytes = h265w::WriteVps(s.vps);
  h265w::Append(bytes, {0, 0, 1, 0x42, 0x01, 0xFF});  // an SPS header and one byte
  EXPECT_EQ(Decode(bytes).code, QZ265D_ERR_NULL_POINTER);
  EXPECT_EQ(Obj()->vpsStore[0].valid, 1) << "the VPS before the short unit was kept";
}

// The 0x5A fill exposes any byte the copy leaves out. The release time is 21 characters long, so a
// zero at index 27 comes from copied padding and not from the terminator. The size of 80 is 48 +
// 28 + 4 bytes.
TEST(Version, TheRecordIsCopiedWhole) {
  EXPECT_EQ(IQZ265D_GetVersion(nullptr), QZ265D_ERR_NULL_POINTER);
  QZ264_VersionInfo v;
  std::memset(&v, 0x5A, sizeof(v));
  ASSERT_EQ(IQZ265D_GetVersion(&v), QZ265D_OK);
  EXPECT_STREQ(v.CodecVersion, "LOG-Zorvia Video CODEC_BUSINESS 2.2.1 B013 SCCD");
  EXPECT_STREQ(v.ReleaseTime, "14:37:06  Jul  3 2026");
  EXPECT_EQ(v.ReleaseTime[27], 0) << "zero padding to the end";
  EXPECT_EQ(v.uiCompileVersion, 4u);
  EXPECT_EQ(sizeof(v), 80u);
}

// Frees record the magic word of the decoder object as it stood when its
// block went back.
uint32_t g_magicAtFree = 1;
// The decoder being watched, or null when frees should just be passed on.
const void* g_object = nullptr;
void FreeWatchingObject(uint32_t user, void* block) {
  const uint8_t* object = static_cast<const uint8_t*>(g_object);
  // The callback receives the original block start, not the aligned object, so the distance in the
  // byte before the object is subtracted first. That byte is read on each free while watching, so
  // the object's block has to be the last one returned.
  if (object != nullptr && block == object - object[-1]) {
    std::memcpy(&g_magicAtFree, &static_cast<const QZ265D_DecObj*>(g_object)->magic, sizeof(uint32_t));
  }
  // The real free comes last, since the magic word can be read just while the block still exists.
  Callbacks::Free(user, block);
}

// g_magicAtFree starts at 1, so the expected 0 can come only from a copy made while the object's
// block was being freed.
TEST_F(DecodeChecks, DeleteClearsTheMagicWordBeforeTheObjectGoesBack) {
  IQZ265D_InitParam p = DefaultParam();
  p.FreeFxn = FreeWatchingObject;
  ASSERT_EQ(Create(p), QZ265D_OK);
  g_object = handle_;
  // The count is read now because the object is gone after Delete, whose log line must report the
  // same number.
  const int32_t blocks = Obj()->mm.iMemBlockIdx;
  EXPECT_EQ(IQZ265D_Delete(handle_), QZ265D_OK);
  handle_ = nullptr;
  g_object = nullptr;
  EXPECT_EQ(g_magicAtFree, 0u) << "a stale handle must not pass the handle check";
  EXPECT_TRUE(Callbacks::Logged("QZ265D_DestroyMM iMemBlockIdx:" + std::to_string(blocks) + "!\n", 2));
}

}  // namespace
