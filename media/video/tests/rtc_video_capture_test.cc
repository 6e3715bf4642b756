// The capture object against a fake video engine: camera choice and mode
// search, the fallback to a picture, the picture thread run pass by pass,
// BMP pictures, external frames and two sessions sharing one camera.
#include "media/video/rtc_video_capture.h"
#include "media/api/rtc_media_api.h"
#include "media/video/rtc_video_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"

namespace rtc_video_capture_test {

// One camera the fake engine offers. FakeEnumCapability hands out `modes` in the order given here,
// so a test can place the expected mode first, last or in between.
struct FakeCamera {
  std::string name;
  std::string id;
  std::vector<OXE_V_CAPABILITY> modes;
};

// One entry per FakeHook call, in call order. `set` is false when the call brought a null
// callback, which is how a hook is let go.
struct HookCall {
  uint32_t hookId;
  uint64_t user;
  bool set;
  OXE_V_HANDLE handle;
};

// What the fake engine was told and how it answers.
struct FakeEngine {
  std::vector<FakeCamera> cameras;
  // The four results below are answered by the fakes as they stand, 0 meaning success. Camera and
  // external creation have separate results, so a test can refuse the camera and still let the
  // picture capture that replaces it be created.
  int32_t cameraCreateResult = 0;
  int32_t externalCreateResult = 0;
  int32_t cameraStartResult = 0;
  int32_t setParamsResult = 0;
  // Handles: 1 + index into `handleIsCamera`.
  std::vector<bool> handleIsCamera;
  // The three handle vectors grow together in FakeCreate and are not shortened, so one index
  // serves all three. A deleted handle keeps its slot and its number is not given out again within
  // a test, which lets a test tell a stale handle from a live one.
  std::vector<bool> handleDeleted;
  std::vector<std::string> handleCamera;
  OXE_V_CAPTURE_PARAMS lastParams = {};
  uint32_t setParamsCount = 0;
  std::vector<HookCall> hooks;
  // Frames pushed (written from the picture thread).
  std::mutex frameLock;
  uint32_t frames = 0;
  // A copy of the frame structure alone: `pData` still points at the sender's buffer. A test that
  // wants to look at pixels uses `lastFirstBytes`, which was copied while the frame was being
  // pushed.
  OXE_V_EXTERNAL_FRAME lastFrame = {};
  uint8_t lastFirstBytes[6] = {};
};
// The engine table holds plain functions without a context argument, so the fakes reach the
// current test's state through this pointer. It is set in SetUp and null between tests.
FakeEngine* g_engine = nullptr;

// Turns a handle back into its index: handle 1 is index 0. Handles begin at 1 because 0 would be a
// null handle, which the tests read as "no engine capture". A null handle must not be passed in,
// as the subtraction would wrap to a huge index.
uint32_t HandleIndex(OXE_V_HANDLE h) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)) - 1;
}

int32_t FakeGetCameraCount(uint32_t* count) {
  *count = static_cast<uint32_t>(g_engine->cameras.size());
  return 0;
}
int32_t FakeEnumCamera(uint32_t index, OXE_V_CAMERA_INFO* info) {
  if (index >= g_engine->cameras.size()) {
    return -1;
  }
  memset(info, 0, sizeof(*info));
  snprintf(info->szCameraName, sizeof(info->szCameraName), "%s",
           g_engine->cameras[index].name.c_str());
  snprintf(info->szCameraID, sizeof(info->szCameraID), "%s", g_engine->cameras[index].id.c_str());
  return 0;
}
// Looks the camera up by id, not by name, and the first match wins, so cameras in one test need
// distinct ids. The pointer goes into `cameras` and holds until that vector changes.
const FakeCamera* CameraOf(const OXE_V_CAMERA_INFO* info) {
  for (const FakeCamera& cam : g_engine->cameras) {
    if (cam.id == info->szCameraID) {
      return &cam;
    }
  }
  return nullptr;
}
int32_t FakeGetCapabilityCount(OXE_V_CAMERA_INFO* info, uint32_t* count) {
  const FakeCamera* cam = CameraOf(info);
  if (cam == nullptr) {
    return -1;
  }
  *count = static_cast<uint32_t>(cam->modes.size());
  return 0;
}
int32_t FakeEnumCapability(OXE_V_CAMERA_INFO* info, uint32_t index, OXE_V_CAPABILITY* cap) {
  const FakeCamera* cam = CameraOf(info);
  if (cam == nullptr || index >= cam->modes.size()) {
    return -1;
  }
  *cap = cam->modes[index];
  return 0;
}
// A null `camera` asks for an external capture, the kind that is fed through FakeInput. On a
// refusal no handle is recorded and `*handle` is left untouched, so the handle vectors count
// successful creations alone.
int32_t FakeCreate(OXE_V_HANDLE* handle, OXE_V_CAMERA_INFO* camera, OXE_V_CAMERA_TYPE) {
  const int32_t ret =
      camera != nullptr ? g_engine->cameraCreateResult : g_engine->externalCreateResult;
  if (ret != 0) {
    return ret;
  }
  g_engine->handleIsCamera.push_back(camera != nullptr);
  g_engine->handleDeleted.push_back(false);
  g_engine->handleCamera.push_back(camera != nullptr ? camera->szCameraID : "");
  *handle = reinterpret_cast<OXE_V_HANDLE>(static_cast<uintptr_t>(g_engine->handleIsCamera.size()));
  return 0;
}
int32_t FakeDelete(OXE_V_HANDLE h) {
  g_engine->handleDeleted[HandleIndex(h)] = true;
  return 0;
}
int32_t FakeStart(OXE_V_HANDLE h) {
  // The configured start result applies to camera handles alone. An external capture starts in any
  // case, so the picture fallback can run after a camera that would not start.
  return g_engine->handleIsCamera[HandleIndex(h)] ? g_engine->cameraStartResult : 0;
}
int32_t FakeStop(OXE_V_HANDLE) { return 0; }
int32_t FakeSetParams(OXE_V_HANDLE, OXE_V_CAPTURE_PARAMS* p) {
  // One set of parameters is kept for all handles; the tests read it right after the capture they
  // have just enabled.
  g_engine->lastParams = *p;
  ++g_engine->setParamsCount;
  return g_engine->setParamsResult;
}
int32_t FakeGetParams(OXE_V_HANDLE, OXE_V_CAPTURE_PARAMS* p) {
  *p = g_engine->lastParams;
  // Until the first FakeSetParams call the answer is the "not set" code, with `*p` zeroed from the
  // initial `lastParams`. The count is not kept per handle, so after one capture was configured
  // every later one sees parameters as set.
  return g_engine->setParamsCount == 0 ? kOxeCaptureParamsNotSet : 0;
}
int32_t FakeOk2(OXE_V_HANDLE, OXE_V_CAPTURE_CHR_PARAMS*) { return 0; }
int32_t FakeProcess(OXE_V_HANDLE, OXE_V_CAPTURE_PROCESS_PARAMS*) { return 0; }
int32_t FakeOrientation(OXE_V_CAMERA_INFO*, int32_t* o) {
  *o = 90;
  return 0;
}
int32_t FakeHook(OXE_V_HANDLE h, uint64_t user, uint32_t hookId, OXE_V_HOOK_CALLBACK cb) {
  // Just the fact that a callback was given is kept, and the callback itself is not run. The tests
  // judge hooks by who registered last on a handle, so the order of this log matters.
  g_engine->hooks.push_back({hookId, user, cb != nullptr, h});
  return 0;
}
int32_t FakeMsg(uint64_t, uint32_t, OXE_V_HANDLE, OXE_V_MSG_CALLBACK) { return 0; }
// Runs on the picture thread for pictures and on the caller's thread for external frames, hence
// the lock. It also runs inside the spans whose allocations are counted, so it must not allocate:
// adding a growing log here would fail those tests.
int32_t FakeInput(OXE_V_HANDLE, OXE_V_EXTERNAL_FRAME* frame) {
  std::lock_guard<std::mutex> hold(g_engine->frameLock);
  ++g_engine->frames;
  g_engine->lastFrame = *frame;
  // A null or shorter frame leaves the bytes of the frame before it in place.
  if (frame->pData != nullptr && frame->uiDataLen >= sizeof(g_engine->lastFirstBytes)) {
    memcpy(g_engine->lastFirstBytes, frame->pData, sizeof(g_engine->lastFirstBytes));
  }
  return 0;
}

