// The media layer's glue around one receive stream of the video network
// layer (Lumora::LmrTroxDownStream).
//
// A receive track (rtc_video_down_stream.h) creates it on its receive
// connection, sets the stream up through it and starts it; from then on the
// layer's frame thread hands every complete frame to OnProcessedData, which
// gives it to the track's decoder (rtc_video_decoder.h), and the layer's
// input and process threads report the sender's user stream ids and type,
// the layer's own key-frame requests and jitter-buffer re-initialisation.
// With end-to-end encryption on, each assembled frame is decrypted through
// the owner's payload hook before it is handed out.
//
// Threads: set-up on "rtc_m_v"; OnProcessedData and DecryptPayload on the
// stream's frame thread; the notices on the layer's threads. The track and
// the decoder are reached through callback slots: every notice and frame
// goes out with no lock of the glue held (the track and the decoder take
// their own locks there), and DeregisterDownStream and ConnectDecoder wait
// for a call in progress on another thread, so the old track or decoder is
// free to go once they return. A track may deregister from inside its own
// notice.
#ifndef MEDIA_VIDEO_RTC_VIDEO_TROX_DOWN_STREAM_H
#define MEDIA_VIDEO_RTC_VIDEO_TROX_DOWN_STREAM_H

#include <cstdint>
#include <memory>
#include <mutex>

#include "media/video/rtc_video_codes.h"
#include "media/common/media_callback_slot.h"
#include "transport/lumora/lmr_interfaces.h"

class CRTCTroxRecvConnection;
class CRTCVideoBase;
class CRTCVideoDecoder;
class CRTCVideoDownStream;

// Result codes: rtc_video_codes.h.

// Frame types of the engine's decoder input, from the layer's frame types.
constexpr uint32_t kRtcEngineFrameKey = 0;
constexpr uint32_t kRtcEngineFrameNonKey1 = 1;
constexpr uint32_t kRtcEngineFrameNonKey2 = 2;
constexpr uint32_t kRtcEngineFrameOther = 3;


// What the glue and the tracks ask of the receive connection: the
// connection's own operations by default; tests install a table that
// reaches a network layer on virtual time.
struct RtcRecvConnectionOps {
  std::shared_ptr<Lumora::LmrTroxDownStream> (*createStream)(CRTCTroxRecvConnection* connection,
                                                             uint32_t& streamId);
  int32_t (*deleteStream)(CRTCTroxRecvConnection* connection, uint32_t streamId);
  void (*inputPacket)(CRTCTroxRecvConnection* connection, uint32_t streamId,
                      const uint8_t* packet, uint32_t length, uint32_t kind, uint32_t flag);
  uint32_t (*connectionId)(const CRTCTroxRecvConnection* connection);
};
const RtcRecvConnectionOps* RtcRecvConnection();
// Null restores the default.
void RtcSetRecvConnectionOpsForTesting(const RtcRecvConnectionOps* ops);

class CRTCVideoTroxDownStream : public Lumora::LmrDownStreamDataCallback,
                                public Lumora::LmrDownStreamEventCallback,
                                public Lumora::LmrPayloadDecrypt {
 public:
  // Neither is owned; `owner` decrypts payloads (may be null).
  CRTCVideoTroxDownStream(CRTCTroxRecvConnection* recvConnection, CRTCVideoBase* owner);
  // Deletes the library stream from the receive connection.
  ~CRTCVideoTroxDownStream() override;
  CRTCVideoTroxDownStream(const CRTCVideoTroxDownStream&) = delete;
  CRTCVideoTroxDownStream& operator=(const CRTCVideoTroxDownStream&) = delete;

  // ---- set-up ("rtc_m_v") ----
  // Creates the library stream and registers the callbacks. 0 with the
  // stream id written; -1.
  int32_t Initialize(uint32_t& streamId);
  int32_t RegisterPayloadDecrypt();
  int32_t UnregisterPayloadDecrypt();
  int32_t Start();
  int32_t Stop();
  int32_t SetRtpParam(const Lumora::LmrDownRtpParam& param);
  int32_t SetRtpDynamicParam(const Lumora::LmrRtpDynamicParam& param);
  // Asks the sender for a key frame (the layer limits it to one a second).
  int32_t SendIdrRequest();
  // Null disconnects; returns once no frame is being handed to the old one.
  void ConnectDecoder(CRTCVideoDecoder* decoder);
  int32_t SetIsZero(uint32_t isZero);
  // All zero when the stream is gone.
  Lumora::LmrDownStreamStatistics GetStatistics();
  int32_t RegisterDownStream(CRTCVideoDownStream* stream);
  // Returns once no notice is being delivered to the track on another thread.
  void DeregisterDownStream();
  // The user stream id announced for exactly that RTP time stamp; 0.
  uint64_t GetUserStreamID(uint32_t timeStamp);
  uint32_t GetStreamId() const { return m_uiStreamId; }

  // ---- the layer's callbacks ----
  void OnProcessedData(const Lumora::LmrProcessedFrame& frame) override;
  void NotifyUserDefinedStreamId(uint32_t timeStamp, uint64_t userStreamId) override;
  void NotifyUserStreamType(uint32_t streamType) override;
  void NotifySendIdrRequest(uint32_t reason) override;
  void JbReinitDotdata(int32_t count) override;
  int32_t DecryptPayload(Lumora::LmrPayloadData& payload) override;
  // The codec-type, jitter-buffer level and decode-time notices keep the
  // layer's no-effect defaults.

  // The frame path with its result: 0, the decoder's result, or -1 without
  // a decoder.
  int32_t DeliverFrame(const Lumora::LmrProcessedFrame& frame);
  // The track's stream-type notice with its result (-1 without a track).
  int32_t DeliverUserStreamType(uint32_t streamType);

 private:
  std::shared_ptr<Lumora::LmrTroxDownStream> LockStream(const char* caller);

  CRTCTroxRecvConnection* m_pRecvConnection = nullptr;
  uint32_t m_uiStreamId = 0;
  uint32_t m_uiFrameCount = 0;
  std::weak_ptr<Lumora::LmrTroxDownStream> m_troxDownStream;
  MediaCallbackSlot<CRTCVideoDecoder> m_decoder;
  MediaCallbackSlot<CRTCVideoDownStream> m_stream;
  CRTCVideoBase* m_pOwner = nullptr;
  // RTP time stamp -> user stream id announced from that frame on. The
  // sender may announce with every frame, and announcements arrive on the
  // packet path: a fixed ring of the latest ones, never a heap allocation.
  struct UserStreamIdEntry {
    uint32_t timeStamp;
    uint64_t userStreamId;
  };
  static constexpr uint32_t kUserStreamIdSlots = 128;
  std::mutex m_idLock;
  UserStreamIdEntry m_userStreamIds[kUserStreamIdSlots] = {};
  uint32_t m_uiUserStreamIdCount = 0;  // entries in use
  uint32_t m_uiUserStreamIdNext = 0;   // slot the next announcement takes
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_TROX_DOWN_STREAM_H
