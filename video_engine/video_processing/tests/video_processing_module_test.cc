// The video processing module: fixed answers without a preprocessor, the
// switches of SetProcessParams (objects made once, deleted when off,
// failures reported as -3 while the other switches still apply), the
// background process with its stored mode and path and its report, the GPU
// effects' create-init-delete pattern, the algorithm statics, and calls to
// the capture source made outside the module lock and never to a replaced
// callback.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/device_profile.h"
#include "support/testing/temp_dir.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_processing/background_process.h"
#include "video_engine/video_processing/mnn_manager_apple.h"
#include "video_engine/video_processing/testing/onnx_test_model.h"
#include "video_engine/video_processing/tests/gpu_test_frames.h"
#include "video_engine/video_processing/tests/processing_test_fakes.h"
#include "video_engine/video_processing/video_processing_module_impl.h"

namespace video_processing_module_test {
namespace {

using namespace oxe_engine;
namespace fakes = processing_test_fakes;

// Collects the ops reports as "name: text" lines. The mutex guards ops_ because reports are queued
// and may be delivered on a thread other than the one running the test.
class ReportRecorder : public TraceReportCallback {
 public:
  void OnOpsMsg(const char* name, const char* text) override {
    std::lock_guard<std::mutex> hold(mutex_);
    ops_.push_back(std::string(name) + ": " + text);
  }
  void OnDotMsg(const char*, const char*) override {}
  std::vector<std::string> Ops() {
    // Waits for the queue before taking the mutex. OnOpsMsg needs the same mutex, so waiting with
    // it held would block the very delivery being waited for.
    EXPECT_TRUE(engine_test_waits::DeliverQueuedReports());
    std::lock_guard<std::mutex> hold(mutex_);
    return ops_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> ops_;
};

// Owns one module and one set of seams for each test. The fake counters live outside the fixture,
// so SetUp clears what an earlier test in the same process left in them.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::ResetCounters(fakes::BeautyCounters());
    fakes::ResetCounters(fakes::BrightCounters());
    fakes::ResetCounters(fakes::BackgroundCounters());
  }
  void TearDown() override {
    // The module goes first, while the seams its objects were made through are still installed. A
    // test that never called Make passes a pointer to a null module_ here.
    VideoProcessingModule::Destroy(&module_);
    // The installed pointer refers to seams_, a member of this fixture, so it has to be taken out
    // before the fixture is destroyed.
    SetVideoProcessingSeams(nullptr);
  }
  VideoProcessingModuleImpl* Make(int32_t with_preprocessor) {
    module_ = VideoProcessingModule::Create(7, 99, with_preprocessor);
    return static_cast<VideoProcessingModuleImpl*>(module_);
  }
  // Replaces only the three object factories; the other entries of seams_ stay as they are. The
  // factories are looked up when an object is created, so this also works after Make, as the GPU
  // effects test does.
  void InstallFakes() {
    seams_.createFaceBeauty = fakes::CreateBeauty;
    seams_.createBrightening = fakes::CreateBright;
    seams_.createBackgroundProcess = fakes::CreateBackground;
    SetVideoProcessingSeams(&seams_);
  }
  static ProcessParams Params(uint32_t flags) {
    ProcessParams p;
    // Zeroing makes each switch mean "off" and leaves the path empty. A test then sets just the
    // fields it needs; a flag whose enable field or mode stays 0 asks for that effect to be
    // switched off.
    std::memset(&p, 0, sizeof(p));
    p.flags = flags;
    return p;
  }

