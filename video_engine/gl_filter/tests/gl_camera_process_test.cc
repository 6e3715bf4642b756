// The camera's GL process: its named thread and message queue, the frame
// ring that keeps queued frames intact, the drop of a fourth outstanding
// frame, the stop, the read-back with one frame of latency, and beauty
// through the whole process on llvmpipe. Tests of the queue itself run
// without GL (a thread subclass counts what it is handed).
#include <GLES3/gl3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/gles_required.h"
#include "support/testing/alloc_counter.h"
#include "video_engine/gl_filter/gl_filter_face_beauty.h"
#include "video_engine/gl_filter/gl_filter_group.h"
#include "video_engine/gl_filter/gl_filter_rgba2nv12.h"
#include "video_engine/gl_filter/gl_pixel_buffer.h"
#include "video_engine/gl_filter/gl_thread.h"
#include "video_engine/gl_filter/tests/gl_test_support.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/video_coding/tests/trace_lines.h"

namespace gl_camera_process_test {

using namespace oxe_engine;
using namespace gl_test_support;
using engine_test_waits::Latch;

// A GL thread that counts what it is handed, for the queue's own tests.
class CountingThread : public GLThread {
 public:
  // The stop has to happen here and not in a base destructor: once this destructor ends, the GL
  // thread would find the base class's handlers instead of these, and the counters would be gone.
  ~CountingThread() override { shutdownThread(); }
  int frames = 0;    // GL thread until the thread ended
  int textures = 0;  // GL thread until the thread ended

