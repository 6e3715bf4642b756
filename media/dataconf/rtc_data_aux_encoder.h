// The encoder control of the aux and data-conference up streams:
// CRTCDataConfEncoder wraps a video-engine encoder channel that someone else
// created (the screen-share component or the data conference) behind the
// encoder-control interface the network glue steers encoders with, so the
// glue can ask for key frames, long-term-reference updates and dropped
// frames, and the stream can set bit rates, register for the channel's
// encoded frames and read its statistics.
//
// The wrapper never creates, starts, stops or deletes the channel. Each
// operation is one engine call; a failure is reported once to the media
// layer's store of engine errors (video kind) and, for the four control
// operations, answered -1.
//
// Threads: no lock of its own. Key-frame, LTR and drop requests come from the
// network layer's notification threads, SetEncBitrate from the session
// queue, registration and statistics under the owning stream's encoder
// lock; the engine serialises access to the channel.
#ifndef MEDIA_DATACONF_RTC_DATA_AUX_ENCODER_H
#define MEDIA_DATACONF_RTC_DATA_AUX_ENCODER_H

#include <cstdint>

#include "media/dataconf/rtc_dataconf_codes.h"
#include "media/video/rtc_video_encoder.h"
#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/oxe_video_records.h"

class CRTCDataConfEncoder : public CRTCConnectionEncoder {
 public:
  // A wrapper over `handle`, or null when memory is short.
  static CRTCDataConfEncoder* Create(OXE_V_HANDLE handle);
  explicit CRTCDataConfEncoder(OXE_V_HANDLE handle) : m_handle(handle) {}
  // Leaves the channel and any registered callback alone (the owning stream
  // deregisters first).
  ~CRTCDataConfEncoder() override;
  CRTCDataConfEncoder(const CRTCDataConfEncoder&) = delete;
  CRTCDataConfEncoder& operator=(const CRTCDataConfEncoder&) = delete;

  // ---- control (0 or -1) ----
  int32_t SendKeyFrame() override;
  // `info` and `flag` go to the engine as received.
  int32_t SetLtrfInfo(uint64_t info, uint32_t flag) override;
  // The engine gets {total, encoder}.
  int32_t SetEncBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) override;
  // The channel drops its next frame.
  int32_t DropFrame() override;

  // ---- encoded frames and statistics ----
  // The engine's result; `user` is remembered only when it accepts. From
  // then on the engine calls `callback`(user, frame) on its encoding thread.
  int32_t RegisterEncoderDataCallBack(void* user, OXE_V_ENC_DATA_CALLBACK callback);
  // The engine's result.
  int32_t DeregisterEncoderDataCallback();
  // Statistics type 0 into `stat` (left as the engine left it on failure);
  // a null record calls nothing. Always 0.
  int32_t GetSendStatisticInfo(OXE_V_ENC_STATISTICS* stat);

  OXE_V_HANDLE Handle() const { return m_handle; }
  void* User() const { return m_user; }

 private:
  OXE_V_HANDLE m_handle;
  void* m_user = nullptr;
};

#endif  // MEDIA_DATACONF_RTC_DATA_AUX_ENCODER_H
