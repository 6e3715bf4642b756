// The media layer's glue around one session's pair of video transport
// connections, and the process-wide sink of the network layer's log lines.
//
// CRTCTroxSendConnection owns the network layer's send connection: its
// process thread paces every outgoing video RTP packet and the sender's
// RTCP and hands each one back here (OnSendPacket), and this glue passes it
// to the session's video object, which protects it and gives it to the
// application's send function. CRTCTroxRecvConnection owns the receive
// connection: received packets enter the layer through InputPacket, the
// receiver's RTCP leaves through OnSendPacket, and its bandwidth estimate
// arrives through NotifyBandwidth. CRTCTroxConnection turns the layer's log
// lines into records of "qel_connection" and "qel_connection_error".
//
// The session (CMedia) creates one glue object of each kind, hands both to
// its video object and deletes them with itself. A glue object whose
// connection could not be created stays usable: every operation answers its
// neutral value.
//
// Threads: OnSendPacket and NotifyBandwidth run on the connections' process
// threads; InputPacket on the thread that delivers the received packet. The
// fields are written only by construction and destruction, so the glue
// keeps no lock of its own.
#ifndef MEDIA_VIDEO_RTC_TROX_CONNECTION_H
#define MEDIA_VIDEO_RTC_TROX_CONNECTION_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "transport/lumora/lmr_interfaces.h"
#include "transport/lumora/lmr_log.h"

class CRTCVideo;

// Results of the glue's operations towards the network layer.
constexpr int32_t kTroxGlueOk = 0;
constexpr int32_t kTroxGlueRefused = -1;
// DeleteStream's answer without a connection (the layer's bad-argument code).
constexpr int32_t kTroxGlueNoConnection = Lumora::LMR_ERR_BAD_ARGUMENT;

// Packet kinds on the boundary: RTCP is 1, anything else is RTP.
constexpr uint32_t kTroxPacketRtp = Lumora::LMR_PACKET_RTP;
constexpr uint32_t kTroxPacketRtcp = Lumora::LMR_PACKET_RTCP;

// The owner of packets that belong to no main stream (a data channel).
// Sessions pass none, so such packets are refused.
class IRtcTroxDataOwner {
 public:
  virtual ~IRtcTroxDataOwner() = default;
  virtual int32_t SendRtcp(uint32_t value, uint32_t streamId, uint32_t isRtcp, const uint8_t* data,
                           uint32_t length, uint32_t flag) = 0;
  virtual int32_t SendRtp(uint32_t value, const uint8_t* data, uint32_t length,
                          uint32_t flag) = 0;
  virtual int32_t RecvSideSendRtcp(uint32_t value, uint32_t streamId, uint32_t isRtcp,
                                   const uint8_t* data, uint32_t length, uint32_t flag) = 0;
};

class CRTCTroxSendConnection : public Lumora::LmrSendConnectionDataCallback,
                               public Lumora::LmrSendConnectionEventCallback {
 public:
  // The session's factory: null only when the glue itself cannot be
  // allocated (a failed library connection still yields a glue).
  static CRTCTroxSendConnection* Create(CRTCVideo* video);
  static void Destroy(CRTCTroxSendConnection* connection);

  // Creates the library connection and registers as its data callback.
  CRTCTroxSendConnection(CRTCVideo* video, IRtcTroxDataOwner* data);
  ~CRTCTroxSendConnection() override;
  CRTCTroxSendConnection(const CRTCTroxSendConnection&) = delete;
  CRTCTroxSendConnection& operator=(const CRTCTroxSendConnection&) = delete;

  // An outgoing packet of the connection (process thread). 0 when handed on,
  // -1 when nobody can take it (the packet is not sent).
  int32_t OnSendPacket(uint32_t connectionId, uint32_t streamId,
                       const Lumora::LmrPacket& packet) override;
  // Only logged: the send side does not act on its bandwidth.
  void NotifyBandwidth(const BweChangeInfo& netState, uint32_t bandwidth) override;

  // Bandwidth estimation start, minimum and maximum (kbit/s). 0.
  int32_t SetBweParams(uint32_t current, uint32_t minimum, uint32_t maximum);
  // The peer's RTCP for send stream `streamId`; nothing without a connection.
  void InputPacket(uint32_t streamId, const uint8_t* data, uint32_t length, uint32_t kind,
                   uint8_t flag);
  // A new library up stream; empty without a connection.
  std::shared_ptr<Lumora::LmrTroxUpStream> CreateStream(uint32_t& streamId);
  // The library's result; kTroxGlueNoConnection without a connection.
  int32_t DeleteStream(uint32_t streamId);
  // All zero without a connection.
  Lumora::LmrSendConnectionStatistics GetStatistics();
  void SetMutiStreamRTCPType(uint32_t type);
  // The send streams' SR/RR figures, forwarded to the video object.
  int32_t UpdateSrRrStatistics(int32_t lossRate, int32_t rtt, int32_t redRate, int32_t headRate);

  // The media layer's connection log level (0..3; others map like 2) and the
  // network layer's level derived from it. Any thread.
  static void SetPrintLevel(int32_t level);
  static int32_t GetPrintLevel();

  uint32_t GetConnectionId() const { return m_connectionId; }
  bool HasConnection() const { return m_troxSendConnectionUptr != nullptr; }

 private:
  uint32_t m_connectionId = 0;
  std::unique_ptr<Lumora::LmrTroxSendConnection> m_troxSendConnectionUptr;
  CRTCVideo* m_video;
  IRtcTroxDataOwner* m_data;
};