 protected:
  void handleFrame(const GLMessage&) override { ++frames; }
  void handleTextures(const GLTextureList&) override { ++textures; }
};

// The stop target runs on the GL thread, so it sees the version while the context still exists.
// After the stop the same call answers 0, which is why the value is kept here.
struct StopRecorder : GLProcessStopTarget {
  explicit StopRecorder(GLThread* thread) : thread(thread) {}
  void stop_pre_process_task() override {
    ++calls;
    version_at_stop = thread->glVersion();
  }
  GLThread* thread;
  int calls = 0;
  // Neither case expects -1, so a stop that never ran cannot pass for "no GL", which is 0.
  int32_t version_at_stop = -1;
};

// Sets the count only and fills in no texture names. That is enough because CountingThread never
// looks at the list it is handed.
GLMessage* TexturesMessage(int32_t count) {
  GLMessage* message = GLMessage::New(CAMERA_PROCESS_TEXID_TYPE);
  message->textures.count = count;
  return message;
}

TEST(GlThreadTest, ServesMessagesInOrderUntilTheStopWithOrWithoutGl) {
  struct Case {
    const char* name;
    bool force_off;
    int32_t version;
  };
  const Case cases[] = {{"GL forced off", true, 0}, {"GL", false, 3}};
  for (const Case& c : cases) {
    // The forced-off case runs on every machine. The GL case is passed over where GL is missing,
    // and that is a failure only where the environment says GL must be there.
    if (!c.force_off && !platform::graphics::GlAvailable()) {
      EXPECT_FALSE(platform_testing::GlesRequired())
          << "OpenGL ES is not available although it should be: "
          << platform::graphics::GlUnavailableReason();
      continue;
    }
    // Set before the thread starts, because the context is made on the GL thread after
    // startThread().
    platform::graphics::GlSetForcedUnavailable(c.force_off);
    // Opened before the thread and closed after it, so it catches the lines of both the context's
    // creation and the stop.
    vci_testing::TraceLines trace;
    {
      CountingThread thread;
      StopRecorder stop(&thread);
      ASSERT_EQ(thread.startThread(), kGLOk) << c.name;
      EXPECT_EQ(thread.startThread(), kGLThreadAlreadyStarted) << c.name << ": never twice";
      // The queue gets null, a frame, an unknown type, an empty message, two texture messages, the
      // stop and a late frame. Only the first frame and the list of two textures may reach the
      // handlers, so both counters end at 1.
      thread.runOnGL(nullptr);
      thread.runOnGL(GLMessage::New(CAMERA_PROCESS_DATA_TYPE));
      thread.runOnGL(GLMessage::New(3));
      thread.runOnGL(GLMessage::New(kGLMessageNothing));
      thread.runOnGL(TexturesMessage(0));
      thread.runOnGL(TexturesMessage(2));
      thread.runOnGL(GLMessage::NewStop(&stop));
      thread.runOnGL(GLMessage::New(CAMERA_PROCESS_DATA_TYPE));  // behind the stop
      thread.finish();
      EXPECT_TRUE(thread.isStopped()) << c.name;
      EXPECT_FALSE(thread.isRunning()) << c.name;
      EXPECT_EQ(thread.frames, 1) << c.name << ": the frame behind the stop is not handled";
      EXPECT_EQ(thread.textures, 1) << c.name << ": a texture message without names runs nothing";
      EXPECT_EQ(stop.calls, 1) << c.name;
      EXPECT_EQ(stop.version_at_stop, c.version) << c.name << ": the context of the GL thread";
      EXPECT_EQ(thread.glVersion(), 0) << c.name << ": released at the stop";
      // Two data messages were queued and one was handled, 2 - 1 = 1. A frame is counted down when
      // it is handled, not when the queue is stopped.
      EXPECT_EQ(thread.outstandingFrames(), 1) << c.name << ": only the unhandled frame";
    }
    EXPECT_TRUE(trace.Saw("[GLProcess]GLCameraProcess wrong msg_type:3")) << c.name;
    EXPECT_FALSE(trace.Saw("wrong msg_type:4")) << c.name;
    EXPECT_EQ(trace.Saw("[GLProcess]eagl_init GLThread[iOS Beauty]"), !c.force_off) << c.name;
    EXPECT_EQ(trace.Saw("[GLProcess]create opengles 2.0 context failed !"), c.force_off) << c.name;
    EXPECT_TRUE(trace.Saw("[GLProcess]GLCameraProcess stopped")) << c.name;
    // Put back at the end of each round, since the next round asks GlAvailable() first and later
    // tests need the real answer.
    platform::graphics::GlSetForcedUnavailable(false);
  }
}

TEST(GlThreadTest, DestroyingAStartedOrUnstartedThreadEndsIt) {
  { CountingThread never_started; }
  CountingThread* thread = new CountingThread;
  ASSERT_EQ(thread->startThread(), kGLOk);
  // The frame may or may not be handled before the stop, so no count is checked. The test is about
  // the delete returning with work queued.
  thread->runOnGL(GLMessage::New(CAMERA_PROCESS_DATA_TYPE));
  delete thread;  // queues a stop and joins; a hang fails the run
  SUCCEED();
}

TEST(GlCameraProcessTest, FramesTheGroupCannotTakeAreNotQueuedAndQueuingAllocatesNothing) {
  const int32_t w = 64;
  const int32_t h = 32;
  const size_t length = static_cast<size_t>(w) * h * 3 / 2;
  // The 16 spare bytes let the over-long call below name a length that still lies inside this
  // vector: 64 x 32 x 3 / 2 = 3072, and 3088 with the spare.
  const std::vector<uint8_t> frame(length + 16, 90);
  GLCameraProcess process;  // never started: frames stay queued
  process.processFrame(frame.data(), w, h, length);
  EXPECT_EQ(process.outstandingFrames(), 0) << "no group yet";
  GLFilterGroup group(kGLInputNV12, w, h);
  process.setFilterGroup(&group);
  EXPECT_EQ(group.owner(), &process);
  struct Case {
    const char* name;
    const uint8_t* bytes;
    int32_t w;
    int32_t h;
    size_t length;
  };
  // Each case differs from an acceptable call in one argument only, so a refusal can be put down
  // to that argument.
  const Case refused[] = {
      {"null bytes", nullptr, w, h, length},
      {"another width", frame.data(), w + 2, h, length},
      {"another height", frame.data(), w, h - 2, length},
      {"one byte short", frame.data(), w, h, length - 1},
  };
  for (const Case& c : refused) {
    process.processFrame(c.bytes, c.w, c.h, c.length);
    EXPECT_EQ(process.outstandingFrames(), 0) << c.name;
  }
  process.processFrame(frame.data(), w, h, length);  // sizes the ring
  EXPECT_EQ(process.outstandingFrames(), 1);
  process.processFrame(frame.data(), w, h, length + 16);
  EXPECT_EQ(process.outstandingFrames(), 1) << "longer than the ring's buffers";
  {
    // Opened only after the first accepted frame, because that call sizes the ring and may
    // allocate. The two frames here bring the outstanding count from 1 to 3.
    rtc_testing::AllocScope scope;
    process.processFrame(frame.data(), w, h, length);
    process.processFrame(frame.data(), w, h, length);
    EXPECT_EQ(scope.Count(), 0u) << "a frame is copied into the ring and queued without allocating";
  }
  EXPECT_EQ(process.outstandingFrames(), 3);
  // Opened after three frames are queued, so a drop line can come only from the fourth.
  vci_testing::TraceLines trace;
  process.processFrame(frame.data(), w, h, length);
  EXPECT_EQ(process.outstandingFrames(), 3);
  EXPECT_TRUE(trace.Saw("[GLProcess]Drop beauty frame!"));
}

// The camera driver's side of the process, as the capture driver uses it:
// a beauty group per capture size, read-back of the packed framebuffer on
// the GL thread, the driver's share of the stop on the GL thread.
class BeautyDriver : public GLProcessStopTarget {
 public:
  // Beauty goes before packing because packing turns the finished picture into NV12 bytes. The
  // group is handed raw pointers to this driver's filters, so they must outlive it.
  BeautyDriver(int32_t w, int32_t h) : width_(w), height_(h) {
    group_ = new GLFilterGroup(kGLInputNV12, w, h);
    group_->addFilter(&beauty_);
    group_->addFilter(&packing_);
    process_.setFilterGroup(group_);
    process_.setProcessEndCallback(this, &BeautyDriver::ProcessEnd);
  }
  // This body runs before any member is destroyed, so the group goes while its filters and the
  // process still exist. It does not stop the thread: Stop() must have been called before.
  ~BeautyDriver() override { delete group_; }

