// The frame-dump recorders of the channel functions: a recorder's stop (also
// while a frame is written), and the codec interface's recorder points of a
// decode channel (before each decode, the decoded-data slot).
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/video_coding/tests/fake_codecs.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_engine/data_pre_recode.h"
#include "video_engine/video_engine/tests/dump_pipe.h"
#include "video_engine/video_engine/video_engine_errors.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_channel.h"
#include "video_engine/video_engine/vie_channel_manager.h"

namespace vie_codec_pre_record_test {
namespace {

using namespace oxe_engine;

// Two tests drive a DataPreRecode directly: a frame goes in through OutputHookData, Stop or Reset
// ends the dump, and the file's bytes and the recorder's flags are compared. The third builds a
// whole engine, sends encoded frames through InputData into a fake decoder and reads what a hook
// on either side of the decode noted. Set-up comes first in each: directory and parameters before
// a frame, decoder and receive codec before the start flag, hooks before the input they should
// see.
constexpr uint8_t kPt = 101;

// Notes only length and type, so the checks never touch a frame's bytes after the call that
// delivered it. The vectors have no lock: the test reads them right after InputData returns and so
// relies on the decode being finished by then.
class RecordingHook : public DataHook {
 public:
  void OutputHookData(DataHookFrame& frame) override {
    lengths.push_back(frame.length);
    types.push_back(frame.type);
  }
  std::vector<uint32_t> lengths;
  std::vector<int32_t> types;
};

TEST(ChannelRecorders, StoppedRecorderWritesNothingUntilReset) {
  rtc_testing::TempDir dir("pre_record");
  DataPreRecode dump;
  ASSERT_EQ(dump.SetDumpDirectory(dir.path().c_str()), kViEOk);
  dump.SetParam(4, kDumpDecoderInput);
  std::string bytes = "AB";
  DataHookFrame frame;
  frame.type = kHookTypeEncoded;
  frame.data = reinterpret_cast<uint8_t*>(bytes.data());
  frame.size = 2;
  frame.length = 2;
  dump.OutputHookData(frame);
  EXPECT_TRUE(dump.FileOpen());
  dump.Stop();
  EXPECT_FALSE(dump.FileOpen()) << "the stop closes the file";
  EXPECT_TRUE(dump.Done());
  // This frame comes after the stop and must leave the file alone: two bytes, not "ABAB".
  dump.OutputHookData(frame);
  EXPECT_EQ(rtc_testing::ReadFile(dir.File("DecIn_4.h264")), "AB");
  dump.Reset();
  dump.OutputHookData(frame);
  dump.Stop();
  EXPECT_EQ(rtc_testing::ReadFile(dir.File("DecIn_4.h264")), "AB") << "a reset starts a new dump";
}

// The API thread stops or re-arms a recorder while the frame thread writes
// a frame into its dump (held inside that write by a pipe that fills): the
// file is closed once the write ended, with the whole frame in it, and the
// recorder is idle (stop) or armed for a new dump (reset).
TEST(ChannelRecorders, StopOrResetWhileAFrameIsWritten) {
  struct Case {
    const char* name;
    void (*act)(DataPreRecode* dump);
    bool done_after;
  } cases[] = {
      {"stop", [](DataPreRecode* dump) { dump->Stop(); }, true},
      {"reset", [](DataPreRecode* dump) { dump->Reset(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rtc_testing::TempDir dir("pre_record_write");
    DataPreRecode dump;
    ASSERT_EQ(dump.SetDumpDirectory(dir.path().c_str()), kViEOk);
    dump.SetParam(4, kDumpDecoderInput);
    // The pipe takes the very path the recorder will open for its dump, so it has to exist before
    // the first frame is handed over.
    dump_pipe_testing::DumpPipe pipe(dir.File("DecIn_4.h264"));
    ASSERT_TRUE(pipe.Made());
    pipe.StartReading();
    // Larger than the pipe holds, so the write cannot end before Drain. Only the byte count is
    // compared later, not the value.
    std::vector<uint8_t> bytes(dump_pipe_testing::kFrameLargerThanThePipe, 0x5A);
    DataHookFrame frame;
    frame.type = kHookTypeEncoded;
    frame.data = bytes.data();
    frame.size = static_cast<uint32_t>(bytes.size());
    frame.length = frame.size;
    std::atomic<bool> written{false};
    std::thread writer([&] {
      dump.OutputHookData(frame);
      written.store(true);
    });
    // Ensures the frame thread is inside its write before the other call starts. The result is
    // only checked after the joins: a fatal assertion here would return with joinable threads, and
    // their destructors would terminate the process.
    const bool writing = pipe.WaitForFirstBytes();
    std::atomic<bool> acted{false};
    // Stop and Reset may wait for the write, which needs the Drain below, so calling them on this
    // thread could hang the test.
    std::thread acting([&] {
      c.act(&dump);
      acted.store(true);
    });
    pipe.Drain();
    if (!rtc_testing::WaitUntil([&] { return written.load() && acted.load(); })) {
      // Stuck threads cannot be joined, and they still refer to this frame's locals, so returning
      // is no option either. The process ends here, with stdout flushed first because abort does
      // not do it.
      writer.detach();
      acting.detach();
      ADD_FAILURE() << "the write or the " << c.name << " never returned";
      fflush(stdout);
      std::abort();
    }
    writer.join();
    acting.join();
    EXPECT_TRUE(writing) << "the frame was never written into the dump";
    EXPECT_TRUE(pipe.WaitForEnd()) << "the dump was not closed";
    EXPECT_EQ(pipe.BytesRead(), bytes.size()) << "the frame's write was cut";
    EXPECT_EQ(dump.Done(), c.done_after);
    EXPECT_FALSE(dump.FileOpen());
  }
}

// Owns the engine and two of its interfaces, and gives the interfaces back before the engine is
// deleted. The constructor uses EXPECT because a fatal assertion only compiles in a function
// returning void.
struct Engine {
  Engine() : engine(VideoEngine::Create()) {
    base = ViEBase::GetInterface(engine);
    codec = ViECodec::GetInterface(engine);
    EXPECT_EQ(base->Init(), 0);
  }
  ~Engine() {
    codec->Release();
    base->Release();
    VideoEngine::Delete(engine);
  }
  VideoEngineImpl* engine;
  ViEBase* base;
  ViECodec* codec;
};

TEST(ChannelRecorders, DecodeChannelRecorderPointsSeeItsFramesUntilDetached) {
  Engine e;
  int32_t channel = -1;
  ASSERT_EQ(e.base->CreateDecChannel(&channel, 0), 0);
  vcm_fakes::FakeDecoder decoder;
  {
    // The same payload type kPt goes into this registration, the receive codec and each input
    // frame; that is what leads the frames to the fake decoder.
    ViEChannelManagerScoped scoped(*e.engine->channel_manager());
    scoped.Channel(channel)->CodingModule()->RegisterExternalDecoder(&decoder, kPt, 0);
  }
  VideoCodec codec;
  ClearVideoCodec(&codec);
  codec.codecType = kVideoCodecH264;
  codec.plType = kPt;
  ASSERT_EQ(e.codec->SetReceiveCodec(channel, codec), 0);
  ASSERT_EQ(e.codec->SetDecodeStartFlag(channel, 1), 0);

  RecordingHook input;
  RecordingHook output;
  ASSERT_EQ(e.codec->SetDecInPreRecord(channel, &input), 0);
  ASSERT_EQ(e.codec->SetDecOutPreRecord(channel, &output), 0);
  std::vector<uint8_t> key = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE,
                              0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
  DecoderInputRecord frame;
  frame.data = key.data();
  frame.length = static_cast<int32_t>(key.size());
  frame.payloadType = kPt;
  frame.timeStamp = 3000;
  frame.frameType = 0;
  ASSERT_EQ(e.codec->InputData(channel, frame), 0);
  ASSERT_EQ(input.lengths.size(), 1u) << "the input point sees the encoded frame";
  EXPECT_EQ(input.lengths[0], key.size());
  EXPECT_EQ(input.types[0], kHookTypeEncoded);
  ASSERT_EQ(output.lengths.size(), 1u) << "the output point sees the decoded picture";
  // 384 bytes for a 16x16 I420 picture: 256 of luma and two chroma planes of 64.
  EXPECT_EQ(output.lengths[0], 16u * 16u * 3 / 2);

  ASSERT_EQ(e.codec->SetDecInPreRecord(channel, nullptr), 0);
  ASSERT_EQ(e.codec->SetDecOutPreRecord(channel, nullptr), 0);
  frame.timeStamp = 6000;
  frame.frameType = 1;
  // Byte 4 follows the first start code; the new header byte goes with frameType 1. The input must
  // still succeed, while both hooks stay at one entry.
  key[4] = 0x41;
  ASSERT_EQ(e.codec->InputData(channel, frame), 0);
  EXPECT_EQ(input.lengths.size(), 1u);
  EXPECT_EQ(output.lengths.size(), 1u);

  EXPECT_EQ(e.codec->SetDecInPreRecord(channel + 50, &input), -1);
  EXPECT_EQ(e.base->LastError(), kViECodecInvalidChannelId);
  // Locals go in reverse order, so the decoder and hooks disappear before the engine does. The
  // channel is deleted while they still exist.
  EXPECT_EQ(e.base->DeleteDecChannel(channel), 0);
}

}  // namespace
}  // namespace vie_codec_pre_record_test
