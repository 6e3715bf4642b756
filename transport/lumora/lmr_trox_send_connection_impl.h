// The send side of the video network layer.
//
// Owns one transport connection of direction 1 with its process thread
// (connection base), creates and keeps the up streams by stream id, takes
// the peer's RTCP for them (InputPacket), and hands every packet the
// transport connection sends to the media layer's
// LmrSendConnectionDataCallback, after the up stream has added its
// stream-id extension and padding block and checked the sending rhythm. The
// pacer's status reports become drop-frame notices to the up streams whose
// data piles up.
//
// Locks: the stream-table lock, the data-callback lock and the event lock,
// never nested in one another here. The stream-table lock is held while an
// up stream rewrites a packet and while it notifies a dropped frame.
#ifndef TRANSPORT_LUMORA_LMR_TROX_SEND_CONNECTION_IMPL_H
#define TRANSPORT_LUMORA_LMR_TROX_SEND_CONNECTION_IMPL_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "support/thread/rtc_lock.h"
#include "support/thread/callback_slot.h"
#include "transport/lumora/lmr_trox_common.h"
#include "transport/lumora/lmr_interfaces.h"
#include "transport/lumora/lmr_trox_up_stream_impl.h"

namespace Lumora {

class LmrTroxSendConnectionImpl : public LmrTroxSendConnection, public LmrTroxCommonConnection {
 public:
  // `clock` (null: the system clock) is given to the streams it creates.
  explicit LmrTroxSendConnectionImpl(platform::os::Clock* clock = nullptr);
  ~LmrTroxSendConnectionImpl() override;

  // Run by the factory: creates the transport connection and its thread.
  // Writes the connection id (0 on failure) to *connectionId.
  int32_t Initialize(uint32_t& connectionId, int32_t isDataConf);
  // In place of Initialize: takes `transport` (owned from now on) under
  // `connectionId` and starts no process thread, so the caller runs the
  // transport's processing turns (the layer on virtual time).
  int32_t AttachTransport(uint32_t connectionId, TroxConnection* transport);

  // LmrSendConnection / LmrTroxSendConnection.
  int32_t InputPacket(uint32_t streamId, const LmrPacket& packet) override;
  int32_t SetBweParams(const LmrBweParams& params) override;
  void RegisterDataCallback(LmrSendConnectionDataCallback* callback) override;
  void RegisterEventCallback(const LmrConnectionEventEnabled& enabled,
                             LmrSendConnectionEventCallback* callback) override;
  void SetMutiStreamRTCPType(uint32_t type) override;
  std::shared_ptr<LmrTroxUpStream> CreateStream(uint32_t& streamId) override;
  int32_t DeleteStream(uint32_t streamId) override;
  LmrSendConnectionStatistics GetStatistics() override;
  int32_t SetPacingParams(int32_t mode) override;

  // ConnectionOutputCallback / ConnectionNotifyCallback, on the process
  // thread.
  int32_t SendPacket(uint32_t connectionId, uint32_t streamId,
                     const TroxPacketInfo& packet) override;
  int32_t NotifyPacingStatus(uint32_t connectionId, const TroxPacingStatus& status) override;

 private:
  std::shared_ptr<LmrTroxUpStreamImpl> FindStream(uint32_t streamId);
  // Under the table lock: the streams whose queued frames pile up, into
  // `drop` (room for kMaxStreamSlots); their count.
  uint32_t StreamsToDropFrames(const TroxPacingStatus& status,
                               std::shared_ptr<LmrTroxUpStreamImpl>* drop);

  rtc_thread::RecursiveMutex streamTableLock_;
  std::unordered_map<uint32_t, std::shared_ptr<LmrTroxUpStreamImpl>> streams_;
  // Called with no lock of this layer held; clearing waits for a call in
  // flight.
  rtc_thread::CallbackSlot<LmrSendConnectionDataCallback> data_;
  rtc_thread::CallbackSlot<LmrSendConnectionEventCallback, LmrConnectionEventEnabled> events_;
  uint8_t isDataConf_ = 0;
};

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_TROX_SEND_CONNECTION_IMPL_H