OxeVideoEngineApi MakeTable() {
  // Starts from a copy of the default table, so an entry not replaced below keeps the default
  // engine's function instead of being null.
  OxeVideoEngineApi api = *OxeVideoDefaultEngine();
  api.Engine_GetCameraCount = FakeGetCameraCount;
  api.Engine_EnumCamera = FakeEnumCamera;
  api.Engine_GetCapabilityCount = FakeGetCapabilityCount;
  api.Engine_EnumCapability = FakeEnumCapability;
  api.Capture_Create = FakeCreate;
  api.Capture_Delete = FakeDelete;
  api.Capture_Start = FakeStart;
  api.Capture_Stop = FakeStop;
  api.Capture_SetParams = FakeSetParams;
  api.Capture_GetParams = FakeGetParams;
  api.Capture_SetChrParams = FakeOk2;
  api.Capture_SetProcessParams = FakeProcess;
  api.Engine_GetOrientation = FakeOrientation;
  api.DFX_SetHookCallback = FakeHook;
  api.Engine_SetMsgCallback = FakeMsg;
  api.Capture_InputData = FakeInput;
  return api;
}

// ---- session side ----
struct FakeSession {
  int32_t upStreams = 0;
  // Plain pointers that SessionOther calls into. The fixture's `owned_` keeps the objects alive
  // until TearDown, even after an entry here is replaced or cleared.
  std::map<uint32_t, CRTCVideoCapture*> captures;  // by media id
  std::vector<std::vector<uint32_t>> events1020;
  std::vector<uint32_t> events1016;
  uint32_t performanceLevel = 0;
};
FakeSession* g_session = nullptr;

int32_t SessionUpStreams(uint32_t) { return g_session->upStreams; }
// As the session registry searches: another session on the same camera,
// the first whose capture runs, else the first.
CRTCVideoCapture* SessionOther(uint32_t mediaId, CRTCVideoCapture* self) {
  // A capture without a camera id matches nothing, not even another one without an id, so picture
  // and external captures are not taken for sharers of a camera.
  RtcCurrentCameraInfo mine = {};
  self->GetCurrentCameraInfo(&mine);
  CRTCVideoCapture* found = nullptr;
  for (auto& item : g_session->captures) {
    RtcCurrentCameraInfo theirs = {};
    item.second->GetCurrentCameraInfo(&theirs);
    if (item.first == mediaId || mine.szCameraID[0] == '\0' ||
        strcmp(mine.szCameraID, theirs.szCameraID) != 0) {
      continue;
    }
    const bool running = item.second->IsCaptureStarted() != 0 && item.second->GetHandle() != nullptr;
    // With sessions 2 and 3 on the camera and just 3 running, session 2 is taken first as a
    // stopgap, then 3 replaces it and ends the search. The map is ordered by media id, so among
    // several running ones the lowest id wins.
    if (found == nullptr || running) found = item.second;
    if (running) break;
  }
  return found;
}
void SessionEvent(uint32_t, uint32_t eventId, const void* data, uint32_t length) {
  const uint32_t* words = static_cast<const uint32_t*>(data);
  if (eventId == kRtcEventCaptureResult) {
    // `length` is in bytes, so a 16-byte event becomes four words. The words are copied, as the
    // sender's buffer need not outlive the call.
    g_session->events1020.emplace_back(words, words + length / 4);
  } else if (eventId == kRtcEventCaptureTexture) {
    g_session->events1016.push_back(words[0]);
  }
}
uint32_t SessionPerformance() { return g_session->performanceLevel; }
const RtcCaptureSessionOps kSessionOps = {
    .GetVideoUpStreamCount = SessionUpStreams,
    .FindOtherCapture = SessionOther,
    .VideoEvent = SessionEvent,
    .GetCodecPerformanceLevel = SessionPerformance,
};