  bool Start() { return process_.startThread() == kGLOk; }
  void Send(const Nv12Frame& frame) {
    process_.processFrame(frame.bytes.data(), frame.width, frame.height, frame.bytes.size());
  }
  // Queues the stop with this driver and joins the GL thread.
  void Stop() {
    // After join() the stop task has run, so the test thread can read the plain
    // outstanding_at_stop_ without a lock.
    process_.runOnGL(GLMessage::NewStop(this));
    process_.join();
  }
  // The next callback waits at this gate until it opens.
  void HoldNextCallback() { gate_.reset(new Latch); }
  // Fetch the pointer before sending the frame: the callback moves the latch out, and from then on
  // this returns null. Don't use the pointer after opening it, as the callback then destroys the
  // latch.
  Latch* gate() { return gate_.get(); }
  Latch& entered() { return entered_; }
  GLCameraProcess& process() { return process_; }

  // Waits until `count` frames came back; false after the bound.
  bool WaitForOutputs(size_t count) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, engine_test_waits::kGenerousWait,
                             [&] { return outputs_.size() >= count; });
  }
  // Returns a copy made under the lock, so the test can compare bytes while the GL thread goes on
  // adding.
  std::vector<std::vector<uint8_t>> Outputs() {
    std::lock_guard<std::mutex> hold(mutex_);
    return outputs_;
  }
  int callbacks() const { return callbacks_; }
  int32_t outstandingAtStop() const { return outstanding_at_stop_; }

  // Runs on the GL thread. The count is read before anything is torn down, and the pixel buffer is
  // freed here because it was made on this thread. Left to the driver's destructor, it would go on
  // the test thread, where the context is not current.
  void stop_pre_process_task() override {
    outstanding_at_stop_ = process_.outstandingFrames();
    process_.setProcessEndCallback(nullptr, nullptr);
    process_.finish();
    pixels_.reset();
  }

 private:
  static void ProcessEnd(void* user, uint32_t framebuffer, int32_t, int32_t) {
    static_cast<BeautyDriver*>(user)->OnProcessed(framebuffer);
  }
  void OnProcessed(uint32_t framebuffer) {
    // Counted before any read-back, so a frame that yields no bytes still counts. That is why
    // callbacks can outnumber outputs by one.
    ++callbacks_;
    if (gate_ != nullptr) {
      // Moving the latch out makes the hold good for one callback; later frames find gate_ null.
      // entered_ must open before the wait, since the test waits for it before it goes on to open
      // the gate.
      std::unique_ptr<Latch> gate = std::move(gate_);
      entered_.Open();
      gate->Wait();
    }
    // Built on the first callback because it needs the GL thread's current context, which the
    // constructor's thread does not have.
    if (pixels_ == nullptr) pixels_.reset(new GLPixelBuffer(width_, height_));
    const uint8_t* bytes = nullptr;
    // Version 3 reads through pack buffers, which answer with the previous frame and with null for
    // the first. Version 2 reads the framebuffer directly, without that lag.
    if (process_.glVersion() == 3) bytes = pixels_->readPixels(framebuffer);
    if (process_.glVersion() == 2) bytes = pixels_->readPixelsDirect(framebuffer);
    if (bytes == nullptr) return;
    // The packed frame fills only the front of the RGBA framebuffer: at 640 x 480 that is 460800
    // of 1228800 bytes, the first 180 rows.
    const size_t length = static_cast<size_t>(width_) * height_ * 3 / 2;
    std::lock_guard<std::mutex> hold(mutex_);
    outputs_.emplace_back(bytes, bytes + length);
    changed_.notify_all();
  }

  const int32_t width_;
  const int32_t height_;
  GLCameraProcess process_;
  GLFilterGroup* group_ = nullptr;
  GLFilterFaceBeauty beauty_;
  GLFilterRGBA2NV12 packing_;
  std::unique_ptr<GLPixelBuffer> pixels_;  // GL thread
  std::unique_ptr<Latch> gate_;            // set before the frame is sent
  Latch entered_;
  std::atomic<int> callbacks_{0};
  int32_t outstanding_at_stop_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> outputs_;
};

