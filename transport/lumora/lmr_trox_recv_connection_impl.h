// The receive side of the video network layer.
//
// Owns one transport connection of direction 2 with its process thread
// (connection base), creates and keeps the down streams by stream id, and
// routes every received packet of the media layer into the transport: RTP
// to the transport connection (which finds the stream by SSRC) after the
// down stream has inspected it, RTCP to the named stream's transport
// stream. With asynchronous input each down stream gets its own input queue
// and thread (LmrInputPacketAsync), so the caller returns at once. The RTCP
// the receive side builds goes to the media layer's
// LmrRecvConnectionDataCallback, the receive-side bandwidth estimate to its
// LmrRecvConnectionEventCallback.
//
// Locks: the stream table is guarded by a read-write lock (shared for
// packet routing, so streams route in parallel from their input threads;
// exclusive for creation and deletion). The input table has its own mutex,
// never held together with the stream-table lock.
#ifndef TRANSPORT_LUMORA_LMR_TROX_RECV_CONNECTION_IMPL_H
#define TRANSPORT_LUMORA_LMR_TROX_RECV_CONNECTION_IMPL_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "support/thread/rtc_lock.h"
#include "support/thread/callback_slot.h"
#include "transport/lumora/lmr_trox_common.h"
#include "transport/lumora/lmr_input_packet_async.h"
#include "transport/lumora/lmr_interfaces.h"
#include "transport/lumora/lmr_rw_lock.h"
#include "transport/lumora/lmr_trox_down_stream_impl.h"

namespace Lumora {

class LmrTroxRecvConnectionImpl : public LmrTroxRecvConnection,
                                  public LmrTroxCommonConnection,
                                  public LmrInputPacketAsyncCallback {
 public:
  // `clock` (null: the system clock) is given to the streams it creates.
  explicit LmrTroxRecvConnectionImpl(platform::os::Clock* clock = nullptr);
  ~LmrTroxRecvConnectionImpl() override;

  // Run by the factory. Writes the connection id (0 on failure).
  int32_t Initialize(uint32_t& connectionId, int32_t enableAsyncInput, int32_t isDataConf);
  // In place of Initialize: takes `transport` (owned from now on) under
  // `connectionId` and starts no process thread, so the caller runs the
  // transport's processing turns (the layer on virtual time).
  int32_t AttachTransport(uint32_t connectionId, TroxConnection* transport, bool enableAsyncInput);

  // LmrRecvConnection / LmrTroxRecvConnection.
  int32_t InputPacket(uint32_t streamId, const LmrPacket& packet) override;
  int32_t SetBweParams(const LmrBweParams& params) override;
  void RegisterDataCallback(LmrRecvConnectionDataCallback* callback) override;
  void RegisterEventCallback(const LmrConnectionEventEnabled& enabled,
                             LmrRecvConnectionEventCallback* callback) override;
  int32_t RecvRtpSnWithInvalidSsrc(const uint8_t* data, uint32_t length) override;
  int32_t SetMutiStreamRTCPType(uint32_t type) override;
  std::shared_ptr<LmrTroxDownStream> CreateStream(uint32_t& streamId) override;
  int32_t DeleteStream(uint32_t streamId) override;
  LmrRecvConnectionStatistics GetStatistics() override;

  // ConnectionOutputCallback / ConnectionNotifyCallback, on the process
  // thread.
  int32_t SendPacket(uint32_t connectionId, uint32_t streamId,
                     const TroxPacketInfo& packet) override;
  void NotifyBandwidth(const BweChangeInfo& info, uint32_t connectionId,
                       uint32_t bandwidth) override;

  // LmrInputPacketAsyncCallback, on a stream's input thread.
  int32_t OnInputPacketAsync(int32_t streamId, LmrPacket& packet) override;

 private:
  int32_t InputPacketToTrox(uint32_t streamId, const LmrPacket& packet);

  RwLock streamTableLock_;
  std::unordered_map<uint32_t, std::shared_ptr<LmrTroxDownStreamImpl>> streams_;
  rtc_thread::RecursiveMutex inputTableLock_;
  std::unordered_map<uint32_t, std::unique_ptr<LmrInputPacketAsync>> inputs_;
  // Called with no lock of this layer held; clearing waits for a call in
  // flight.
  rtc_thread::CallbackSlot<LmrRecvConnectionDataCallback> data_;
  rtc_thread::CallbackSlot<LmrRecvConnectionEventCallback, LmrConnectionEventEnabled> events_;
  bool enableAsyncInput_ = false;
  uint8_t isDataConf_ = 0;
};

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_TROX_RECV_CONNECTION_IMPL_H