// A gate through which the picture thread runs one pass per step: each
// wait between passes lasts until the test allows the next.
class PassGate {
 public:
  static void Await(void* user, uint32_t ms) { static_cast<PassGate*>(user)->DoAwait(ms); }
  // Lets `n` more passes run and waits until the thread sleeps again.
  void Run(uint32_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    allowed_ += n;
    cv_.notify_all();
    // Sleep number k ends once `allowed_` reaches k. After the first pass `entered_` is 1 and
    // `allowed_` 0; Run(20) raises `allowed_` to 20, sleeps 1 to 20 end, and the thread is held in
    // sleep 21 with 21 passes done. The wait ends there, so the thread is parked when Run returns
    // and the test can change settings for the next pass without racing it.
    cv_.wait(lock, [&] { return free_ || entered_ > allowed_; });
  }
  // Waits for the thread's first sleep (its first pass done).
  void WaitFirst() {
    std::unique_lock<std::mutex> lock(mu_);
    // Blocks for good if the thread ends before it ever sleeps, so it suits only captures that are
    // expected to reach their loop.
    cv_.wait(lock, [&] { return entered_ >= 1; });
  }
  // Back to the start for the next picture thread (the last one joined).
  void Reset() {
    std::lock_guard<std::mutex> lock(mu_);
    allowed_ = 0;
    // Without the zeroed count WaitFirst would return at once for the next thread, on the strength
    // of the sleeps of the last one. The allocation marks are left as they are.
    entered_ = 0;
    free_ = false;
  }
  void Free() {
    std::lock_guard<std::mutex> lock(mu_);
    // Opens the gate for good, until Reset. It has to come before a picture capture is disabled,
    // because a thread held in DoAwait could not end and the join would wait forever.
    free_ = true;
    cv_.notify_all();
  }
  uint32_t lastInterval() {
    std::lock_guard<std::mutex> lock(mu_);
    return lastMs_;
  }
  // Allocation count on the picture thread between sleeps `armAt` and
  // `readAt` (set before the passes run).
  void CountAllocations(uint32_t armAt, uint32_t readAt) {
    // Written without the lock, so the call must come before the picture thread is started. Sleeps
    // are counted from 1, which makes the initial 0 in both marks mean "do not count".
    armAt_ = armAt;
    readAt_ = readAt;
  }
  size_t allocations() {
    std::lock_guard<std::mutex> lock(mu_);
    return allocations_;
  }

 private:
  // One sleep of the picture thread. It takes a number, handles the allocation marks, tells the
  // test that it has arrived, and then waits for permission instead of letting `ms` pass; the
  // interval is just recorded.
  void DoAwait(uint32_t ms) {
    std::unique_lock<std::mutex> lock(mu_);
    ++entered_;
    lastMs_ = ms;
    if (entered_ == armAt_) {
      // Built in place because the scope must outlive this call and end in a later one, on the
      // same thread, and because a heap allocation for it would disturb the count it takes.
      scope_ = new (scopeStorage_) rtc_testing::AllocScope();
    }
    // With marks 6 and 40 the scope opens in the sleep after pass 6 and is read in the sleep after
    // pass 40, so it covers passes 7 to 40.
    if (entered_ == readAt_ && scope_ != nullptr) {
      allocations_ = scope_->Count();
      scope_->~AllocScope();
      scope_ = nullptr;
    }
    cv_.notify_all();
    cv_.wait(lock, [&] { return free_ || allowed_ >= entered_; });
    // Once the gate is free the thread may end before it reaches the `readAt_` sleep, so an open
    // scope is closed here. `allocations_` then keeps its old value.
    if (scope_ != nullptr && free_) {
      scope_->~AllocScope();
      scope_ = nullptr;
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  uint32_t allowed_ = 0;
  uint32_t entered_ = 0;
  uint32_t lastMs_ = 0;
  bool free_ = false;
  uint32_t armAt_ = 0;
  uint32_t readAt_ = 0;
  // The start value is one that no real count gives, so a test that never reaches its `readAt_`
  // sleep fails instead of seeing 0 allocations.
  size_t allocations_ = SIZE_MAX;
  rtc_testing::AllocScope* scope_ = nullptr;
  alignas(rtc_testing::AllocScope) unsigned char scopeStorage_[sizeof(rtc_testing::AllocScope)];
};

// Writes an uncompressed BMP: a 14-byte file header, a 40-byte info header, then `pixelBytes` of
// pixels. The size is a separate argument so that a file can be shorter than its header claims.
// `bits` goes into the header alone; the rows are laid out as packed 24-bit ones without padding,
// whatever it says.
std::string WriteBmp(const rtc_testing::TempDir& dir, const char* name, uint32_t w, int32_t h,
                     uint16_t bits, uint32_t pixelBytes) {
  std::vector<uint8_t> file(54 + pixelBytes, 0);
  file[0] = 'B';
  file[1] = 'M';
  // memcpy writes in the host's byte order, which matches the little-endian BMP fields on a
  // little-endian host.
  auto put32 = [&](size_t at, uint32_t v) { memcpy(&file[at], &v, 4); };
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, static_cast<uint32_t>(h));
  file[26] = 1;
  memcpy(&file[28], &bits, 2);
  // Each row holds its row number in every byte: row 0 is the bottom row.
  const uint32_t row = w * 3;
  // The `row != 0` test guards the division below against a width of 0. Row numbers wrap at 256,
  // so row 256 holds 0 again.
  for (uint32_t i = 0; row != 0 && i < pixelBytes; ++i) {
    file[54 + i] = static_cast<uint8_t>(i / row);
  }
  const std::string path = dir.File(name);
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(file.data(), 1, file.size(), f);
  fclose(f);
  return path;
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two globals come first, since any fake called from here on reads them. The process state
    // is reset last, with the fakes already in place.
    g_engine = &engine_;
    g_session = &session_;
    table_ = MakeTable();
    OxeVideoSetEngineForTesting(&table_);
    RtcCaptureSetSessionOpsForTesting(&kSessionOps);
    const RtcCapturePassGate gate = {.AwaitNextPass = PassGate::Await, .user = &gate_};
    RtcCaptureSetPassGateForTesting(&gate);
    CRTCVideoCapture::ResetProcessStateForTesting();
  }
  void TearDown() override {
    // Order matters here. The gate is freed first so that no picture thread stays parked after a
    // failed assertion left its capture running. The captures are deleted while the fakes are
    // still installed, so whatever their destructors call meets the fakes and a valid `g_engine`.
    gate_.Free();
    for (CRTCVideoCapture* c : owned_) {
      delete c;
    }
    RtcCaptureSetPassGateForTesting(nullptr);
    RtcCaptureSetSessionOpsForTesting(nullptr);
    OxeVideoSetEngineForTesting(nullptr);
    CRTCVideoCapture::ResetProcessStateForTesting();
    g_engine = nullptr;
    g_session = nullptr;
  }
  CRTCVideoCapture* NewCapture(uint32_t mediaId) {
    CRTCVideoCapture* c = new CRTCVideoCapture();
    c->SetMediaId(mediaId);
    // Every capture is recorded for deletion, while the session map keeps the newest one per media
    // id. Reusing an id therefore hides the older capture from SessionOther but does not leak it.
    owned_.push_back(c);
    session_.captures[mediaId] = c;
    return c;
  }
  void AddCamera(const std::string& id, std::vector<OXE_V_CAPABILITY> modes) {
    engine_.cameras.push_back({"cam " + id, id, std::move(modes)});
  }
  // Registers every camera and chooses `id`.
  void WantCamera(CRTCVideoCapture* c, const std::string& id) {
    // SetCaptureInfo names the camera by its checksum alone, which cannot be turned back into an
    // id, so the cameras must have been enumerated before. A failed ASSERT in this helper ends the
    // helper, not the test that called it.
    for (uint32_t i = 0; i < engine_.cameras.size(); ++i) {
      RtcCameraInfo info = {};
      ASSERT_EQ(0, CRTCVideoCapture::GetCameraInfo(static_cast<int32_t>(i), &info));
    }
    RtcCaptureInfo info = {};
    info.uiCameraCRCId = RtcCameraCrcId(id.c_str());
    info.uiCaptureType = kRtcCaptureTypeCamera;
    info.usMaxFrameRate = 30;
    info.usPictureFrameRate = 10;
    info.uiDataFormat = kRtcVideoTypeUnset;
    ASSERT_EQ(0, c->SetCaptureInfo(&info));
  }
  void UsePicture(CRTCVideoCapture* c, const std::string& path, uint16_t fps = 10) {
    RtcCaptureInfo info = {};
    info.uiCaptureType = kRtcCaptureTypePicture;
    info.usPictureFrameRate = fps;
    info.usMaxFrameRate = 30;
    snprintf(info.szPicturePath, sizeof(info.szPicturePath), "%s", path.c_str());
    ASSERT_EQ(0, c->SetCaptureInfo(&info));
  }
  uint32_t Frames() {
    std::lock_guard<std::mutex> hold(engine_.frameLock);
    return engine_.frames;
  }