  VideoProcessingSeams seams_;
  VideoProcessingModule* module_ = nullptr;
};

TEST_F(ModuleTest, WithoutPreprocessorFixedAnswers) {
  VideoProcessingModuleImpl* m = Make(0);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->HasPreprocessor());
  VideoFrame frame;
  VideoFrame* out = nullptr;
  PixelBufferFrame pixels;
  PixelBufferFrame pixels_out;
  ViETextureFrame texture;
  ViETextureFrame texture_out;
  EXPECT_EQ(m->PreprocessFrame(&frame, &out, 1), kVpmNoObject);
  EXPECT_EQ(m->PreprocessPixelBufferFrame(&pixels, &pixels_out), kVpmNoObject);
  EXPECT_EQ(m->PreprocessTextureFrame(&texture, &texture_out), kVpmNoObject);
  // Resampling answers a general error here, unlike the neighbouring calls, which answer that
  // there is no object.
  EXPECT_EQ(m->ResampleFrame(&frame, &out, 2), kVpmGeneralError);
  EXPECT_EQ(m->DecimatedFrameRate(), 30u);
  EXPECT_EQ(m->TargetFrameRate(), 30u);
  EXPECT_EQ(m->SetTargetResolution(640, 360, 30), kVpmNoObject);
  EXPECT_EQ(m->SetNativeResolution(640, 360), kVpmNoObject);
  EXPECT_EQ(m->SetMaxFrameRate(30), kVpmNoObject);
  EXPECT_EQ(m->IsResampleNeeded(frame), kVpmNoObject);
  EXPECT_EQ(m->ContentMetrics(), nullptr);
  EXPECT_EQ(m->RegisterControlVideoSourceCallback(nullptr), kVpmNoObject);
  // -5 is a marker no real size would have: it shows that the call leaves its outputs untouched
  // when there is no preprocessor.
  int32_t w = -5, h = -5;
  m->GetNativeResolution(&w, &h);
  EXPECT_EQ(w, -5);
  // The null statistics do not matter here: the missing deflicker object decides the answer.
  EXPECT_EQ(m->DeflickerFrame(frame, nullptr), kVpmNoObject);
  EXPECT_EQ(m->DenoiseFrame(frame), kVpmNoObject);
  EXPECT_EQ(m->BackgroundProcessFrame(pixels), kVpmNoObject);
  EXPECT_EQ(m->TimeUntilNextProcess(), -1);
  EXPECT_STREQ(m->ModuleName(), "VideoProcessingModuleImpl");
}

