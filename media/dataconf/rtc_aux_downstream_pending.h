// The receive side of the aux media session that has not landed yet: the
// down stream of one remote share (CRTCAuxDownStream) and the session's
// receive connection onto the video network layer
// (CRTCDataTroxRecvConnection).
//
// Both are declared here with the state and operations the session uses.
// Until the receive side lands, a down stream never takes a share: its
// OpenDownStreamAux answers "not available" and leaves the slot free, so the
// session's slots stay unused and no remote share is received. The session
// makes no receive connection. When the receive side lands, its real headers
// replace this file (same class and operation names) and the session code
// stays as it is.
//
// Test seam: the operations are virtual and the session makes its slots
// through a replaceable factory, so a test can watch the session steer two
// recording slots.
#ifndef MEDIA_DATACONF_RTC_AUX_DOWNSTREAM_PENDING_H
#define MEDIA_DATACONF_RTC_AUX_DOWNSTREAM_PENDING_H

#include <atomic>
#include <cstdint>

#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_share_records.h"

class CMediaAux;
class CRTCDataConfAuxSrtp;

// The session's receive connection (not made until the receive side lands).
class CRTCDataTroxRecvConnection {
 public:
  virtual ~CRTCDataTroxRecvConnection() = default;
};

// The down stream of one remote share, held in one of the session's two
// slots. A slot is in use while its SSRC is non-zero. Runs on the session's
// queue thread; the flags are read from other threads.
class CRTCAuxDownStream {
 public:
  explicit CRTCAuxDownStream(CMediaAux* owner) : m_owner(owner) {}
  virtual ~CRTCAuxDownStream() = default;
  CRTCAuxDownStream(const CRTCAuxDownStream&) = delete;
  CRTCAuxDownStream& operator=(const CRTCAuxDownStream&) = delete;

  void SetRecvConnection(CRTCDataTroxRecvConnection* connection) { m_recvConnection = connection; }
  void SetAuxSrtp(CRTCDataConfAuxSrtp* srtp) { m_auxSrtp = srtp; }

  // The aux half: takes the share of `desc` (SSRC, user number, size,
  // render). Not available yet: -1, the slot stays free.
  virtual int32_t OpenDownStreamAux(const AuxDownStreamDesc& desc);
  // Tells the aux manager the share is no longer received; frees the
  // share's state.
  virtual void CloseDownStreamAux(uint32_t reset);
  // The network half, opened with the record's copy; -1 until it lands.
  virtual int32_t OpenDownStreamTrox(const AuxDownStreamParams& params);
  // Closes the network half and frees the slot (SSRC 0).
  virtual void CloseDownStreamTrox();
  // A new render target or size for the share already held.
  virtual void UpdateDownStream(const AuxDownStreamDesc& desc);
  virtual void StartQosTimer() {}
  virtual void SendIdrRequest() {}
  virtual void ResetExpectFrameRateCount() {}
  virtual void SendExpectFrameRate(uint32_t frameRate) { (void)frameRate; }
  virtual void ChangeFramePolicy() {}
  virtual void SetDotFeq(uint32_t frequency) { (void)frequency; }
  // current, 256 and maximum to the receive connection's estimator.
  virtual void UpdateMaxRecvBandwidth(uint32_t current, uint32_t maximum) {
    (void)current;
    (void)maximum;
  }
  // True when the slot has no decoder or another one than described.
  virtual bool IsDecoderChanged(uint64_t decoder, uint32_t width, uint32_t height) {
    (void)decoder;
    (void)width;
    (void)height;
    return true;
  }
  // One entry of the session's QoS answer (an AuxCodecQosInfo).
  virtual void GetDecoderQosInfo(void* info) { (void)info; }

  uint32_t Ssrc() const { return m_ssrc.load(); }
  uint64_t UserNo() const { return m_userNo.load(); }
  bool AuxOpened() const { return m_auxOpened.load() != 0; }
  bool IsStarted() const { return m_isStarted.load() != 0; }

  // How the session makes its slots; null restores the default.
  using Factory = CRTCAuxDownStream* (*)(CMediaAux* owner);
  static void SetFactoryForTesting(Factory factory);
  static CRTCAuxDownStream* Make(CMediaAux* owner);

 protected:
  CMediaAux* const m_owner;
  CRTCDataTroxRecvConnection* m_recvConnection = nullptr;
  CRTCDataConfAuxSrtp* m_auxSrtp = nullptr;
  std::atomic<uint32_t> m_ssrc{0};
  std::atomic<uint64_t> m_userNo{0};
  std::atomic<uint32_t> m_auxOpened{0};
  std::atomic<uint32_t> m_isStarted{0};
};

#endif  // MEDIA_DATACONF_RTC_AUX_DOWNSTREAM_PENDING_H
