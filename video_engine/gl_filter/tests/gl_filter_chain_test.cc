// The GL filter framework and its two filters on real OpenGL ES (llvmpipe
// here): program builds and their failures, deferred tasks, the group's
// chain and framebuffer cache, the NV12 packing and the skin-weighted
// beauty, checked against read-back pixels. Without GL these tests skip.
#include <GLES3/gl3.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/gl_filter/gl_filter.h"
#include "video_engine/gl_filter/gl_filter_face_beauty.h"
#include "video_engine/gl_filter/gl_filter_group.h"
#include "video_engine/gl_filter/gl_filter_rgba2nv12.h"
#include "video_engine/gl_filter/gl_program.h"
#include "video_engine/gl_filter/gl_shaders.h"
#include "video_engine/gl_filter/tests/gl_test_support.h"
#include "video_engine/video_coding/tests/trace_lines.h"

namespace gl_filter_chain_test {

using namespace oxe_engine;
using namespace gl_test_support;

// A filter drawing (value, input red, 0, 1): shows which uniform value
// reached its program and what the previous filter wrote.
const char kValueFragmentShader[] =
    "precision highp float;\n"
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform float value;\n"
    "void main() {\n"
    "  gl_FragColor = vec4(value, texture2D(inputImageTexture, textureCoordinate).r, 0.0, 1.0);\n"
    "}\n";

class ValueFilter : public GLFilter {
 public:
  ValueFilter() : GLFilter(kGLDefaultVertexShader, kValueFragmentShader) {}
  int32_t valueLocation() const { return uniformLocation("value"); }
};

// What the group hands to its callback, read back on the spot.
struct ChainOutput {
  std::vector<uint32_t> framebuffers;
  std::vector<uint8_t> pixels;
  static void Callback(void* user, uint32_t framebuffer, int32_t width, int32_t height) {
    auto* self = static_cast<ChainOutput*>(user);
    self->framebuffers.push_back(framebuffer);
    self->pixels = ReadRgba(framebuffer, width, height);
  }
};

class GlChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GL_TEST_SKIP_WITHOUT_GL();
    context_.reset(new ScopedGlContext);
    ASSERT_TRUE(context_->ok());
  }
  std::unique_ptr<ScopedGlContext> context_;
};

TEST_F(GlChainTest, ProgramBuildFailuresLogTheStepThatFailedAndStopThere) {
  const char kBroken[] = "this is not GLSL;\n";
  // The fragment shader reads a varying the vertex shader never writes:
  // both compile, the link fails.
  const char kUnmatchedFragment[] =
      "precision mediump float;\n"
      "varying vec2 neverWritten;\n"
      "void main() { gl_FragColor = vec4(neverWritten, 0.0, 1.0); }\n";
  struct Case {
    const char* name;
    const char* vertex;
    const char* fragment;
    const char* logged;
    const char* not_logged;
    bool compile_failed;
  };
  const Case cases[] = {
      {"vertex fails", kBroken, kGLBeautyFragmentShader,
       "[GLProcess]load vertex shader failed. vertexShader = 0", "load fragment shader failed", true},
      {"fragment fails", kGLDefaultVertexShader, kBroken,
       "[GLProcess]load fragment shader failed. fragmentShader = 0", "Linking program Failed", true},
      {"link fails", kGLDefaultVertexShader, kUnmatchedFragment,
       "[GLProcess]Linking program Failed: ", "load shader failed", false},
  };
  for (const Case& c : cases) {
    vci_testing::TraceLines trace;
    GLProgram program(c.vertex, c.fragment);
    EXPECT_FALSE(program.linked()) << c.name;
    EXPECT_TRUE(trace.Saw(c.logged)) << c.name;
    EXPECT_FALSE(trace.Saw(c.not_logged)) << c.name;
    EXPECT_EQ(trace.Saw("[GLProcess]load shader failed: "), c.compile_failed) << c.name;
  }
  vci_testing::TraceLines trace;
  GLProgram good(kGLDefaultVertexShader, kGLBeautyFragmentShader);
  EXPECT_TRUE(good.linked());
  EXPECT_NE(good.program(), 0u);
  EXPECT_EQ(good.vertexShader(), 0u) << "shader objects are deleted once linked";
  EXPECT_EQ(good.fragmentShader(), 0u);
  EXPECT_FALSE(trace.Saw("failed"));
}

