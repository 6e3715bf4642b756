// Encoded frames kept by an encoder's data callback for the test's thread
// to feed to a decoder, as the media layer's network threads do: the
// callback copies each frame and its decoder record under a lock, and the
// test takes what has come so far.
#ifndef VIDEO_ENGINE_ENGINE_TESTS_OXE_ENCODED_FRAMES_H
#define VIDEO_ENGINE_ENGINE_TESTS_OXE_ENCODED_FRAMES_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_engine.h"

namespace oxe_engine_testing {

// An encoder's parameters as the engine tests set them: `type` at
// `width` x `height`, 30 frames a second, `kbit` kbit/s as both the rate
// and its ceiling, a key frame every `keyInterval` frames (0: the
// encoder's own choice).
inline OXE_V_ENC_PARAMS TestEncoderParams(uint32_t type, uint32_t width, uint32_t height,
                                          uint32_t kbit, uint32_t keyInterval,
                                          uint32_t payloadType) {
  OXE_V_ENC_PARAMS p;
  memset(&p, 0, sizeof(p));
  p.eCodecType = type;
  p.uiPayloadType = payloadType;
  p.uiWidth = width;
  p.uiHeight = height;
  p.fFrameRate = 30.0f;
  p.uiBitRate = kbit;
  p.uiMaxBitRate = kbit;
  p.uiKeyInterval = keyInterval;
  return p;
}

// A decoder's parameters as the engine tests set them: software H.264,
// pictures up to 1280x720.
inline OXE_V_DEC_PARAMS TestDecoderParams(uint32_t payloadType) {
  OXE_V_DEC_PARAMS p;
  memset(&p, 0, sizeof(p));
  p.eCodecType = OXE_V_DECODER_H264_SW;
  p.uiPayloadType = payloadType;
  p.uiMaxWidth = 1280;
  p.uiMaxHeight = 720;
  return p;
}

// Sets a created decoder up with TestDecoderParams and starts it: 0, or
// the answer of the call that failed.
inline int32_t StartTestDecoder(OXE_V_HANDLE dec, uint32_t payloadType) {
  OXE_V_DEC_PARAMS p = TestDecoderParams(payloadType);
  const int32_t set = OXE_V_Decoder_SetParams(dec, &p);
  return set != 0 ? set : OXE_V_Decoder_Start(dec);
}

// Creates the capture of camera `cameraId` and sets it to `width` x
// `height` at `fps` frames a second, as the engine tests do: 0, or the
// answer of the call that failed (`*cap` is then whatever the create left).
inline int32_t CreateTestCapture(const char* cameraId, uint32_t width, uint32_t height,
                                 uint32_t fps, OXE_V_HANDLE* cap) {
  OXE_V_CAMERA_INFO cam;
  memset(&cam, 0, sizeof(cam));
  snprintf(cam.szCameraID, sizeof(cam.szCameraID), "%s", cameraId);
  const int32_t created = OXE_V_Capture_Create(cap, &cam, 0);
  if (created != 0) return created;
  OXE_V_CAPTURE_PARAMS p;
  memset(&p, 0, sizeof(p));
  p.uiWidth = width;
  p.uiHeight = height;
  p.uiFrameRate = fps;
  return OXE_V_Capture_SetParams(*cap, &p);
}

struct EncodedFrames {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<OXE_V_DEC_INPUT_FRAME> records;
  std::atomic<uint32_t> encoded{0};

  // The encoder's data callback; `user` is the EncodedFrames.
  static void Keep(uint64_t user, const ::EncodedDataCallbackRecord* record) {
    EncodedFrames* self = reinterpret_cast<EncodedFrames*>(user);
    OXE_V_DEC_INPUT_FRAME frame;
    memset(&frame, 0, sizeof(frame));
    frame.uiLength = record->uiLength;
    frame.uiTimeStamp = record->uiRtpTimeStamp;
    frame.ucFrameFlag = static_cast<uint8_t>(record->iPayloadType);
    frame.uiFrameType = record->uiFrameType;
    {
      std::lock_guard<std::mutex> hold(self->mutex);
      self->frames.emplace_back(record->pData, record->pData + record->uiLength);
      self->records.push_back(frame);
    }
    self->encoded.fetch_add(1);
  }

  // The records kept so far, each pointing into its bytes, which `bytes`
  // holds for as long as the records are used.
  std::vector<OXE_V_DEC_INPUT_FRAME> Take(std::vector<std::vector<uint8_t>>* bytes) {
    std::vector<OXE_V_DEC_INPUT_FRAME> now;
    {
      std::lock_guard<std::mutex> hold(mutex);
      bytes->clear();
      bytes->swap(frames);
      now.swap(records);
    }
    for (size_t i = 0; i < now.size(); ++i) now[i].pcData = (*bytes)[i].data();
    return now;
  }
};

// One key frame of a `width` x `height` picture (an I420 gradient) from the
// running engine's own software H.264 encoder channel, made and deleted
// here; empty when none came (the failed expectation says why).
inline std::vector<uint8_t> EncodeTestKeyFrame(uint32_t width, uint32_t height,
                                               uint32_t payloadType) {
  EncodedFrames sink;
  OXE_V_HANDLE enc = nullptr;
  EXPECT_EQ(OXE_V_Encoder_Create(&enc), 0);
  OXE_V_ENC_PARAMS p = TestEncoderParams(OXE_V_ENCODER_H264_SW, width, height, 600, 100, payloadType);
  EXPECT_EQ(OXE_V_Encoder_SetParams(enc, &p), 0);
  EXPECT_EQ(OXE_V_Encoder_SetDataCallBack(enc, reinterpret_cast<uint64_t>(&sink),
                                          &EncodedFrames::Keep),
            0);
  EXPECT_EQ(OXE_V_Encoder_Start(enc), 0);
  std::vector<uint8_t> picture(width * height * 3 / 2);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(16 + i % 200);
  // The encoder keeps to its frame rate and drops what comes faster: the
  // picture is offered until one was sent.
  EXPECT_TRUE(rtc_testing::WaitUntil([&] {
    OXE_V_ENC_INPUT_FRAME in{100, width, height, picture.data(),
                             static_cast<uint32_t>(picture.size())};
    EXPECT_EQ(OXE_V_Encoder_InputData(enc, &in), 0);
    return sink.encoded.load() >= 1;
  }));
  EXPECT_EQ(OXE_V_Encoder_Delete(enc), 0);
  std::vector<std::vector<uint8_t>> bytes;
  sink.Take(&bytes);
  return bytes.empty() ? std::vector<uint8_t>() : bytes[0];
}

}  // namespace oxe_engine_testing

#endif  // VIDEO_ENGINE_ENGINE_TESTS_OXE_ENCODED_FRAMES_H