  FakeEngine engine_;
  FakeSession session_;
  OxeVideoEngineApi table_ = {};
  PassGate gate_;
  std::vector<CRTCVideoCapture*> owned_;
  rtc_testing::TempDir dir_{"vcap"};
};

// Worked through: inverting 0xCBF43926 gives 0x340BC6D9. Its top bit is already clear, so the
// 31-bit mask changes nothing for this input. The result 0 is reserved for "no camera".
TEST(CameraIdentifier, IsTheUninvertedCrc32MaskedTo31Bits) {
  // CRC-32 of "123456789" is 0xCBF43926 after the final inversion.
  EXPECT_EQ(~0xCBF43926u & 0x7FFFFFFFu, RtcCameraCrcId("123456789"))
      << "the identifier is the CRC register without its final inversion, 31 bits";
  EXPECT_EQ(0u, RtcCameraCrcId("")) << "an empty id names no camera";
  EXPECT_EQ(0u, RtcCameraCrcId(nullptr)) << "a null id names no camera";
}

// The decoding itself is support/tests/bmp_image_test.cc's; here what the
// capture adds: the file, its floor of more than 80 bytes and its limits.
TEST(BmpParse, TheCaptureReadsPicturesFromFilesWithinItsLimits) {
  struct Case {
    const char* name;
    uint32_t w;
    int32_t h;
    uint16_t bits;
    int32_t pixelBytesDelta;  // against w * |h| * 3
    int32_t want;
  };
  // Each refused case breaks one rule and keeps the others. The 2 x 2 picture has 54 + 12 = 66
  // bytes and so falls under the floor on size, while its header and pixels agree.
  const Case cases[] = {
      {"valid", 16, 8, 24, 0, 0},
      {"pixels one byte short", 16, 8, 24, -1, -1},
      {"width above 1920", 1921, 1, 24, 0, -1},
      {"height above 1200", 1, 1201, 24, 0, -1},
      {"32 bits per pixel", 16, 8, 32, 0, -1},
      {"a 2x2 picture is within 80 bytes", 2, 2, 24, 0, -1},
  };
  rtc_testing::TempDir dir("vcap_bmp");
  for (const Case& c : cases) {
    const uint32_t rows = c.h < 0 ? static_cast<uint32_t>(-c.h) : static_cast<uint32_t>(c.h);
    // The sum is taken in signed arithmetic so that a delta of -1 shortens the file: 16 x 8 x 3 =
    // 384 bytes become 383.
    const uint32_t bytes =
        static_cast<uint32_t>(static_cast<int32_t>(c.w * rows * 3) + c.pixelBytesDelta);
    const std::string path = WriteBmp(dir, "p.bmp", c.w, c.h, c.bits, bytes);
    RtcBmpInfo info = {};
    // A null buffer of length 0 asks for the check and the measures without the pixels.
    EXPECT_EQ(c.want, VideoBmpReader(path.c_str(), nullptr, 0, &info)) << c.name;
  }
  RtcBmpInfo info = {};
  EXPECT_EQ(-1, VideoBmpReader(dir.File("missing.bmp").c_str(), nullptr, 0, &info))
      << "a missing file is refused";
  // 6 x 4 x 3 = 72 bytes, in four rows numbered 0 to 3 from the bottom. The top row is number 3,
  // which is the value expected in the first byte of the output.
  const std::string path = WriteBmp(dir, "p.bmp", 6, 4, 24, 6 * 4 * 3);
  std::vector<uint8_t> out(72, 0xEE);
  ASSERT_EQ(0, VideoBmpReader(path.c_str(), out.data(), 72, &info));
  EXPECT_EQ(6u, info.width);
  EXPECT_EQ(4u, info.height);
  EXPECT_EQ(3, out[0]) << "the picture is copied top row first";
  std::vector<uint8_t> small(71, 0xEE);
  EXPECT_EQ(-1, VideoBmpReader(path.c_str(), small.data(), 71, &info))
      << "a buffer too short for the picture is a failure, not a frame left unwritten";
  // The fill value is still there, so the refusal came before any byte was written.
  EXPECT_EQ(0xEE, small[0]);
}