TEST_F(ModuleTest, WithPreprocessorForwards) {
  VideoProcessingModuleImpl* m = Make(1);
  ASSERT_TRUE(m->HasPreprocessor());
  ASSERT_EQ(m->SetTargetResolution(320, 180, 15), kVpmOk);
  EXPECT_EQ(m->TargetFrameRate(), 15u);
  EXPECT_NE(m->ContentMetrics(), nullptr);
  VideoFrame frame;
  // Three planes at 4:2:0 take width * height * 3 / 2 bytes, here 345600. The buffer is filled
  // before width and height are set, and it has to match them.
  std::vector<uint8_t> bytes(640 * 360 * 3 / 2, 100);
  ASSERT_EQ(frame.CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  frame.width = 640;
  frame.height = 360;
  VideoFrame* out = nullptr;
  ASSERT_EQ(m->PreprocessFrame(&frame, &out, 1), kVpmOk);
  EXPECT_EQ(out->width, 320u);
  // The output already has the target size of 320 by 180, so it needs no further resampling.
  EXPECT_EQ(m->IsResampleNeeded(*out), 0);
}

TEST_F(ModuleTest, ProcessParamsSwitches) {
  vci_testing::TraceLines trace;
  VideoProcessingModuleImpl* m = Make(0);
  // The enable fields are set but their flags are not, so both must be ignored: a field counts
  // only when its bit in flags is set.
  ProcessParams none = Params(0);
  none.deflickeringEnable = 1;
  none.denoisingEnable = 1;
  EXPECT_EQ(m->SetProcessParams(&none), kVpmOk);
  EXPECT_FALSE(m->HasDeflicker());
  EXPECT_FALSE(m->HasDenoiser());
  ProcessParams colour = Params(kProcessColorEnhancement);
  colour.colorEnhancementEnable = 1;
  EXPECT_EQ(m->SetProcessParams(&colour), kVpmOk);
  EXPECT_TRUE(trace.Saw("modify color enhancement params, bEnable=1"));
  EXPECT_FALSE(m->HasDeflicker());

  ProcessParams on = Params(kProcessDeflickering | kProcessDenoising);
  on.deflickeringEnable = 1;
  on.denoisingEnable = 1;
  ASSERT_EQ(m->SetProcessParams(&on), kVpmOk);
  ASSERT_TRUE(m->HasDeflicker());
  // Switching on again keeps the first object and its history: the
  // deflicker goes on counting the frames it saw.
  VideoFrame frame;
  std::vector<uint8_t> bytes(64 * 48 * 3 / 2, 90);
  ASSERT_EQ(frame.CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  frame.width = 64;
  frame.height = 48;
  FrameStats stats;
  ASSERT_EQ(VideoProcessingModule::GetFrameStats(&stats, frame), kVpmOk);
  ASSERT_EQ(m->DeflickerFrame(frame, &stats), kVpmOk);
  // DeflickerFrame uses up the statistics and marks them invalid, so each further frame needs a
  // fresh GetFrameStats call.
  EXPECT_EQ(FrameStatsValid(&stats), 0);
  ASSERT_EQ(m->SetProcessParams(&on), kVpmOk);
  EXPECT_TRUE(m->HasDeflicker());
  EXPECT_TRUE(m->HasDenoiser());
  EXPECT_EQ(m->DenoiseFrame(frame), kVpmOk);
  // The nines show that the call really writes both outputs.
  int32_t a = 9, b = 9;
  m->GetDenoisingInfo(&a, &b);
  EXPECT_EQ(a + b, 0);
  // A frame whose buffer does not hold its luma plane is refused.
  frame.width = 640;
  // The buffer still holds 64 * 48 * 3 / 2 = 4608 bytes, while a luma plane of 640 by 48 would
  // need 30720. Reading it by the stated width would run past the end.
  ASSERT_EQ(VideoProcessingModule::GetFrameStats(&stats, frame), kVpmParameterError);
  EXPECT_EQ(m->DeflickerFrame(frame, &stats), kVpmGeneralError);
  ProcessParams off = Params(kProcessDeflickering | kProcessDenoising);
  ASSERT_EQ(m->SetProcessParams(&off), kVpmOk);
  // Switching off twice is allowed: the second call finds no object to delete and still answers
  // kVpmOk.
  ASSERT_EQ(m->SetProcessParams(&off), kVpmOk);
  EXPECT_FALSE(m->HasDeflicker());
  EXPECT_FALSE(m->HasDenoiser());
  EXPECT_EQ(m->SetProcessParams(nullptr), kVpmParameterError);
}

TEST_F(ModuleTest, BackgroundWithoutGpuStillAppliesOtherSwitches) {
  vci_testing::TraceLines trace;
  VideoProcessingModuleImpl* m = Make(0);
  ProcessParams p = Params(kProcessDeflickering | kProcessBackground);
  p.deflickeringEnable = 1;
  p.backgroundMode = kBackgroundImage;
  std::strcpy(p.backgroundFilePath, "/tmp/back.jpg");
  // Neither a GPU nor fakes are set up in this test, so creating the background process fails. The
  // failure must not stop the deflicker switch sent in the same call.
  EXPECT_EQ(m->SetProcessParams(&p), kVpmParameterError);
  EXPECT_TRUE(trace.Saw("failed to create background process instance!"));
  EXPECT_TRUE(m->HasDeflicker());
  EXPECT_FALSE(m->HasBackgroundProcess());
  PixelBufferFrame pixels;
  EXPECT_EQ(m->BackgroundProcessFrame(pixels), kVpmNoObject);
}

TEST_F(ModuleTest, BackgroundModesPathAndReports) {
  InstallFakes();
  TraceImpl::Instance();
  ReportRecorder reports;
  Trace::SetTraceReportCallback(&reports);
  VideoProcessingModuleImpl* m = Make(0);
  ProcessParams image = Params(kProcessBackground);
  image.backgroundMode = kBackgroundImage;
  std::strcpy(image.backgroundFilePath, "/data/beach.jpg");
  ASSERT_EQ(m->SetProcessParams(&image), kVpmOk);
  EXPECT_EQ(fakes::BackgroundCounters().created, 1);
  PixelBufferFrame pixels;
  // 7 is the fake's own answer; the module hands it back unchanged.
  EXPECT_EQ(m->BackgroundProcessFrame(pixels), 7);
  EXPECT_EQ(fakes::CountingBackground::last_mode, kBackgroundImage);
  EXPECT_EQ(fakes::CountingBackground::last_path, "/data/beach.jpg");
  // Blur keeps the stored path and the instance.
  ProcessParams blur = Params(kProcessBackground);
  blur.backgroundMode = kBackgroundBlur;
  std::strcpy(blur.backgroundFilePath, "/ignored.jpg");
  ASSERT_EQ(m->SetProcessParams(&blur), kVpmOk);
  EXPECT_EQ(fakes::BackgroundCounters().created, 1);
  // The path is taken over only for the picture modes. With blur, the path in the parameters is
  // skipped and the earlier one stays ready for a return to a picture.
  EXPECT_STREQ(m->BackgroundFilePath(), "/data/beach.jpg");
  EXPECT_EQ(m->BackgroundMode(), kBackgroundBlur);
  // A path without its terminator is cut inside the field.
  ProcessParams unterminated = Params(kProcessBackground);
  unterminated.backgroundMode = kBackgroundImageAlt;
  std::memset(unterminated.backgroundFilePath, 'a', sizeof(unterminated.backgroundFilePath));
  ASSERT_EQ(m->SetProcessParams(&unterminated), kVpmOk);
  // The last byte of the field goes to the terminator, which leaves kBackgroundPathSize - 1
  // characters of the path.
  EXPECT_EQ(std::strlen(m->BackgroundFilePath()), kBackgroundPathSize - 1);
  // Off: deleted; frames then answer -2; the mode keeps its last value.
  ProcessParams off = Params(kProcessBackground);
  ASSERT_EQ(m->SetProcessParams(&off), kVpmOk);
  EXPECT_EQ(fakes::BackgroundCounters().deleted, 1);
  EXPECT_EQ(m->BackgroundProcessFrame(pixels), kVpmNoObject);
  EXPECT_EQ(m->BackgroundMode(), kBackgroundImageAlt);
  const std::vector<std::string> ops = reports.Ops();
  // One report for each successful switch: picture, blur, alternative picture and off.
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0], "BACK_GROUND_TAG: mode = 2");
  EXPECT_EQ(ops[3], "BACK_GROUND_TAG: mode = 0");
  // `reports` is a local object, so it has to be unregistered before the test returns.
  Trace::SetTraceReportCallback(nullptr);
  // An initialisation failure deletes the instance and reports nothing.
  fakes::BackgroundCounters().init_result = -11;
  // The caller gets the module's own error code, not the -11 of the failed initialisation. The
  // instance was deleted by the off switch above, so this call creates a second one, and the
  // failure deletes it again.
  EXPECT_EQ(m->SetProcessParams(&image), kVpmParameterError);
  EXPECT_EQ(fakes::BackgroundCounters().created, 2);
  EXPECT_EQ(fakes::BackgroundCounters().deleted, 2);
  EXPECT_FALSE(m->HasBackgroundProcess());
}

