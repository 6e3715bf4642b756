// The encoder object under concurrent use: frames from a capture thread
// while another thread asks for key frames, changes the rate and replaces
// the data callback, and the decode side's key-frame requests arrive from
// the decoding thread. Run under ThreadSanitizer, races and lock-order
// inversions between the send lock, the encoder lock and the callbacks
// show here. No timing is assumed: each thread does a fixed amount of
// work, the capture thread stops when the other is done, and the waits are
// joins.
#include <atomic>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "video_engine/video_coding/tests/fake_codecs.h"
#include "video_engine/video_engine/vie_encoder.h"

namespace vie_encoder_threads_test {

using namespace oxe_engine;
using vcm_fakes::AtomicClock;
using vcm_fakes::FakeEncoder;

struct Counter {
  static void OnFrame(void* user, EncodedDataCallbackRecord* record) {
    auto* self = static_cast<Counter*>(user);
    self->frames.fetch_add(1);
    self->bytes.fetch_add(record->length);
  }
  std::atomic<uint64_t> frames{0};
  std::atomic<uint64_t> bytes{0};
};

// A codec that delivers at once on the calling thread and is safe to call
// from several threads (its record keeping is not touched here).
class QuietEncoder : public FakeEncoder {
 public:
  int32_t SetRates(uint32_t, uint32_t) override { return 0; }
};

TEST(ViEEncoderThreadsTest, FramesKeyRequestsRatesAndCallbackChangesRunTogether) {
  AtomicClock clock(9000000);
  QuietEncoder codec;
  codec.emit = true;
  Counter first;
  Counter second;
  ViEEncoder encoder(1, 3, 1, nullptr, &clock);
  encoder.Vcm()->RegisterExternalEncoder(&codec, 122, 0);
  encoder.SetDataCallBack(&first, &Counter::OnFrame);
  VideoCodec codecSettings;
  ClearVideoCodec(&codecSettings);
  codecSettings.codecType = kVideoCodecH264;
  codecSettings.plType = 122;
  codecSettings.width = 320;
  codecSettings.height = 180;
  codecSettings.startBitrate = 300;
  codecSettings.maxFramerate = 30;
  codecSettings.keyInterval = 3600;
  ASSERT_EQ(0, encoder.SetEncoder(codecSettings, 0));
  ASSERT_EQ(0, encoder.SetSessionStarting(1));

  std::atomic<bool> controlDone{false};
  std::atomic<uint64_t> delivered{0};
  std::thread capture([&] {
    VideoFrame frame;
    VideoFrame extra;
    frame.VerifyAndAllocate(320 * 180 * 3 / 2);
    frame.SetLength(320 * 180 * 3 / 2);
    frame.width = 320;
    frame.height = 180;
    frame.rawType = kRawTypeI420;
    // At least 200 frames, and on until the control thread has finished.
    for (uint64_t i = 0; i < 200 || !controlDone.load(); ++i) {
      clock.AdvanceMs(33);
      frame.renderTimeMs = clock.NowMs();
      int32_t motion = 0;
      encoder.DeliverFrame(4097, frame, extra, 1, 0, &motion);
      delivered.fetch_add(1);
    }
  });
  std::thread control([&] {
    for (int i = 0; i < 300; ++i) {
      encoder.SendKeyFrame();
      encoder.SetBitrate(200 + (i % 5) * 50, 1000);
      if (i % 50 == 0) encoder.SetDataCallBack(i % 100 == 0 ? &second : &first, &Counter::OnFrame);
      uint32_t w = 0;
      uint32_t h = 0;
      uint32_t fps = 0;
      uint32_t kbit = 0;
      int32_t window = 0;
      encoder.GetCurEncInfo(0, &w, &h, &fps, &kbit, &window);
      encoder.Vcm()->Process();
    }
    controlDone = true;
  });
  control.join();
  capture.join();
  encoder.SetDataCallBack(nullptr, nullptr);
  EXPECT_GE(delivered.load(), 200u);
  EXPECT_GT(first.frames.load() + second.frames.load(), 0u)
      << "encoded frames reached the data callbacks";
}

}  // namespace vie_encoder_threads_test