TEST_F(CaptureTest, ModeSearchChoosesByClassThenArea) {
  struct Case {
    const char* name;
    std::vector<OXE_V_CAPABILITY> modes;
    uint32_t wantW;
    uint32_t wantH;
  };
  const Case cases[] = {
      {"other aspect, smallest large area",
       {{1920, 1080, 30, 100}, {1280, 720, 30, 100}},
       1280,
       720},
      {"exact aspect wins",
       {{1280, 720, 30, 100}, {1080, 720, 30, 100}, {1920, 1080, 30, 100}},
       1080,
       720},
      {"square never chosen", {{720, 720, 30, 100}, {640, 480, 30, 100}}, 640, 480},
      {"slower large before faster small",
       {{640, 480, 30, 100}, {1920, 1080, 20, 100}},
       1920,
       1080},
      {"rate 4 skipped", {{1920, 1080, 4, 100}, {640, 480, 30, 100}}, 640, 480},
  };
  uint32_t n = 0;
  for (const Case& c : cases) {
    // Each case gets a fresh camera list and an emptied process state. The captures of earlier
    // cases stay in the session map, so each case also needs its own camera id, or SessionOther
    // could take an older capture for a sharer.
    engine_.cameras.clear();
    CRTCVideoCapture::ResetProcessStateForTesting();
    const std::string id = "cam-" + std::to_string(n++);
    AddCamera(id, c.modes);
    // `n` was already raised for the id, so camera "cam-0" goes with media id 1.
    CRTCVideoCapture* cap = NewCapture(n);
    WantCamera(cap, id);
    ASSERT_EQ(0, cap->EnableCapture()) << c.name;
    EXPECT_EQ(kRtcCaptureTypeCamera, cap->GetCaptureType()) << c.name;
    EXPECT_EQ(c.wantW, engine_.lastParams.uiWidth) << c.name;
    EXPECT_EQ(c.wantH, engine_.lastParams.uiHeight) << c.name;
    // The modes offer up to 30 fps and WantCamera asks for 30, so the limit of 15 comes from the
    // capture itself.
    EXPECT_LE(engine_.lastParams.uiFrameRate, 15u) << c.name << ": the engine gets at most 15 fps";
    EXPECT_EQ(0, cap->DisableCapture());
  }
}

TEST_F(CaptureTest, CameraFailuresFallBackToPictureAndReportOnce) {
  struct Case {
    const char* name;
    std::vector<OXE_V_CAPABILITY> modes;
    int32_t createResult;
    int32_t startResult;
    uint32_t wantCode;
  };
  // The last number is the reason code expected in the event. Creation failures are told apart,
  // 0xF00010 giving 7 and another error 3, while a failed start passes the engine's own code
  // through, here 77.
  const Case cases[] = {
      {"no mode at all", {}, 0, 0, 2},
      {"every mode out of range",
       {{64, 48, 30, 100}, {4096, 2160, 30, 100}, {640, 80, 30, 100}},
       0,
       0,
       8},
      {"engine busy", {{640, 480, 30, 100}}, 0xF00010, 0, 7},
      {"engine refuses", {{640, 480, 30, 100}}, 5, 0, 3},
      {"camera will not start", {{640, 480, 30, 100}}, 0, 77, 77},
  };
  uint32_t n = 0;
  for (const Case& c : cases) {
    engine_.cameras.clear();
    session_.events1020.clear();
    CRTCVideoCapture::ResetProcessStateForTesting();
    engine_.cameraCreateResult = c.createResult;
    engine_.cameraStartResult = c.startResult;
    const std::string id = "cam-" + std::to_string(n);
    AddCamera(id, c.modes);
    CRTCVideoCapture* cap = NewCapture(++n);
    WantCamera(cap, id);
    // Set before the capture is enabled, as the failure is reported in the course of
    // EnableCapture.
    cap->SetNeedCallBack(1);
    ASSERT_EQ(0, cap->EnableCapture()) << c.name << ": a picture capture runs instead";
    gate_.WaitFirst();
    EXPECT_EQ(kRtcCaptureTypePicture, cap->GetCaptureType()) << c.name;
    ASSERT_EQ(1u, session_.events1020.size()) << c.name;
    // The last word is the media id: `n` was raised when the capture was made, so it equals the id
    // given to NewCapture. The second word names the camera that was asked for, although a picture
    // runs by now.
    const std::vector<uint32_t> want = {0, RtcCameraCrcId(id.c_str()), c.wantCode, n};
    EXPECT_EQ(want, session_.events1020[0]) << c.name;
    gate_.Free();
    EXPECT_EQ(0, cap->DisableCapture());
    EXPECT_EQ(nullptr, cap->GetHandle()) << c.name;
    // Must follow DisableCapture: the counters may be set back only when the old picture thread is
    // gone, and the next case needs a closed gate again.
    gate_.Reset();
  }
}

TEST_F(CaptureTest, DefaultCameraIsIndexOneWhenThereAreTwo) {
  for (uint32_t cameras : {1u, 2u}) {
    engine_.cameras.clear();
    CRTCVideoCapture::ResetProcessStateForTesting();
    for (uint32_t i = 0; i < cameras; ++i) {
      AddCamera("dev" + std::to_string(i), {{640, 480, 30, 100}});
    }
    CRTCVideoCapture* cap = NewCapture(10 + cameras);
    // The camera checksum stays 0, which names no camera, and no camera was enumerated beforehand,
    // so the capture has to find one itself.
    RtcCaptureInfo info = {};
    info.uiCaptureType = kRtcCaptureTypeCamera;
    info.usMaxFrameRate = 30;
    ASSERT_EQ(0, cap->SetCaptureInfo(&info));
    ASSERT_EQ(0, cap->EnableCapture());
    const std::string want = cameras == 1 ? "dev0" : "dev1";
    EXPECT_EQ(RtcCameraCrcId(want.c_str()), cap->GetCameraCRCId()) << cameras << " camera(s)";
    EXPECT_EQ(want, engine_.handleCamera.back()) << cameras << " camera(s)";
    EXPECT_EQ(0, cap->DisableCapture());
  }
}