// Neutral chroma keeps the skin weight off, and the shift moves the texture sideways so that a
// mix-up of frames shows in the luma.
Nv12Frame GreyFrame(int32_t w, int32_t h, int shift) {
  return MakeNv12(w, h, [shift](int x, int y) { return TexturedLuma(x + shift, y); },
                  [](int, int) { return std::make_pair(uint8_t{128}, uint8_t{128}); });
}

TEST(GlCameraProcessTest, FourthOutstandingFrameIsDroppedAndQueuedFramesKeepTheirBytes) {
  GL_TEST_SKIP_WITHOUT_GL();
  const int32_t w = 640;
  const int32_t h = 480;
  std::vector<Nv12Frame> frames;
  for (int i = 0; i < 5; ++i) frames.push_back(GreyFrame(w, h, 7 * i));
  BeautyDriver driver(w, h);
  ASSERT_TRUE(driver.Start());
  vci_testing::TraceLines trace;
  driver.HoldNextCallback();
  // Taken while the driver still owns the latch, before the first frame can set off the callback.
  Latch* gate = driver.gate();
  driver.Send(frames[0]);
  ASSERT_TRUE(driver.entered().Wait()) << "the GL thread handles frame 1";
  // Frame 1 is still outstanding while its callback is held, so these two fill the limit of three.
  driver.Send(frames[1]);
  driver.Send(frames[2]);
  EXPECT_EQ(driver.process().outstandingFrames(), 3);
  EXPECT_FALSE(trace.Saw("Drop beauty frame!"));
  driver.Send(frames[3]);  // one too many
  EXPECT_TRUE(trace.Saw("[GLProcess]Drop beauty frame!"));
  EXPECT_EQ(driver.process().outstandingFrames(), 3);
  gate->Open();
  // The read-back lags one frame: frame 5 brings frame 3's bytes out.
  ASSERT_TRUE(driver.WaitForOutputs(2));
  // Two outputs mean the callback of frame 3 has been reached, so frames 1 and 2 are done and this
  // one is not dropped.
  driver.Send(frames[4]);
  ASSERT_TRUE(driver.WaitForOutputs(3));
  driver.Stop();
  EXPECT_EQ(driver.outstandingAtStop(), 0) << "every handled frame was counted down";
  // Frames 1, 2, 3 and 5 were handled. The first read yields nothing and frame 5 has no successor
  // to bring it out, which leaves three outputs.
  EXPECT_EQ(driver.callbacks(), 4);
  const std::vector<std::vector<uint8_t>> outputs = driver.Outputs();
  ASSERT_EQ(outputs.size(), 3u);
  const int sent[] = {0, 1, 2};
  for (int i = 0; i < 3; ++i) {
    // Grey frames pass the beauty chain byte for byte: any other byte is
    // another frame's, written over a copy still queued.
    EXPECT_TRUE(outputs[i] == frames[sent[i]].bytes) << "output " << i << " is frame " << sent[i] + 1;
  }
}