TEST_F(ModuleTest, GpuEffectsCreateInitAndDelete) {
  vci_testing::TraceLines trace;
  VideoProcessingModuleImpl* m = Make(0);
  PixelBufferFrame frame;
  // The GPU wrappers without a GPU device: face beauty sets up its buffers
  // and pipelines lazily and processes nothing; brightening's set-up fails.
  EXPECT_EQ(m->FaceBeauty(frame, 0), kVpmOk);
  EXPECT_EQ(m->FaceBeauty(frame, 1), kVpmOk);
  // Switching off removes the real face beauty object. Otherwise the module would keep using it
  // after InstallFakes, and the fake factory would not be called.
  EXPECT_EQ(m->FaceBeauty(frame, 0), kVpmOk);
  EXPECT_EQ(m->Brightening(frame, 1), kVpmBrighteningInitFailed);
  EXPECT_TRUE(trace.Saw("failed to init brightening process instance!"));
  InstallFakes();
  struct Case {
    const char* name;
    bool beauty;
    int32_t init_failure;
    const char* init_line;
  };
  // The effects follow one pattern but answer a failed initialisation with different codes: face
  // beauty with kVpmNoObject, brightening with a code of its own.
  const Case cases[] = {
      {"face beauty", true, kVpmNoObject, "failed to init facebeauty process instance!"},
      {"brightening", false, kVpmBrighteningInitFailed, "failed to init brightening process instance!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::EffectCounters& counters = c.beauty ? fakes::BeautyCounters() : fakes::BrightCounters();
    auto run = [&](int32_t enable) {
      return c.beauty ? m->FaceBeauty(frame, enable) : m->Brightening(frame, enable);
    };
    EXPECT_EQ(run(0), kVpmOk);
    EXPECT_EQ(counters.created, 0);
    // Any value other than 0 would do: the module answers with the effect's own code and does not
    // pass the 5 on.
    counters.init_result = 5;
    EXPECT_EQ(run(1), c.init_failure);
    EXPECT_TRUE(trace.Saw(c.init_line));
    EXPECT_EQ(counters.deleted, 1);
    counters.init_result = 0;  // the next call retries the creation
    EXPECT_EQ(run(1), kVpmOk);
    EXPECT_EQ(run(1), kVpmOk);
    // Two creations come from three enabled calls: the failed one, its retry, and a third call
    // that reuses the retried object. Only the last two process a frame.
    EXPECT_EQ(counters.created, 2);
    EXPECT_EQ(counters.processed, 2);
    EXPECT_EQ(run(0), kVpmOk);
    // One deletion after the failed initialisation and one from switching off.
    EXPECT_EQ(counters.deleted, 2);
  }
}

bool FakeSegInfo(const char** engine, const char** version) {
  *engine = "stand-in engine";
  *version = "seg-1.2";
  return true;
}
// The name is too long for the module's name field while the version is short, so it is the name
// copy that fails.
bool LongSegInfo(const char** engine, const char** version) {
  *engine = "an inference engine name of more than thirty-two characters";
  *version = "v1";
  return true;
}
std::string g_loaded;
// Joins what the module passed on into one string, such as "/models/seg.onnx|cache|32", so that a
// single comparison checks the model, the cache directory and the mode together.
int32_t FakeLoad(const char* model, const char* cache, uint32_t mode) {
  g_loaded = std::string(model) + "|" + cache + "|" + std::to_string(mode);
  return 0;
}
std::atomic<int> g_released{0};
int32_t FakeRelease() {
  ++g_released;
  return 0;
}

TEST_F(ModuleTest, AlgorithmStatics) {
  // The recording hooks are process-wide: start from nothing when the test
  // runs again in one process (--gtest_repeat).
  g_loaded.clear();
  g_released = 0;
  vci_testing::TraceLines trace;
  AlgoInfo info;
  std::memset(&info, 0, sizeof(info));
  info.uiAlgoMask = kAlgoSegmentation;
  // GetAlgoInfo answers 1 when it filled the structure and 0 when it did not, unlike the
  // neighbouring statics, where kVpmOk means success.
  EXPECT_EQ(VideoProcessingModule::GetAlgoInfo(&info), 0);
  EXPECT_TRUE(trace.Saw("GetAlgoInfo failed"));
  EXPECT_EQ(VideoProcessingModule::GetAlgoInfo(nullptr), 0);

  seams_.segAlgoInfo = FakeSegInfo;
  seams_.loadSegmentResources = FakeLoad;
  seams_.releaseSegmentManager = FakeRelease;
  SetVideoProcessingSeams(&seams_);
  EXPECT_EQ(VideoProcessingModule::GetAlgoInfo(&info), 1);
  EXPECT_STREQ(info.szName, "stand-in engine");
  EXPECT_STREQ(info.szVersion, "seg-1.2");
  AlgoInfo other_mask = info;
  other_mask.uiAlgoMask = 1;
  EXPECT_EQ(VideoProcessingModule::GetAlgoInfo(&other_mask), 0);
  // Changed in place without another SetVideoProcessingSeams call. The next query already uses it,
  // as the module keeps the pointer and reads the entries at each use.
  seams_.segAlgoInfo = LongSegInfo;
  EXPECT_EQ(VideoProcessingModule::GetAlgoInfo(&info), 0);
  EXPECT_TRUE(trace.Saw("strncpy_s failed"));

  // The mask 1 does not name segmentation, so the call succeeds and leaves the values alone. With
  // the segmentation mask it overwrites only the background value: 22 is replaced, while 33 stays.
  AlgoAbility ability = {1, 11, 22, 33};
  EXPECT_EQ(VideoProcessingModule::GetAlgoAbility(&ability), kVpmOk);
  EXPECT_EQ(ability.uiBackgroundProcessAbilityMask, 22u);
  ability.uiAlgoMask = kAlgoSegmentation;
  EXPECT_EQ(VideoProcessingModule::GetAlgoAbility(&ability), kVpmOk);
  EXPECT_EQ(ability.uiBackgroundProcessAbilityMask, kBackgroundAbilityAll);
  EXPECT_EQ(ability.uiGestureControlAbilityMask, 33u);
  platform::DeviceProfile old_system = platform::CurrentDeviceProfile();
  platform::DeviceProfile profile = old_system;
  // On this old system version the background ability drops to 0. The profile is process-wide, so
  // the earlier one is put back below for the tests that follow.
  profile.system_version = "7.1";
  platform::SetDeviceProfile(profile);
  EXPECT_EQ(VideoProcessingModule::GetAlgoAbility(&ability), kVpmOk);
  EXPECT_EQ(ability.uiBackgroundProcessAbilityMask, 0u);
  platform::SetDeviceProfile(old_system);

  EXPECT_EQ(VideoProcessingModule::LoadAlgoCommonResources(nullptr), kVpmParameterError);
  EXPECT_TRUE(trace.Saw("pstAlgoInitParams is nullptr."));
  AlgoInitParams params;
  std::memset(&params, 0, sizeof(params));
  // An empty mask selects no algorithm: the call succeeds without reaching the loader, so g_loaded
  // stays empty.
  EXPECT_EQ(VideoProcessingModule::LoadAlgoCommonResources(&params), kVpmOk);
  EXPECT_EQ(g_loaded, "");
  params.uiAlgoMask = kAlgoSegmentation;
  params.uiBPAbilityMask = 0x20;
  std::strcpy(params.pszBPModelDirectory, "/models/seg.onnx");
  // The cache directory fills its field without a terminator: cut.
  std::memset(params.pszSegDumpDirectory, 'c', sizeof(params.pszSegDumpDirectory));
  EXPECT_EQ(VideoProcessingModule::LoadAlgoCommonResources(&params), 0);
  // The cut directory keeps 511 characters, and the ability mask 0x20 arrives as the mode in
  // decimal, 32.
  EXPECT_EQ(g_loaded, "/models/seg.onnx|" + std::string(511, 'c') + "|32");
  // A mask without the segmentation bit must not release the model, so the count stays 0 until the
  // next call.
  EXPECT_EQ(VideoProcessingModule::AlgoUninit(1), kVpmOk);
  EXPECT_EQ(g_released, 0);
  EXPECT_EQ(VideoProcessingModule::AlgoUninit(kAlgoSegmentation), kVpmOk);
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(VideoProcessingModule::ResetAlgoState(), kVpmOk);
  SetVideoProcessingSeams(nullptr);
  // With the seams gone the real loader runs, and it cannot load a model from this path.
  EXPECT_EQ(VideoProcessingModule::LoadAlgoCommonResources(&params), kVpmGeneralError);
  EXPECT_TRUE(trace.Saw("LoadBPResources failed"));
  // The failed model stays installed until unloaded.
  EXPECT_EQ(VideoProcessingModule::AlgoUninit(kAlgoSegmentation), kVpmOk);
}

// Without test entries the module reaches the real GPU passes (here on the
// CPU-backed GPU stand-in), the background process, the segmentation model
// and the picture-file reader.
TEST_F(ModuleTest, DefaultEntriesReachTheGpuPassesTheModelAndThePictureReader) {
  gpu_test_frames::GpuOn gpu;
  rtc_testing::TempDir dir("vpm_default");
  VideoProcessingModuleImpl* m = Make(0);
  // Fills a frame with a vertical edge: luma 40 left of x = 32 and 220 from there on. Effects work
  // in place, so each step below loads a new frame instead of reusing a processed one.
  auto frameOf = [](PixelBufferFrame& frame) {
    gpu_test_frames::LoadFrame(
        frame, gpu_test_frames::MakeNv12(
                   64, 48, [](int32_t x, int32_t) { return static_cast<uint8_t>(x < 32 ? 40 : 220); },
                   120, 140));
  };
  {
    PixelBufferFrame frame;
    frameOf(frame);
    EXPECT_EQ(m->FaceBeauty(frame, 1), kVpmOk);
    EXPECT_EQ(m->Brightening(frame, 1), kVpmOk);
    EXPECT_EQ(m->FaceBeauty(frame, 0), kVpmOk);
    EXPECT_EQ(m->Brightening(frame, 0), kVpmOk);
  }
  ProcessParams blur = Params(kProcessBackground);
  blur.backgroundMode = kBackgroundBlur;
  ASSERT_EQ(m->SetProcessParams(&blur), kVpmOk);
  ASSERT_TRUE(m->HasBackgroundProcess());
  {
    PixelBufferFrame frame;
    frameOf(frame);
    EXPECT_EQ(m->BackgroundProcessFrame(frame), kBgFailed) << "no model loaded";
  }
  onnx_test_model::ModelOptions options;
  // The model finds no person, so the whole picture counts as background and the blur covers the
  // edge too.
  options.mask = onnx_test_model::MaskKind::kNobody;
  const std::string model = dir.File("segment_model.onnx");
  ASSERT_TRUE(onnx_test_model::WriteFile(model, onnx_test_model::BuildModel(options)));
  AlgoInitParams params;
  std::memset(&params, 0, sizeof(params));
  params.uiAlgoMask = kAlgoSegmentation;
  params.uiBPAbilityMask = kSegModeCpuOnly;
  std::snprintf(params.pszBPModelDirectory, sizeof(params.pszBPModelDirectory), "%s", model.c_str());
  std::snprintf(params.pszSegDumpDirectory, sizeof(params.pszSegDumpDirectory), "%s",
                dir.path().c_str());
  ASSERT_EQ(VideoProcessingModule::LoadAlgoCommonResources(&params), kVpmOk);
  {
    PixelBufferFrame frame;
    frameOf(frame);
    EXPECT_EQ(m->BackgroundProcessFrame(frame), kBgOk);
    EXPECT_GT(gpu_test_frames::ReadFrame(frame).Y(32, 24), 80) << "nobody: the edge is blurred";
  }
  // A PNG picture for the replacement: the picture reader refuses its type.
  const std::string png = dir.File("bg.png");
  FILE* f = std::fopen(png.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // Eight bytes of PNG signature and four more make 12; the literal's terminator is not written.
  // The signature is enough for the reader to tell the type.
  std::fwrite("\x89PNG\r\n\x1a\nrest", 1, 12, f);
  std::fclose(f);
  ProcessParams image = Params(kProcessBackground);
  image.backgroundMode = kBackgroundImage;
  std::snprintf(image.backgroundFilePath, sizeof(image.backgroundFilePath), "%s", png.c_str());
  ASSERT_EQ(m->SetProcessParams(&image), kVpmOk);
  vci_testing::TraceLines trace;
  std::vector<int> reported;
  // The first frame after the path change reads the file and gets the type error. The second does
  // not try the unchanged path again and answers kBgOk.
  for (int32_t expected : {kBgImageType, kBgOk}) {
    PixelBufferFrame frame;
    frameOf(frame);
    EXPECT_EQ(m->BackgroundProcessFrame(frame), expected);
    reported.push_back(trace.Count("OXE_V_BG_ERROR_IMG_TYPE"));
  }
  EXPECT_GT(reported[0], 0) << "the refused type is reported";
  // Count adds up over the whole life of `trace`, so equal numbers mean that the second frame
  // wrote no further line.
  EXPECT_EQ(reported[1], reported[0]) << "once, at the frame where the path changed";
  EXPECT_EQ(VideoProcessingModule::AlgoUninit(kAlgoSegmentation), kVpmOk);
  PixelBufferFrame frame;
  frameOf(frame);
  EXPECT_EQ(m->BackgroundProcessFrame(frame), kBgFailed) << "the model was unloaded";
}

// A capture source that, while it is being called, checks from another
// thread that the module's lock is free, and holds the call until told.
// The probe thread is joined by the test once every call has returned (a
// probe stuck on a lock held by the caller finishes then).
class ProbingSource : public ControlVideoSourceCallback {
 public:
  explicit ProbingSource(VideoProcessingModule* module) : module_(module) {}
  int32_t CVS_SetFrameRate(uint16_t, uint32_t rate) override {
    // A rate of 0 returns at once, without a probe or a wait.
    if (rate == 0) return 0;
    // Assigning to a std::thread that is still joinable ends the process, so a source can take
    // only one call with a rate other than 0 before JoinProbe.
    probe_ = std::thread([this] {
      module_->TargetFrameRate();  // takes the module lock
      probed_.Open();
    });
    // If the caller holds the module lock, the probe blocks in TargetFrameRate, the wait gives up
    // and lock_free becomes false.
    lock_free = probed_.Wait();
    in_call.Open();
    release.Wait();
    // Set as the last step before returning, so that the test can tell a finished call from one
    // still held.
    calls_done = true;
    return 0;
  }
  void JoinProbe() {
    // The check covers a source that was never called with a rate. A started probe must be joined
    // before the source is destroyed, because destroying a joinable std::thread ends the process.
    if (probe_.joinable()) probe_.join();
  }
  VideoProcessingModule* module_;
  std::thread probe_;
  engine_test_waits::Latch probed_;
  bool lock_free = false;
  std::atomic<bool> calls_done{false};
  engine_test_waits::Latch in_call;
  engine_test_waits::Latch release;
};

TEST_F(ModuleTest, CaptureSourceIsCalledOutsideTheLockAndNeverAfterItsRemoval) {
  VideoProcessingModuleImpl* m = Make(1);
  ProbingSource source(m);
  ASSERT_EQ(m->RegisterControlVideoSourceCallback(&source), kVpmOk);
  // Runs on its own thread because the capture source holds this call until `release` opens, which
  // the test does only further down.
  std::thread api([&] { m->SetTargetResolution(640, 360, 25); });
  const bool called = source.in_call.Wait();
  EXPECT_TRUE(called);
  EXPECT_TRUE(source.lock_free) << "the capture source was called under the module lock";
  // Removing the source while the call runs returns only after it ended.
  engine_test_waits::Latch removed;
  std::thread remover([&] {
    m->RegisterControlVideoSourceCallback(nullptr);
    removed.Open();
  });
  CallGate& gate = m->PreprocessorForTesting()->SourceGate();
  // Waiting until the gate counts one waiter proves that the remover has reached it. Without this,
  // the check on `removed` could pass merely because that thread had not started yet.
  EXPECT_TRUE(engine_test_waits::WaitUntil([&] { return gate.WaitingForTesting() == 1; }));
  EXPECT_FALSE(removed.IsOpen()) << "removal returned while the source was still being called";
  // Has to come before the joins: both threads are waiting for the held call to end.
  source.release.Open();
  EXPECT_TRUE(removed.Wait());
  // Read once the removal has returned, so a true value shows that the removal waited for the call
  // to finish.
  EXPECT_TRUE(source.calls_done);
  remover.join();
  api.join();
  source.JoinProbe();
}

}  // namespace
}  // namespace video_processing_module_test