TEST_F(CaptureTest, MissingPictureSendsFiveBlackFramesThenOnlyForUpStreamsOrForcedImage) {
  CRTCVideoCapture* cap = NewCapture(1);
  UsePicture(cap, dir_.File("none.bmp"));
  ASSERT_EQ(0, cap->EnableCapture());
  gate_.WaitFirst();
  // Together with the first pass that makes 21 passes, of which 5 send a frame.
  gate_.Run(20);
  EXPECT_EQ(5u, Frames()) << "without an up stream only the start phase sends";
  EXPECT_EQ(100u, gate_.lastInterval()) << "10 pictures a second";
  {
    std::lock_guard<std::mutex> hold(engine_.frameLock);
    EXPECT_EQ(kRtcVideoTypeRgb24, engine_.lastFrame.eVideoFormat);
    EXPECT_EQ(1280u, engine_.lastFrame.uiWidth);
    EXPECT_EQ(720u, engine_.lastFrame.uiHeight);
    // 1280 x 720 x 3 bytes, the size of the black picture used when no file can be read.
    EXPECT_EQ(2764800u, engine_.lastFrame.uiDataLen);
  }
  // The thread is parked between Run calls, so the switch takes effect exactly with the next pass:
  // 5 frames before, 3 passes, 8 frames after. The same holds for the up stream count below.
  CRTCVideoCapture::EnableVideoMuteForceImage(1);
  gate_.Run(3);
  EXPECT_EQ(8u, Frames()) << "the forced image goes out on every pass";
  CRTCVideoCapture::EnableVideoMuteForceImage(0);
  session_.upStreams = 1;
  const uint32_t before = Frames();
  gate_.Run(22);
  // 22 passes at one frame in 11 give 2 frames.
  EXPECT_EQ(before + 2, Frames()) << "with an up stream one frame every 11 passes at 10 fps";
  gate_.Free();
  EXPECT_EQ(0, cap->DisableCapture());
  EXPECT_TRUE(engine_.handleDeleted[0]) << "the picture capture is deleted";
}

TEST_F(CaptureTest, PictureFrameLoopAllocatesNothing) {
  CRTCVideoCapture* cap = NewCapture(1);
  UsePicture(cap, dir_.File("none.bmp"));
  session_.upStreams = 1;
  // Forces a frame out on every pass, so that the counted passes all go through the sending path
  // and not just through the sleep.
  CRTCVideoCapture::EnableVideoMuteForceImage(1);
  // Must precede EnableCapture, because the picture thread reads the marks from its first sleep
  // on. The first six passes are left uncounted as warm-up.
  gate_.CountAllocations(6, 40);
  ASSERT_EQ(0, cap->EnableCapture());
  gate_.WaitFirst();
  // Ends in sleep 46, well past the one at which the count is read.
  gate_.Run(45);
  CRTCVideoCapture::EnableVideoMuteForceImage(0);
  EXPECT_EQ(0u, gate_.allocations()) << "the frame loop allocated after warm-up";
  // A loop that sent nothing would allocate nothing either; the frame count shows that the counted
  // passes did their work.
  EXPECT_GE(Frames(), 40u);
  gate_.Free();
  cap->DisableCapture();
}

TEST_F(CaptureTest, PictureIsSentTopRowFirstAndOddSizesAreRefused) {
  const std::string good = WriteBmp(dir_, "good.bmp", 96, 96, 24, 96 * 96 * 3);
  CRTCVideoCapture* cap = NewCapture(1);
  UsePicture(cap, good);
  ASSERT_EQ(0, cap->EnableCapture());
  gate_.WaitFirst();
  {
    std::lock_guard<std::mutex> hold(engine_.frameLock);
    EXPECT_EQ(96u, engine_.lastFrame.uiWidth);
    EXPECT_EQ(96u * 96 * 3, engine_.lastFrame.uiDataLen);
    // The file numbers its 96 rows from 0 at the bottom, so the top row carries 95. A frame passed
    // on in file order would begin with 0.
    EXPECT_EQ(95, engine_.lastFirstBytes[0]) << "the file's bottom-stored last row leads the frame";
  }
  gate_.Free();
  EXPECT_EQ(0, cap->DisableCapture());

  // 1,000 is no multiple of 16: the reader takes it, the picture thread not.
  const std::string odd = WriteBmp(dir_, "odd.bmp", 1000, 600, 24, 1000 * 600 * 3);
  // The gate is still free from the first half, so the second thread is not held anywhere.
  // WaitFirst would tell nothing here, since the sleeps of the first thread already satisfy it;
  // the frame count is compared after DisableCapture instead.
  CRTCVideoCapture* cap2 = NewCapture(2);
  UsePicture(cap2, odd);
  const uint32_t before = Frames();
  ASSERT_EQ(0, cap2->EnableCapture());
  EXPECT_EQ(0, cap2->DisableCapture());
  EXPECT_EQ(before, Frames()) << "a picture of 1000 x 600 sends nothing";
}

TEST_F(CaptureTest, ExternalFramesGoThroughOnlyWhenStartedAndAllocateNothing) {
  CRTCVideoCapture* cap = NewCapture(1);
  // An I420 picture takes one and a half bytes per pixel: 96 x 96 x 3 / 2 = 13,824.
  uint8_t pixels[96 * 96 * 3 / 2] = {7};
  OXE_V_EXTERNAL_FRAME frame = {};
  frame.eVideoFormat = kRtcVideoTypeI420;
  frame.uiWidth = 96;
  frame.uiHeight = 96;
  frame.pData = pixels;
  frame.uiDataLen = sizeof(pixels);
  frame.uiTextureId = 99;  // not the application's to set
  EXPECT_EQ(-1, cap->InputExternData(&frame)) << "refused before the capture starts";
  RtcCaptureInfo info = {};
  info.uiCaptureType = kRtcCaptureTypeExternal;
  info.usMaxFrameRate = 30;
  ASSERT_EQ(0, cap->SetCaptureInfo(&info));
  ASSERT_EQ(0, cap->EnableCapture());
  // The first frame may allocate, so it goes in before the counting scope opens. It is the one
  // that makes the total below 11 and not 10.
  EXPECT_EQ(0, cap->InputExternData(&frame)) << "warm-up";
  {
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 10; ++i) {
      cap->InputExternData(&frame);
    }
    EXPECT_EQ(0u, scope.Count()) << "an external frame allocated";
  }
  EXPECT_EQ(11u, Frames());
  EXPECT_EQ(96u, engine_.lastFrame.uiHeight);
  EXPECT_EQ(sizeof(pixels), engine_.lastFrame.uiDataLen);
  EXPECT_EQ(0u, engine_.lastFrame.uiTextureId) << "only type, size, data and length are passed";
  EXPECT_EQ(0, cap->DisableCapture());
  EXPECT_EQ(-1, cap->InputExternData(&frame)) << "refused after the capture stops";
}