TEST_F(GlChainTest, UniformsQueuedBetweenFramesReachTheirOwnFilterInQueueOrder) {
  const int32_t w = 16;
  const int32_t h = 8;
  GLFilterGroup group(kGLInputRGBA, w, h);
  ValueFilter first;
  ValueFilter second;
  group.addFilter(&first);
  group.addFilter(&second);
  ChainOutput output;
  group.setProcessEndCallback(&output, ChainOutput::Callback);
  const std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
  group.process(rgba.data(), w, h);  // builds both programs
  // Locations are looked up on the GL thread; the producer only queues.
  const int32_t first_value = first.valueLocation();
  const int32_t second_value = second.valueLocation();
  ASSERT_GE(first_value, 0);
  ASSERT_GE(second_value, 0);
  // Queued from another thread, in this order; the last value must win on
  // each filter's own program (the other filter's program is the one bound
  // when the second filter's tasks run, unless the filter binds its own).
  std::thread producer([&] {
    first.setFloat(first_value, 0.9f);
    first.setFloat(first_value, 0.2f);
    second.setFloat(second_value, 0.1f);
    second.setFloat(second_value, 0.6f);
  });
  producer.join();
  EXPECT_EQ(second.pendingTaskCount(), 2) << "tasks wait for the next draw";
  group.process(rgba.data(), w, h);
  EXPECT_EQ(second.pendingTaskCount(), 0);
  ASSERT_EQ(output.pixels.size(), static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < output.pixels.size(); i += 4) {
    ASSERT_NEAR(output.pixels[i], 153, 1) << "second filter's own value 0.6, pixel " << i / 4;
    ASSERT_NEAR(output.pixels[i + 1], 51, 1) << "first filter's own value 0.2, pixel " << i / 4;
  }
}

TEST_F(GlChainTest, TwoFiltersMakeTwoFramebuffersOnFrameOneAndReuseThem) {
  const int32_t w = 64;
  const int32_t h = 32;
  GLFilterGroup group(kGLInputNV12, w, h);
  GLFilterFaceBeauty beauty;
  GLFilterRGBA2NV12 packing;
  group.addFilter(&beauty);
  group.addFilter(&packing);
  ChainOutput output;
  group.setProcessEndCallback(&output, ChainOutput::Callback);
  const Nv12Frame frame =
      MakeNv12(w, h, TexturedLuma, [](int, int) { return std::make_pair(uint8_t{128}, uint8_t{128}); });
  const GLFrameBufferCache* cache = group.cache();
  ASSERT_NE(cache, nullptr);
  for (int n = 1; n <= 3; ++n) {
    group.process(frame.bytes.data(), w, h);
    EXPECT_EQ(cache->createdCount(), 2) << "frame " << n;
    EXPECT_EQ(cache->freeCount(w, h), 2) << "every framebuffer is back after frame " << n;
  }
  ASSERT_EQ(output.framebuffers.size(), 3u);
  EXPECT_EQ(output.framebuffers[1], output.framebuffers[0]) << "frame 2 reuses frame 1's";
  EXPECT_EQ(output.framebuffers[2], output.framebuffers[0]);
  EXPECT_EQ(group.inputTexture(2), group.inputTexture(2)) << "one table texture";
  // A null pair switches the callback off; the framebuffers still circulate.
  group.setProcessEndCallback(nullptr, nullptr);
  group.process(frame.bytes.data(), w, h);
  EXPECT_EQ(output.framebuffers.size(), 3u);
  EXPECT_EQ(cache->createdCount(), 2);
  EXPECT_EQ(cache->freeCount(w, h), 2);
  // Released, the group has no cache and renders nothing more.
  group.setProcessEndCallback(&output, ChainOutput::Callback);
  group.release();
  EXPECT_EQ(group.cache(), nullptr);
  EXPECT_EQ(group.filterCount(), 0u);
  group.process(frame.bytes.data(), w, h);
  EXPECT_EQ(output.framebuffers.size(), 3u);
}

TEST_F(GlChainTest, FilterWithMoreSamplersThanInputsDrawsNothing) {
  // An RGBA frame gives one input; the beauty filter needs three.
  const int32_t w = 32;
  const int32_t h = 16;
  GLFilterGroup group(kGLInputRGBA, w, h);
  GLFilterFaceBeauty beauty;
  GLFilterRGBA2NV12 packing;
  group.addFilter(&beauty);
  group.addFilter(&packing);
  ChainOutput output;
  group.setProcessEndCallback(&output, ChainOutput::Callback);
  const std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 200);
  group.process(rgba.data(), w, h);
  ASSERT_EQ(output.framebuffers.size(), 1u) << "the last framebuffer still reaches the callback";
  EXPECT_EQ(beauty.program(), nullptr) << "the beauty filter never drew";
  EXPECT_EQ(packing.program(), nullptr) << "nor did the one after it";
  EXPECT_GT(beauty.pendingTaskCount(), 0) << "their set-up waits";
  EXPECT_EQ(group.cache()->freeCount(w, h), 2);
}