class CRTCTroxRecvConnection : public Lumora::LmrRecvConnectionDataCallback,
                               public Lumora::LmrRecvConnectionEventCallback {
 public:
  static CRTCTroxRecvConnection* Create(CRTCVideo* video);
  static void Destroy(CRTCTroxRecvConnection* connection);

  // Creates the library connection (asynchronous input) and registers as its
  // data callback and, with bandwidth notices on, as its event callback.
  CRTCTroxRecvConnection(CRTCVideo* video, IRtcTroxDataOwner* data);
  ~CRTCTroxRecvConnection() override;
  CRTCTroxRecvConnection(const CRTCTroxRecvConnection&) = delete;
  CRTCTroxRecvConnection& operator=(const CRTCTroxRecvConnection&) = delete;

  // The receiver's RTCP (process thread). Only RTCP may leave a receive
  // connection: other kinds are refused with -1.
  int32_t OnSendPacket(uint32_t connectionId, uint32_t streamId,
                       const Lumora::LmrPacket& packet) override;
  // The receive-side estimate, turned into the session's TMMBR report.
  void NotifyBandwidth(const BweChangeInfo& netState, uint32_t bandwidth) override;
  // The same with its result: -1 without a video object, else 0.
  int32_t ReportBandwidth(const BweChangeInfo* netState, uint32_t bandwidth);

  int32_t SetBweParams(uint32_t current, uint32_t minimum, uint32_t maximum);
  // Every received video packet of a track: kind 0 RTP, 1 RTCP.
  void InputPacket(uint32_t streamId, const uint8_t* data, uint32_t length, uint32_t kind,
                   uint8_t flag);
  std::shared_ptr<Lumora::LmrTroxDownStream> CreateStream(uint32_t& streamId);
  int32_t DeleteStream(uint32_t streamId);
  Lumora::LmrRecvConnectionStatistics GetStatistics();
  // A received RTP packet whose SSRC no receive track owns (loss estimate).
  void RecvRtpSnWithInvalidSsrc(const uint8_t* data, uint32_t length);
  void SetMutiStreamRTCPType(uint32_t type);

  uint32_t GetConnectionId() const { return m_connectionId; }
  bool HasConnection() const { return m_troxRecvConnectionUptr != nullptr; }

 private:
  uint32_t m_connectionId = 0;
  std::unique_ptr<Lumora::LmrTroxRecvConnection> m_troxRecvConnectionUptr;
  CRTCVideo* m_video;
  IRtcTroxDataOwner* m_data;
};

// Test control: called with each glue object (send or receive) that Destroy
// is about to delete; null removes it.
typedef void (*RtcTroxDestroyObserver)(const void* connection);
void RtcTroxSetDestroyObserverForTesting(RtcTroxDestroyObserver observer);

// The process-wide sink of the network layer's log lines.
class CRTCTroxConnection : public Lumora::VideoLogCallback {
 public:
  void OutputLog(uint32_t level, const char* text, uint32_t length) override;
  // One line of the layer: code 1 error, 2 warning, 3 information, others
  // debug; errors go to "qel_connection_error", the rest to "qel_connection".
  static void OnVideoLog(uint32_t level, const char* text);
  // Opens both connection logs at the stored level and registers the sink.
  static void OpenConnectionLog();
  // Unregisters the sink.
  static void CloseConnectionLog();
  static CRTCTroxConnection* Instance();
};

#endif  // MEDIA_VIDEO_RTC_TROX_CONNECTION_H