TEST_F(CaptureTest, TwoSessionsShareOneCameraAndClosingTheFirstMovesTheHooks) {
  AddCamera("front", {{1280, 720, 30, 100}});
  CRTCVideoCapture* first = NewCapture(1);
  CRTCVideoCapture* second = NewCapture(2);
  WantCamera(first, "front");
  WantCamera(second, "front");
  auto hook = [](uint64_t, uint64_t, void*) -> int32_t { return 0; };
  first->SetCaptureOutputCallback(111, hook);
  second->SetCaptureOutputCallback(222, hook);
  // The first session creates the engine capture. The second finds it through SessionOther, as
  // both name the camera "front", and takes over the same handle.
  ASSERT_EQ(0, first->EnableCapture());
  ASSERT_EQ(0, second->EnableCapture());
  EXPECT_EQ(1u, engine_.handleIsCamera.size()) << "one engine capture for one camera";
  EXPECT_EQ(first->GetHandle(), second->GetHandle());
  // Drops the hook calls made while opening, so that entries 0 and 1 below are those of the
  // hand-over.
  engine_.hooks.clear();
  ASSERT_EQ(0, first->DisableCapture());
  EXPECT_FALSE(engine_.handleDeleted[0]) << "the camera keeps running for the other session";
  EXPECT_EQ(nullptr, first->GetHandle());
  ASSERT_EQ(2u, engine_.hooks.size());
  EXPECT_EQ(0u, engine_.hooks[0].user) << "the first session's hook is let go";
  // The order of the two calls counts: were the release to come after the new registration, it
  // would remove the second session's hook.
  EXPECT_EQ(222u, engine_.hooks[1].user) << "the hook moves to the second session";
  ASSERT_EQ(0, second->DisableCapture());
  EXPECT_TRUE(engine_.handleDeleted[0]) << "the last user deletes the engine capture";
}

TEST_F(CaptureTest, CaptureInformationRoundTripsAndRestartsOnlyForWhatWasOpened) {
  CRTCVideoCapture* cap = NewCapture(1);
  UsePicture(cap, "/a.bmp", 10);
  RtcCaptureInfo info = {};
  ASSERT_EQ(0, cap->GetCaptureInfo(&info));
  // UsePicture left the mask at 0, so the full mask is filled in by the capture and not echoed
  // back.
  EXPECT_EQ(0xFFFFFFFFu, info.uiParamMask);
  EXPECT_STREQ("/a.bmp", info.szPicturePath);
  EXPECT_EQ(0u, cap->ShouldCaptureRestart(&info)) << "no change, no restart";
  // The changed rotation stays in `info` for the checks that follow, which is harmless once it is
  // shown to cause no restart.
  info.ucRotation = 2;
  EXPECT_EQ(0u, cap->ShouldCaptureRestart(&info)) << "rotation alone needs no restart";
  info.usPictureFrameRate = 5;
  EXPECT_EQ(1u, cap->ShouldCaptureRestart(&info)) << "picture frame rate changed";
  // Back to the value that was set, so that the path is what the next check turns on.
  info.usPictureFrameRate = 10;
  snprintf(info.szPicturePath, sizeof(info.szPicturePath), "/b.bmp");
  EXPECT_EQ(1u, cap->ShouldCaptureRestart(&info)) << "picture path changed";
  info.uiCaptureType = kRtcCaptureTypeCamera;
  EXPECT_EQ(1u, cap->ShouldCaptureRestart(&info)) << "type changed";

  info.uiDataFormat = kRtcVideoDataFormatTexture;
  // Has to be in place before SetCaptureInfo, as the texture flag and the event are looked at
  // right after that call.
  session_.performanceLevel = 0x2;
  ASSERT_EQ(0, cap->SetCaptureInfo(&info));
  EXPECT_EQ(1u, cap->GetTextureFlag());
  ASSERT_EQ(1u, session_.events1016.size()) << "a texture format is reported as event 1016";
  EXPECT_EQ(1u, session_.events1016[0]);
  EXPECT_EQ(-1, cap->SetCaptureInfo(nullptr));
}

TEST_F(CaptureTest, RegistryKeepsOneEntryPerCameraAndForgetsOnClear) {
  CRTCVideoCapture::UpdateDeviceInfo("usb-1", "old name");
  CRTCVideoCapture::UpdateDeviceInfo("usb-1", "new name");
  RtcCameraEntry entry = {};
  ASSERT_TRUE(CRTCVideoCapture::GetDeviceInfoById(RtcCameraCrcId("usb-1"), &entry));
  EXPECT_STREQ("new name", entry.name) << "a second entry replaces the first";
  CRTCVideoCapture::ClearDeviceInfo();
  EXPECT_FALSE(CRTCVideoCapture::GetDeviceInfoById(RtcCameraCrcId("usb-1"), &entry));

  // The taller mode stands second, so the 1080 expected below cannot come from taking the first
  // mode. The orientation of 90 is the fixed answer of FakeOrientation.
  AddCamera("Internal-0", {{640, 480, 30, 100}, {1920, 1080, 30, 100}});
  RtcCameraInfo info = {};
  ASSERT_EQ(0, CRTCVideoCapture::GetCameraInfo(0, &info));
  EXPECT_EQ(RtcCameraCrcId("Internal-0"), info.uiCameraCRCId);
  EXPECT_EQ(90u, info.uiOrientation);
  EXPECT_EQ(-1, CRTCVideoCapture::GetCameraInfo(1, &info)) << "no second camera";
  // Starts at a value that is no valid index here, so the 0 expected below must have been written
  // by the call.
  uint32_t inner = 99;
  EXPECT_EQ(0, CRTCVideoCapture::GetInnerCamera(&inner));
  EXPECT_EQ(0u, inner);
  uint32_t maxHeight = 0;
  EXPECT_EQ(0, CRTCVideoCapture::GetMaxCapture(0, &maxHeight));
  EXPECT_EQ(1080u, maxHeight);
  EXPECT_EQ(-1, CRTCVideoCapture::GetMaxCapture(1, &maxHeight)) << "index past the count";
}