// A (luma, U, V) picture as the beauty filter writes it, from an NV12 frame.
std::vector<uint8_t> YuvPicture(const Nv12Frame& frame) {
  std::vector<uint8_t> rgba(static_cast<size_t>(frame.width) * frame.height * 4);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      uint8_t* pixel = &rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
      pixel[0] = frame.Y(x, y);
      pixel[1] = frame.U(x / 2, y / 2);
      pixel[2] = frame.V(x / 2, y / 2);
      pixel[3] = 255;
    }
  }
  return rgba;
}

TEST_F(GlChainTest, PackingWritesTheNv12FrameIntoTheFirstRowsOfItsFramebuffer) {
  struct Size {
    int32_t w;
    int32_t h;
    int32_t luma_rows;    // framebuffer rows holding the luma plane
    int32_t chroma_rows;  // and the chroma plane after it
  };
  const Size sizes[] = {{640, 480, 120, 60}, {352, 288, 72, 36}};
  for (const Size& size : sizes) {
    const Nv12Frame frame = MakeNv12(size.w, size.h, TexturedLuma, [](int cx, int cy) {
      return std::make_pair(static_cast<uint8_t>(16 + (cx * 7 + cy) % 224),
                            static_cast<uint8_t>(240 - (cx + cy * 5) % 224));
    });
    GLFilterGroup group(kGLInputRGBA, size.w, size.h);
    GLFilterRGBA2NV12 packing;
    group.addFilter(&packing);
    ChainOutput output;
    group.setProcessEndCallback(&output, ChainOutput::Callback);
    const std::vector<uint8_t> picture = YuvPicture(frame);
    group.process(picture.data(), size.w, size.h);
    ASSERT_EQ(output.pixels.size(), static_cast<size_t>(size.w) * size.h * 4) << size.w;
    const size_t row_bytes = static_cast<size_t>(size.w) * 4;
    const size_t luma_pixels = static_cast<size_t>(size.luma_rows) * size.w;
    const size_t chroma_pixels = static_cast<size_t>(size.chroma_rows) * size.w;
    EXPECT_EQ(luma_pixels * 4, static_cast<size_t>(size.w) * size.h) << size.w;
    EXPECT_EQ(chroma_pixels * 4, static_cast<size_t>(size.w) * size.h / 2) << size.w;
    for (size_t i = 0; i < frame.bytes.size(); ++i) {
      ASSERT_EQ(output.pixels[i], frame.bytes[i])
          << size.w << "x" << size.h << ": byte " << i << " (framebuffer row " << i / row_bytes
          << ", " << (i < luma_pixels * 4 ? "luma" : "chroma") << ")";
    }
    for (size_t i = frame.bytes.size(); i < output.pixels.size(); ++i) {
      ASSERT_EQ(output.pixels[i], 0) << size.w << ": byte " << i << " is not part of the frame";
    }
  }
}

struct BeautyRun {
  std::vector<uint8_t> nv12;  // the read-back's first w x h x 3 / 2 bytes
};

BeautyRun RunBeautyChain(const Nv12Frame& frame) {
  GLFilterGroup group(kGLInputNV12, frame.width, frame.height);
  GLFilterFaceBeauty beauty;
  GLFilterRGBA2NV12 packing;
  group.addFilter(&beauty);
  group.addFilter(&packing);
  ChainOutput output;
  group.setProcessEndCallback(&output, ChainOutput::Callback);
  group.process(frame.bytes.data(), frame.width, frame.height);
  group.release();
  BeautyRun run;
  if (output.pixels.size() >= frame.bytes.size()) {
    run.nv12.assign(output.pixels.begin(), output.pixels.begin() + frame.bytes.size());
  }
  return run;
}