TEST(GlCameraProcessTest, BeautyThroughTheProcessTouchesSkinOnly) {
  GL_TEST_SKIP_WITHOUT_GL();
  const int32_t w = 320;
  const int32_t h = 240;
  const int32_t split = w / 2;
  const Nv12Frame half_skin = MakeNv12(w, h, TexturedLuma, [&](int cx, int) {
    // One chroma column covers two luma columns, so with the split at 160 chroma columns 0 to 79
    // are grey and the rest skin.
    return cx * 2 < split ? std::make_pair(uint8_t{128}, uint8_t{128})
                          : std::make_pair(uint8_t{100}, uint8_t{155});
  });
  BeautyDriver driver(w, h);
  ASSERT_TRUE(driver.Start());
  driver.Send(half_skin);
  driver.Send(GreyFrame(w, h, 0));  // brings the first frame's bytes out
  ASSERT_TRUE(driver.WaitForOutputs(1));
  driver.Stop();
  const std::vector<uint8_t> out = driver.Outputs()[0];
  ASSERT_EQ(out.size(), half_skin.bytes.size());
  int changed = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t in = half_skin.Y(x, y);
      const uint8_t got = out[static_cast<size_t>(y) * w + x];
      // Two columns on each side of the split are left unchecked, because the skin weight there
      // can mix chroma from both halves.
      if (x < split - 2) {
        ASSERT_EQ(got, in) << "grey area at " << x << "," << y;
      }
      if (x >= split + 2 && got != in) ++changed;
    }
  }
  // Asks for more than half of the checked skin pixels: 158 x 240 / 2 = 18960. Some may rightly
  // keep their value.
  EXPECT_GT(changed, (w - split - 2) * h / 2) << "the skin area is changed";
  for (size_t i = static_cast<size_t>(w) * h; i < out.size(); ++i) {
    ASSERT_EQ(out[i], half_skin.bytes[i]) << "chroma byte " << i;
  }
}

TEST(GlPixelBufferTest, PackBuffersLagOneFrameAndDirectReadsDoNot) {
  GL_TEST_SKIP_WITHOUT_GL();
  ScopedGlContext context;
  ASSERT_TRUE(context.ok());
  struct Size {
    int32_t w;
    int32_t h;
    int32_t stride;
  };
  // A row of 100 pixels takes 400 bytes and is padded to 512, while 640 pixels take exactly 2560.
  // The pair covers rows with and without padding.
  const Size sizes[] = {{100, 6, 512}, {640, 4, 2560}};
  for (const Size& size : sizes) {
    platform::graphics::GlOffscreenTarget targets[3];
    // Three distinct reds, so a single byte tells which target a read came from.
    const uint8_t reds[3] = {10, 120, 250};
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(platform::graphics::GlOffscreenTargetCreate(size.w, size.h, &targets[i]),
                platform::graphics::kGlOk);
      glBindFramebuffer(GL_FRAMEBUFFER, targets[i].framebuffer);
      glViewport(0, 0, size.w, size.h);
      glClearColor(reds[i] / 255.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLPixelBuffer pixels(size.w, size.h);
    EXPECT_EQ(pixels.stride(), size.stride) << size.w;
    EXPECT_EQ(pixels.packBufferBytes(), static_cast<size_t>(size.stride) * size.h);
    auto first_red = [&](const uint8_t* bytes) { return bytes == nullptr ? -1 : bytes[0]; };
    auto last_red = [&](const uint8_t* bytes) {
      // The offset assumes rows without padding: for 100 x 6 it is 2396, where padded rows would
      // put the last pixel at 2956. A match shows that the padding was taken out.
      return bytes == nullptr ? -1 : bytes[static_cast<size_t>(size.w) * size.h * 4 - 4];
    };
    // Sequence of reads and the red each answers (-1: nothing).
    EXPECT_EQ(first_red(pixels.readPixels(targets[0].framebuffer)), -1) << "first frame";
    const uint8_t* second = pixels.readPixels(targets[1].framebuffer);
    EXPECT_EQ(first_red(second), reds[0]) << "the previous frame's pixels";
    EXPECT_EQ(last_red(second), reds[0]) << "up to the last pixel";
    EXPECT_EQ(first_red(pixels.readPixels(targets[2].framebuffer)), reds[1]);
    pixels.resetFirstFrame(0);
    EXPECT_EQ(first_red(pixels.readPixels(targets[0].framebuffer)), reds[2]) << "flag 0: no reset";
    pixels.resetFirstFrame(1);
    // The read after a reset answers nothing but still starts its own transfer, so the next one
    // returns target 1's red.
    EXPECT_EQ(first_red(pixels.readPixels(targets[1].framebuffer)), -1) << "after a reset";
    EXPECT_EQ(first_red(pixels.readPixels(targets[2].framebuffer)), reds[1]);
    EXPECT_EQ(first_red(pixels.readPixelsDirect(targets[0].framebuffer)), reds[0]) << "direct";
    EXPECT_EQ(last_red(pixels.readPixelsDirect(targets[2].framebuffer)), reds[2]);
    for (auto& target : targets) platform::graphics::GlOffscreenTargetDelete(&target);
  }
}

}  // namespace gl_camera_process_test