TEST_F(CaptureTest, LargestCaptureHeightThroughTheExportedFunction) {
  // The tallest mode stands in the middle, so neither the first nor the last one gives the right
  // answer.
  AddCamera("Internal-0", {{640, 480, 30, 100}, {1920, 1080, 30, 100}, {1280, 720, 60, 100}});
  AddCamera("usb-1", {{320, 240, 15, 100}});
  struct Case {
    const char* name;
    bool withRecord;
    int32_t index;
    int32_t result;
    uint32_t height;  // 7: left as it was
  };
  const Case cases[] = {
      {"the inner camera's tallest mode", true, 0, 0, 1080},
      {"the second camera", true, 1, 0, 240},
      {"an index past the cameras", true, 2, -1, 7},
      {"a negative index", true, -1, -1, 7},
      {"no record", false, 0, -1, 7},
  };
  for (const Case& c : cases) {
    uint32_t height = 7;
    // The exported function takes the record first and the index second, the reverse of
    // CRTCVideoCapture::GetMaxCapture. With a null record `height` is not passed at all and so
    // stays at 7.
    EXPECT_EQ(MEDIA_GetMaxCapture(c.withRecord ? &height : nullptr, c.index), c.result) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
  }
  engine_.cameras.clear();
  uint32_t height = 7;
  EXPECT_EQ(MEDIA_GetMaxCapture(&height, 0), -1) << "no camera at all";
}

// Three sessions on one camera, opened, opened again and closed in every
// order of five steps. After each step: every session whose capture is
// open holds an engine capture that was not deleted, no engine capture is
// left running that no open session holds, and the capture output hook of
// each running engine capture belongs to a session that holds it (the
// hook hands every picture to all the sessions on the camera, so one open
// holder is enough; a hook let go, or left with a closed session, leaves
// the others silent).
TEST_F(CaptureTest, SessionsSharingACameraKeepALiveEngineCaptureInEveryOrder) {
  AddCamera("front", {{1280, 720, 30, 100}});
  auto hook = [](uint64_t, uint64_t, void*) -> int32_t { return 0; };
  constexpr int kSessions = 3;
  constexpr int kSteps = 5;
  constexpr int kActions = kSessions * 2;  // per session: open (again), close
  int orders = 1;
  // 6 actions in 5 steps make 6^5 = 7,776 orders.
  for (int i = 0; i < kSteps; ++i) orders *= kActions;
  int failed = 0;
  std::string first;
  for (int order = 0; order < orders; ++order) {
    // Captures of the order before are closed but still exist until TearDown. Clearing the map
    // keeps SessionOther from finding them while the new three are being set up.
    session_.captures.clear();
    CRTCVideoCapture* c[kSessions];
    bool open[kSessions] = {};
    for (int s = 0; s < kSessions; ++s) {
      c[s] = NewCapture(static_cast<uint32_t>(s + 1));
      WantCamera(c[s], "front");
    }
    engine_.hooks.clear();
    // Handles are numbered on through the whole test, so the checks below start at the first one
    // that this order can create.
    const size_t handlesBefore = engine_.handleIsCamera.size();
    std::string steps;
    std::string broken;
    int code = order;
    for (int step = 0; step < kSteps && broken.empty(); ++step) {
      // `order` is read as a five-digit number in base 6, lowest digit first. Even digits open and
      // odd ones close, and half the digit is the session: 20 = 2 + 3 * 6 gives open2, close2,
      // then three times open1.
      const int action = code % kActions;
      code /= kActions;
      const int s = action / 2;
      // Users 100, 200 and 300 stand for the three sessions; none is 0, the user a released hook
      // carries.
      const uint64_t user = 100u * static_cast<uint64_t>(s + 1);
      if (action % 2 == 0) {
        steps += " open" + std::to_string(s + 1);
        // As an open of the session does: its outputs, given to a capture
        // that may already run, then the start.
        c[s]->SetCaptureOutputCallback(user, hook);
        c[s]->RegisterOutputsWhileStarted();
        if (c[s]->EnableCapture() != 0) broken = "the open failed";
        // Marked open even after a failure, so that the cleanup after the steps closes it.
        open[s] = true;
      } else {
        steps += " close" + std::to_string(s + 1);
        // Many orders close a session that was not opened or is closed already. The result is not
        // checked; what counts is that the other sessions are left intact.
        c[s]->DisableCapture();
        open[s] = false;
      }
      for (int t = 0; t < kSessions && broken.empty(); ++t) {
        if (!open[t]) continue;
        const OXE_V_HANDLE h = c[t]->GetHandle();
        if (h == nullptr) {
          broken = "session " + std::to_string(t + 1) + " is open without an engine capture";
        } else if (engine_.handleDeleted[HandleIndex(h)]) {
          broken = "session " + std::to_string(t + 1) + " is open on a deleted engine capture";
        }
      }
      for (size_t i = handlesBefore; i < engine_.handleIsCamera.size() && broken.empty(); ++i) {
        if (engine_.handleDeleted[i]) continue;
        // The reverse of HandleIndex: index 0 is handle 1.
        const OXE_V_HANDLE h = reinterpret_cast<OXE_V_HANDLE>(static_cast<uintptr_t>(i + 1));
        std::vector<uint64_t> holders;
        for (int t = 0; t < kSessions; ++t) {
          if (open[t] && c[t]->GetHandle() == h) holders.push_back(100u * static_cast<uint64_t>(t + 1));
        }
        if (holders.empty()) {
          broken = "engine capture " + std::to_string(i + 1) + " is left with no open session";
          continue;
        }
        const HookCall* last = nullptr;
        // The log is in call order, so the last matching entry is the registration now in force on
        // this engine capture.
        for (const HookCall& call : engine_.hooks) {
          if (call.handle == h && call.hookId == OXE_V_HOOK_CAPTURE_OUTPUT) last = &call;
        }
        if (last == nullptr || !last->set ||
            std::find(holders.begin(), holders.end(), last->user) == holders.end()) {
          broken = "the output hook of engine capture " + std::to_string(i + 1) + " is " +
                   (last == nullptr ? std::string("not set")
                                    : (last->set ? "user " : "let go by user ") + std::to_string(last->user)) +
                   ", not a session that holds it";
        }
      }
    }
    // The process state is not reset between orders, so whatever is still open is closed here;
    // otherwise the next order would not begin with an unused camera.
    for (int s = 0; s < kSessions; ++s) {
      if (open[s]) c[s]->DisableCapture();
    }
    if (!broken.empty()) {
      // Keeps the steps of the first broken order for the message, while `failed` goes on counting
      // the rest.
      if (failed++ == 0) first = steps + ": " + broken;
    }
  }
  EXPECT_EQ(0, failed) << failed << " of " << orders << " orders broke; the first:" << first;
}

}  // namespace rtc_video_capture_test