TEST_F(GlChainTest, GreyFramePassesTheBeautyChainByteForByte) {
  const Nv12Frame frame = MakeNv12(640, 480, TexturedLuma, [](int cx, int cy) {
    // Grey, and near-grey chroma that the table also leaves alone.
    return (cx + cy) % 2 == 0 ? std::make_pair(uint8_t{128}, uint8_t{128})
                              : std::make_pair(uint8_t{131}, uint8_t{126});
  });
  const BeautyRun run = RunBeautyChain(frame);
  ASSERT_EQ(run.nv12.size(), frame.bytes.size());
  for (size_t i = 0; i < frame.bytes.size(); ++i) {
    ASSERT_EQ(run.nv12[i], frame.bytes[i]) << "byte " << i;
  }
}

TEST_F(GlChainTest, BeautyChangesTheLumaOnlyWhereTheSkinTableSays) {
  // Left half grey, right half skin (U 100, V 155: full weight, and so are
  // its neighbours); a black band across both halves.
  const int32_t w = 256;
  const int32_t h = 128;
  const int32_t split = w / 2;
  auto luma = [](int x, int y) { return y >= 60 && y < 68 ? uint8_t{0} : TexturedLuma(x, y); };
  const Nv12Frame frame = MakeNv12(w, h, luma, [&](int cx, int) {
    return cx * 2 < split ? std::make_pair(uint8_t{128}, uint8_t{128})
                          : std::make_pair(uint8_t{100}, uint8_t{155});
  });
  const std::vector<uint8_t> table = SkinTable();
  const BeautyRun run = RunBeautyChain(frame);
  ASSERT_EQ(run.nv12.size(), frame.bytes.size());
  int changed = 0;
  int checked_skin = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int in = frame.Y(x, y);
      const int out = run.nv12[static_cast<size_t>(y) * w + x];
      // The skin weight mixes chroma up to a pixel away: the two columns at
      // the split are neither side.
      if (x < split - 2) {
        ASSERT_EQ(out, in) << "grey area changed at " << x << "," << y;
      } else if (x >= split + 2) {
        const float expected = ModelBeautyLuma(frame, table, x, y);
        ASSERT_NEAR(out, expected, 1.5f) << "skin at " << x << "," << y << " from " << in;
        if (in == 0) {
          ASSERT_EQ(out, 0) << "black stays black at " << x << "," << y;
        }
        ++checked_skin;
        if (out != in) ++changed;
      }
    }
  }
  EXPECT_GT(changed, checked_skin / 2) << "the skin area is visibly changed";
  // The chroma plane leaves as it came.
  for (size_t i = static_cast<size_t>(w) * h; i < frame.bytes.size(); ++i) {
    ASSERT_EQ(run.nv12[i], frame.bytes[i]) << "chroma byte " << i;
  }
}

// Without a context: the task queue and the group's bookkeeping.
TEST(GlFilterTaskTest, TasksQueueOnceDropOnReleaseAndNullIsLogged) {
  vci_testing::TraceLines trace;
  GLFilterGroup group(kGLInputNV12, 640, 480);
  GLFilterFaceBeauty beauty;
  GLFilterRGBA2NV12 packing;
  group.addFilter(&beauty);
  group.addFilter(&packing);
  EXPECT_TRUE(trace.Saw("[GLProcess]GLFilterGroup::addFilter. width:640. height:480. name:FaceBeauty"));
  EXPECT_TRUE(trace.Saw("[GLProcess]GLFilterGroup::addFilter. width:640. height:480. name:RGBA2NV12"));
  EXPECT_TRUE(beauty.initialised());
  EXPECT_EQ(beauty.width(), 640);
  EXPECT_EQ(beauty.pendingTaskCount(), 2) << "program build and the beauty set-up";
  beauty.initialize(320, 240);
  EXPECT_EQ(beauty.pendingTaskCount(), 2) << "a second initialize queues nothing";
  EXPECT_EQ(beauty.width(), 320);
  beauty.runOnDraw(nullptr);
  EXPECT_TRUE(trace.Saw("[GLProcess]runOnDraw::new_task is null"));
  EXPECT_EQ(beauty.pendingTaskCount(), 2);
  const float values[4] = {1, 2, 3, 4};
  beauty.setFloatVec4(3, values);
  EXPECT_EQ(beauty.pendingTaskCount(), 3);
  beauty.release();
  EXPECT_FALSE(beauty.initialised());
  EXPECT_EQ(beauty.pendingTaskCount(), 0);
  EXPECT_EQ(group.frameBytes(), 640u * 480u * 3u / 2u);
}

}  // namespace gl_filter_chain_test
