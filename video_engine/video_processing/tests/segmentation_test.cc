// Person segmentation: the generated test model against an independent ONNX
// reader, the model manager's sessions and loader thread, recurrent
// features, the size checks that refuse a model not matching the buffers,
// "version.xml", and loading and unloading against running inferences.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_processing/background_segment_apple.h"
#include "video_engine/video_processing/inference_engine.h"
#include "video_engine/video_processing/mnn_manager_apple.h"
#include "video_engine/video_processing/mrt_file_system.h"
#include "video_engine/video_processing/onnx_model_info.h"
#include "video_engine/video_processing/segment_model_info.h"
#include "video_engine/video_processing/testing/onnx_test_model.h"

namespace segmentation_test {
namespace {

using namespace oxe_engine;  // NOLINT: the segmentation under test
using onnx_test_model::MaskKind;
using onnx_test_model::ModelOptions;

// Uses EXPECT because ASSERT needs a function returning void, so a failed write is reported but
// the caller goes on. The default name contains "segment_model", which the version information
// depends on; compare person_net_v2.onnx further down.
std::string WriteModel(const rtc_testing::TempDir& dir, const ModelOptions& options,
                       const std::string& name = "segment_model_v2.onnx") {
  const std::string path = dir.File(name);
  EXPECT_TRUE(onnx_test_model::WriteFile(path, onnx_test_model::BuildModel(options)));
  return path;
}

// Mode "wb" truncates, so a second call with the same path replaces the text. A failed ASSERT
// leaves only this helper, not the calling test.
void WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

const char kVersionXml[] =
    "<?xml version=\"1.0\"?>\n<ios>\n  <mnn>\n    <version>1.0.3</version>\n"
    "    <width>192</width>\n    <height>192</height>\n"
    "    <updateTime>2023-01-01</updateTime>\n  </mnn>\n</ios>\n";

// Every test leaves no model installed and no stand-in control set.
class Segmentation : public ::testing::Test {
 protected:
  // The hook's context can be a local of the test body, as BuildGate is, and that local is gone by
  // now. The hook and both failure switches are global, so left set they would reach the next
  // test.
  void TearDown() override {
    seg_infer::SetSessionBuildHook(nullptr, nullptr);
    seg_infer::SetGpuSessionFailure(false);
    seg_infer::SetRunFailure(false);
    UnloadSegResources();
  }
  // The installed manager's answer to `ask`, read under the registry hold.
  template <typename Ask>
  static auto WithManager(Ask ask) {
    // VisitSegManager takes a plain function and a void pointer, so the callable and the place for
    // its answer travel together in this struct. The nullptr inside decltype is never evaluated;
    // it only names the result type.
    struct Visit {
      Ask* ask;
      decltype((*ask)(nullptr)) result;
    };
    // The empty braces value-initialise the result, giving false, 0 or an empty string until the
    // visitor stores an answer. The callables in this file dereference the manager unchecked, so
    // they are used while one is installed.
    Visit v{&ask, {}};
    VisitSegManager([](void* c, MNNManagerApple* m) {
      auto* visit = static_cast<Visit*>(c);
      visit->result = (*visit->ask)(m);
    }, &v);
    return v.result;
  }
  // As a fixture member it is destroyed after TearDown, so the model files still exist while
  // resources are unloaded.
  rtc_testing::TempDir dir_{"seg_test"};
};

TEST_F(Segmentation, TestModelReadsTheSameInAnIndependentOnnxReader) {
  const std::string path = WriteModel(dir_, ModelOptions());
  // Debian's ONNX package checks the model and lists what it declares.
  const std::string command =
      "/usr/bin/python3 -c \"import onnx,sys; m=onnx.load(sys.argv[1]); "
      "onnx.checker.check_model(m); "
      "print(';'.join(v.name+':'+'x'.join(str(d.dim_value) for d in "
      "v.type.tensor_type.shape.dim) for v in list(m.graph.input)+list(m.graph.output)))\" " +
      path;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = "";
  // The result is kept, not asserted at once, so that pclose runs first. When the checker raises
  // an error, Python exits with a non-zero status and the test reports that instead of a missing
  // line.
  const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
  ASSERT_EQ(pclose(pipe), 0) << "the ONNX checker refused the generated model";
  ASSERT_TRUE(read);
  std::string listed(line);
  if (!listed.empty() && listed.back() == '\n') listed.pop_back();

  std::FILE* f = std::fopen(path.c_str(), "rb");
  // The buffer limits the read to 65,536 bytes and is then cut to what was actually read, so the
  // parser gets the true length.
  std::vector<uint8_t> bytes(1 << 16);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  OnnxModelInfo info;
  ASSERT_EQ(ReadOnnxModelInfo(bytes.data(), bytes.size(), &info), kOnnxInfoOk);
  std::string ours;
  // Inputs come before outputs, as in the Python listing; otherwise the two strings would differ
  // even for equal models.
  for (const auto* list : {&info.inputs, &info.outputs}) {
    for (const OnnxTensorInfo& t : *list) {
      if (!ours.empty()) ours += ";";
      ours += t.name + ":";
      for (size_t d = 0; d < t.dims.size(); ++d) ours += (d ? "x" : "") + std::to_string(t.dims[d]);
    }
  }
  EXPECT_EQ(ours, listed);
  // Agreement alone would also hold if both readers saw the same wrong model, so the shapes are
  // pinned here. They fix the sizes used below: 4 x 24 x 24 = 2304 and 8 x 12 x 12 = 1152 feature
  // values.
  EXPECT_EQ(listed,
            "in1:1x3x192x192;in2:1x4x24x24;in3:1x8x12x12;out1:1x1x192x192;out2:1x1x192x192;"
            "out3:1x4x24x24;out4:1x8x12x12");
}

TEST_F(Segmentation, CpuOnlyModeNeverStartsTheLoader) {
  const std::string model = WriteModel(dir_, ModelOptions());
  // Compared as a difference, so sessions built by earlier tests in the same process do not count.
  const int32_t gpu_before = seg_infer::SessionsBuilt(seg_infer::kForwardMetal);
  ASSERT_EQ(LoadSegResources(model.c_str(), dir_.path().c_str(), kSegModeCpuOnly), 0);
  EXPECT_FALSE(WithManager([](MNNManagerApple* m) { return m->HasLoaderThread(); }));
  EXPECT_EQ(WithManager([](MNNManagerApple* m) { return m->FeatureCount(); }), 2);
  // Unloading comes before the second count because it waits for a running session build; a GPU
  // build begun late would be included.
  UnloadSegResources();
  EXPECT_EQ(seg_infer::SessionsBuilt(seg_infer::kForwardMetal), gpu_before)
      << "mode 0x20 must build no GPU session";
}

TEST_F(Segmentation, OtherModesSwitchToTheGpuSessionWhenBuilt) {
  const std::string model = WriteModel(dir_, ModelOptions());
  for (int32_t mode : {0x40, 0x80, 0xC0}) {
    ASSERT_EQ(LoadSegResources(model.c_str(), dir_.path().c_str(), mode), 0) << mode;
    EXPECT_TRUE(WithManager([](MNNManagerApple* m) { return m->HasLoaderThread(); })) << mode;
    // The load returns before the loader thread has finished the GPU session, so the switch has to
    // be polled for.
    EXPECT_TRUE(rtc_testing::WaitUntil(
        [&] { return WithManager([](MNNManagerApple* m) { return m->OnGpuSession(); }); }))
        << mode;
    EXPECT_EQ(WithManager([](MNNManagerApple* m) { return m->CacheFilePath(); }),
              dir_.path() + "/.mnncache");
    // A load that finds a manager installed keeps it, so without this the next mode would never be
    // tried.
    UnloadSegResources();
  }
  // A GPU session that cannot be built leaves the manager on the CPU.
  seg_infer::SetGpuSessionFailure(true);
  // Opened before the load, since the failure line is traced from the loader thread and could
  // otherwise come too early to be seen.
  vci_testing::TraceLines trace;
  ASSERT_EQ(LoadSegResources(model.c_str(), dir_.path().c_str(), 0x40), 0);
  // Waiting for the line gives the next check its meaning: before the loader has tried,
  // OnGpuSession would be false anyway.
  EXPECT_TRUE(rtc_testing::WaitUntil(
      [&] { return trace.Saw("[MNNManagerApple] GPU infer init failed"); }));
  EXPECT_FALSE(WithManager([](MNNManagerApple* m) { return m->OnGpuSession(); }));
  BackgroundSegmentApple seg;
  ASSERT_EQ(seg.Init(), 0);
  std::vector<uint8_t> input(kSegInputBytes, 7);
  EXPECT_EQ(seg.Process(input.data(), input.size(), nullptr, nullptr, nullptr), 0);
}

TEST_F(Segmentation, MasksComeFromThePictureAndFeaturesFeedBack) {
  ModelOptions options;
  options.mask = MaskKind::kPicture;
  const std::string model = WriteModel(dir_, options);
  ASSERT_EQ(LoadSegResources(model.c_str(), dir_.path().c_str(), kSegModeCpuOnly), 0);
  BackgroundSegmentApple seg;
  ASSERT_EQ(seg.Init(), 0);
  std::vector<uint8_t> input(kSegInputBytes);
  for (size_t i = 0; i < kSegMaskFloats; ++i) {
    // The input is planar: 192 x 192 = 36,864 bytes of red, then green, then blue. At i = 777 red
    // is 777 % 251 = 24 and blue is 255 - 777 % 13 = 245, so out1 should be about 0.094 there and
    // out2 about 0.961. The different patterns expose swapped or shifted planes.
    input[i] = static_cast<uint8_t>(i % 251);                            // R
    input[kSegMaskFloats + i] = 0;                                       // G
    input[2 * kSegMaskFloats + i] = static_cast<uint8_t>(255 - i % 13);  // B
  }
  for (int frame = 1; frame <= 3; ++frame) {
    const float* masks = nullptr;
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_EQ(seg.Process(input.data(), input.size(), &masks, &w, &h), 0);
    ASSERT_EQ(w, 192);
    ASSERT_EQ(h, 192);
    for (size_t i : {size_t{0}, size_t{777}, kSegMaskFloats - 1}) {
      EXPECT_NEAR(masks[i], input[i] / 255.0f, 1e-5) << "out1 is the red plane at " << i;
      EXPECT_NEAR(masks[kSegMaskFloats + i], input[2 * kSegMaskFloats + i] / 255.0f, 1e-5)
          << "out2 is the blue plane at " << i;
    }
    // out3 = in2 + 1 and out4 = in3 + 2 come back as the next inputs.
    EXPECT_EQ(WithManager([](MNNManagerApple* m) { return m->FeatureValue(0, 100); }),
              1.0f * frame);
    // Index 1151 is the last of the 1152 values of the second feature. Both features start at
    // zero, so frame 1 leaves 1 and 2, and frame 3 leaves 3 and 6.
    EXPECT_EQ(WithManager([](MNNManagerApple* m) { return m->FeatureValue(1, 1151); }),
              2.0f * frame);
  }
  // A short input still returns 0, so the return value does not tell it from a real inference. The
  // feature staying at 3 does; another run would have made it 4.
  EXPECT_EQ(seg.Process(input.data(), kSegInputBytes - 1, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(WithManager([](MNNManagerApple* m) { return m->FeatureValue(0, 0); }), 3.0f)
      << "a short input must not be inferred";
  // A run that fails is reported: no masks, nothing fed back.
  seg_infer::SetRunFailure(true);
  // The picture masks lie between 0 and 1, so -1 shows whether anything was written.
  std::vector<float> masks_out(kSegOutputFloats, -1.0f);
  // Asks the manager directly, so that the mask buffer belongs to the test and can be inspected
  // after the failure.
  EXPECT_EQ(WithManager([&](MNNManagerApple* m) {
              return m->Process(input.data(), input.size(), kSegSide, kSegSide, masks_out.data(),
                                masks_out.size());
            }),
            kSegFailed);
  seg_infer::SetRunFailure(false);
  EXPECT_EQ(masks_out[0], -1.0f) << "a failed run must leave the mask buffer alone";
  EXPECT_EQ(WithManager([](MNNManagerApple* m) { return m->FeatureValue(0, 0); }), 3.0f);
}

TEST_F(Segmentation, ModelsNotMatchingTheBuffersAreRefused) {
  struct Case {
    const char* name;
    ModelOptions options;
  };
  // Each case starts from the default options and changes only what its name says, so a refusal
  // can be traced to that change.
  std::vector<Case> cases(4);
  cases[0].name = "input of 3 x 96 x 96";
  cases[0].options.height = 96;
  cases[0].options.width = 96;
  cases[1].name = "input of 4 channels";
  cases[1].options.channels = 4;
  cases[2].name = "feature output larger than its input";
  cases[2].options.feature_size_mismatch = true;
  cases[3].name = "input and masks of 192 x 384";
  // The masks grow with the input, so this model agrees with itself. It is refused for its size: 3
  // x 192 x 384 = 221,184 input values against the 110,592 of a 192 x 192 picture.
  cases[3].options.width = 384;
  for (Case& c : cases) {
    const std::string model = WriteModel(dir_, c.options);
    vci_testing::TraceLines trace;
    EXPECT_EQ(LoadSegResources(model.c_str(), dir_.path().c_str(), kSegModeCpuOnly), -1) << c.name;
    EXPECT_TRUE(trace.Saw("[BGSegment] mnn init failed!")) << c.name;
    // The failed manager stays installed and never infers: masks stay zero.
    BackgroundSegmentApple seg;
    ASSERT_EQ(seg.Init(), 0);
    std::vector<uint8_t> input(kSegInputBytes, 200);
    const float* masks = nullptr;
    // The result is 0 because a manager is installed, even though its model was refused. With none
    // installed the same call gives -1, as WithoutAModelEveryInferenceFails shows.
    EXPECT_EQ(seg.Process(input.data(), input.size(), &masks, nullptr, nullptr), 0) << c.name;
    EXPECT_EQ(masks[0], 0.0f) << c.name;
    EXPECT_EQ(LoadSegResources(model.c_str(), dir_.path().c_str(), kSegModeCpuOnly), 0)
        << c.name << ": a second load finds the manager installed";
    // Needed between cases: the next load would find this manager, return 0 and never look at the
    // new model.
    UnloadSegResources();
  }
  const std::string missing = dir_.File("segment_model_missing.onnx");
  EXPECT_EQ(LoadSegResources(missing.c_str(), dir_.path().c_str(), kSegModeCpuOnly), -1);
}

TEST_F(Segmentation, WithoutAModelEveryInferenceFails) {
  BackgroundSegmentApple seg;
  // Init succeeds with no model loaded; the lack of a manager shows only in Process.
  ASSERT_EQ(seg.Init(), 0);
  std::vector<uint8_t> input(kSegInputBytes, 1);
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(seg.Process(input.data(), input.size(), nullptr, nullptr, nullptr), -1);
  }
  std::string name;
  std::string version;
  // 0 means no information is available, while 1 means name and version were filled in.
  EXPECT_EQ(GetSegAlgoInfo(&name, &version), 0);
}

TEST_F(Segmentation, VersionFileGivesTheAlgorithmInformation) {
  const std::string model = WriteModel(dir_, ModelOptions());
  WriteText(dir_.File("version.xml"), kVersionXml);
  // Takes the path of a file, yet the lookup below answers with that file's directory.
  SetMetalLibraryPath(model.c_str());
  EXPECT_EQ(MRTFileSystem::resourceContainerWithName("anything"), dir_.path());
  ASSERT_EQ(LoadSegResources(model.c_str(), dir_.path().c_str(), kSegModeCpuOnly), 0);
  std::string name;
  std::string version;
  EXPECT_EQ(GetSegAlgoInfo(&name, &version), 1);
  EXPECT_EQ(name, "mnn");
  EXPECT_EQ(version, "1.0.3");
  EXPECT_EQ(WithManager([](MNNManagerApple* m) { return m->ModelWidth(); }), 192);
  EXPECT_EQ(WithManager([](MNNManagerApple* m) { return m->ModelHeight(); }), 192);
  EXPECT_EQ(WithManager([](MNNManagerApple* m) { return m->ModelUpdateTime(); }), "2023-01-01");

  // A second load with another model keeps the first.
  const std::string other = WriteModel(dir_, ModelOptions(), "other_segment_model.onnx");
  // The 0 only says that a manager is installed; the file named here does not replace the first
  // model.
  EXPECT_EQ(LoadSegResources(other.c_str(), dir_.path().c_str(), kSegModeCpuOnly), 0);
  EXPECT_EQ(GetSegAlgoInfo(&name, &version), 1);
  // Without this unload the next path would be ignored in the same way.
  UnloadSegResources();

  // A path without the marker loads the model but no information.
  const std::string plain = WriteModel(dir_, ModelOptions(), "person_net_v2.onnx");
  vci_testing::TraceLines trace;
  ASSERT_EQ(LoadSegResources(plain.c_str(), dir_.path().c_str(), kSegModeCpuOnly), 0);
  EXPECT_TRUE(trace.Saw("model file path is error!"));
  // version.xml still lies in the same directory, so it is the model's file name alone that keeps
  // the information away.
  EXPECT_EQ(GetSegAlgoInfo(&name, &version), 0);
}

TEST(SegmentModelInfoReader, ReadsAndBoundsTheVersionText) {
  rtc_testing::TempDir dir("seg_info");
  // Only the path is used: no model is ever written there, yet the version file beside it is read.
  // No manager is needed either, hence the plain TEST.
  const std::string model = dir.File("segment_model.onnx");
  struct Case {
    const char* name;
    const char* text;
    int32_t result;
    const char* version;
    // 0 covers both a missing width and one that is not entirely a number: "19x" gives 0, not 19.
    int32_t width;
  };
  // The outer ios element decides whether the file is accepted. If it is absent, lacks its opening
  // bracket or is cut before its closing one, the file is bad. Flaws inside mnn still give
  // kSegInfoOk and leave the field empty or 0.
  const Case cases[] = {
      {"complete", kVersionXml, kSegInfoOk, "1.0.3", 192},
      {"no width element", "<ios><mnn><version>2</version><height>9</height></mnn></ios>",
       kSegInfoOk, "2", 0},
      {"width not a number", "<ios><mnn><width>19x</width></mnn></ios>", kSegInfoOk, "", 0},
      {"no ios element", "<android><mnn></mnn></android>", kSegInfoBadVersionFile, "", 0},
      {"name at the very start", "ios><mnn><version>1</version></mnn></ios>",
       kSegInfoBadVersionFile, "", 0},
      {"cut after the last name", "<ios><mnn><version>1</version></mnn></ios",
       kSegInfoBadVersionFile, "", 0},
      {"element too short for its tags", "<ios><mnn><version></mnn></ios>", kSegInfoOk, "", 0},
      {"empty file", "", kSegInfoBadVersionFile, "", 0},
  };
  for (const Case& c : cases) {
    WriteText(dir.File("version.xml"), c.text);
    // A new object for each case, so no value read from an earlier text can satisfy a later check.
    SegmentModelInfo info;
    EXPECT_EQ(info.Load(model.c_str(), "mnn"), c.result) << c.name;
    EXPECT_EQ(info.GetVersion(), c.version) << c.name;
    EXPECT_EQ(info.GetWidth(), c.width) << c.name;
  }
  SegmentModelInfo info;
  EXPECT_EQ(info.Load(nullptr, "mnn"), kSegInfoNullArgument);
  EXPECT_EQ(info.Load(model.c_str(), ""), kSegInfoNullArgument);
  // The name is judged before the directory is searched: this path fails for its name, while the
  // next has a good name in a directory without version.xml.
  EXPECT_EQ(info.Load("short_model", "mnn"), kSegInfoBadModelPath);
  EXPECT_EQ(info.Load(dir.File("x/segment_model.onnx").c_str(), "mnn"), kSegInfoNoVersionFile);
}

// Holds the GPU session's build until the test opens the gate.
struct BuildGate {
  // Two latches make a handshake: entered tells the test that the build has begun, open lets the
  // build go on. The gate is a local of the test, so it has to outlive the build that uses it.
  rtc_testing::Latch entered;
  rtc_testing::Latch open;
  std::atomic<bool> finished{false};
};

void GateGpuBuild(void* context, seg_infer::ForwardType type) {
  // Only the Metal build is held. Holding the CPU build too could stall LoadSegResources, which
  // has to return before the test opens the gate.
  if (type != seg_infer::kForwardMetal) return;
  auto* gate = static_cast<BuildGate*>(context);
  gate->entered.CountDown();
  // The wait is bounded, so a test that stops before opening the gate does not block the loader
  // thread for good.
  gate->open.Wait(rtc_testing::kPatienceMs);
  gate->finished.store(true);
}

TEST_F(Segmentation, UnloadWaitsForTheLoaderThread) {
  const std::string model = WriteModel(dir_, ModelOptions());
  BuildGate gate;
  seg_infer::SetSessionBuildHook(&GateGpuBuild, &gate);
  ASSERT_EQ(LoadSegResources(model.c_str(), dir_.path().c_str(), 0x40), 0);
  // From here the loader is known to be inside the build, so the unload below meets a session that
  // is still being made.
  ASSERT_TRUE(gate.entered.Wait(rtc_testing::kPatienceMs));
  rtc_testing::Latch unloaded;
  std::atomic<bool> finished_before_unload{false};
  std::thread unloader([&] {
    UnloadSegResources();
    // Sampled directly after the unload returns. An unload that did not wait could get here while
    // finished was still false.
    finished_before_unload.store(gate.finished.load());
    unloaded.CountDown();
  });
  // Opened only after the unloader has started. Joining first would stall, because the unload
  // waits for a build that waits for this gate.
  gate.open.CountDown();
  ASSERT_TRUE(unloaded.Wait(rtc_testing::kPatienceMs));
  unloader.join();
  EXPECT_TRUE(finished_before_unload.load()) << "unloading must wait for the session build";
}

TEST_F(Segmentation, UnloadAndLoadRaceInferencesSafely) {
  const std::string model = WriteModel(dir_, ModelOptions());
  ASSERT_EQ(LoadSegResources(model.c_str(), dir_.path().c_str(), 0x40), 0);
  rtc_testing::Latch inferred;
  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  std::thread capturer([&] {
    BackgroundSegmentApple seg;
    if (seg.Init() != 0) return;
    std::vector<uint8_t> input(kSegInputBytes, 90);
    while (!stop.load()) {
      const int32_t result = seg.Process(input.data(), input.size(), nullptr, nullptr, nullptr);
      if (result == 0) inferred.CountDown();
      // -1 is expected in the gap between an unload and the next load, when no manager is
      // installed. Other non-zero results count as errors.
      if (result != 0 && result != -1) unexpected.fetch_add(1);
    }
  });
  // The cycles start only after one inference has succeeded, so they really run against a working
  // capturer.
  ASSERT_TRUE(inferred.Wait(rtc_testing::kPatienceMs));
  for (int cycle = 0; cycle < 4; ++cycle) {
    UnloadSegResources();
    // Cycles 0 and 2 load with 0x40 and start the loader thread; 1 and 3 use 0x20, CPU only. The
    // unloads therefore meet both kinds of manager.
    ASSERT_EQ(LoadSegResources(model.c_str(), dir_.path().c_str(), cycle % 2 ? 0x20 : 0x40), 0);
  }
  stop.store(true);
  capturer.join();
  EXPECT_EQ(unexpected.load(), 0);
}

}  // namespace
}  // namespace segmentation_test
