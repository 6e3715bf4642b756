/*
 * Keeps audio streams in a table keyed by SSRC: update requests create, change and close them,
 * incoming packets are routed to them, and the application's data callbacks are hooked to their
 * engine channels. A coder has to be opened before an update can create a stream, and a new stream
 * takes a share of it, so the manager can drop its own share first. The table owns one reference
 * per stream; a look-up adds another that the caller gives back, which lets a stream taken out by
 * a close live until its last user is done. Callbacks, interrupt flags and the local SSRC are
 * atomics read outside the table's lock. Closing takes streams out under the lock and shuts their
 * channels after it is dropped.
 */
#include "media/audio/rtc_audio_stream_mgr.h"

#include <cstring>
#include <new>
#include <vector>

#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_downstream.h"
#include "media/audio/rtc_audio_upstream.h"
#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/common/media_rtp.h"
#include "media/common/media_utils.h"
#include "support/securec/securec.h"

namespace {

constexpr int32_t kDefaultGainTenths = 10;
constexpr int32_t kRtcpSenderReport = 200;
constexpr int32_t kRtcpReceiverReport = 201;
// A muted-SSRC list never holds more SSRCs than a packet buffer.
constexpr size_t kMutedListRoom = RTC_AUDIO_PACKET_BUFFER / sizeof(uint32_t);

// One value for the whole process, shared by all managers: the input scale that was last asked for
// on any channel.
std::atomic<float> g_lastInputScale{1.0f};

// Turns a gain in tenths into the engine's factor: 15 gives 1.5 and 0 gives 0.0. Any negative gain
// becomes exactly -1.0, so -5 does not reach the engine as -0.5.
float ScaleOf(int32_t gainTenths) {
  const float scale = static_cast<float>(gainTenths) / 10.0f;
  return scale < 0.0f ? -1.0f : scale;
}

// Shared and exclusive holds of the manager's lock for a scope.
class ReadHold {
 public:
  explicit ReadHold(CRTCRWLock& lock) : m_lock(lock) { m_lock.ReadLock(); }
  ~ReadHold() { m_lock.ReadUnlock(); }
  ReadHold(const ReadHold&) = delete;
  ReadHold& operator=(const ReadHold&) = delete;

 private:
  CRTCRWLock& m_lock;
};

class WriteHold {
 public:
  explicit WriteHold(CRTCRWLock& lock) : m_lock(lock) { m_lock.WriteLock(); }
  ~WriteHold() { m_lock.WriteUnlock(); }
  WriteHold(const WriteHold&) = delete;
  WriteHold& operator=(const WriteHold&) = delete;

 private:
  CRTCRWLock& m_lock;
};

}  // namespace

CRTCAudioStreamMgr::CRTCAudioStreamMgr() {
  memset(&m_caps, 0, sizeof(m_caps));
  // The zeroed caps would mean a gain of 0. When caps arrive with audio parameters but no input
  // gain, the next new send stream takes this default and starts at scale 1.0 instead of 0.0.
  m_caps.iInputGain = kDefaultGainTenths;
  m_iSecondInputGain = kDefaultGainTenths;
}

// Takes no lock, so no other thread may still be using the manager. The hooks have to come off
// here as well, because the engine holds this object's address as their user value.
CRTCAudioStreamMgr::~CRTCAudioStreamMgr() {
  // The streams were closed by RTCAudioCloseStream; anything left is
  // released here so nothing leaks.
  for (auto& entry : m_streams) CloseAndRelease(entry.second);
  m_streams.clear();
  m_pRtcAudioCoder.reset();
}

float CRTCAudioStreamMgr::LastInputScale() { return g_lastInputScale.load(); }

// ---- opening and updating ----

int32_t CRTCAudioStreamMgr::RTCAudioOpenStream(const RTCAudioCodecParams& params) {
  // The streams still running keep the coder they were built with; only the
  // manager's share of it goes here.
  m_pRtcAudioCoder.reset(new (std::nothrow) CRTCAudioCoder(params));
  // The old coder was already dropped by the reset, so after a failed open there is none at all
  // and updates fail until an open succeeds.
  if (m_pRtcAudioCoder == nullptr) {
    MEDIA_LOG(kLogError, "m_pRtcAudioCoder is NULL");
    return RTC_AUDIO_FAIL;
  }
  return RTC_AUDIO_OK;
}

// Only stores the pointers; the engine's hooks are registered when a stream is next updated.
// Setting null works at once, since the hook reads the pointer on each call. A callback set for
// the first time is not reached on a running send channel before the next send update, nor on a
// receive channel before an open entry names its SSRC.
void CRTCAudioStreamMgr::RTCAudioSetDataCallBack(RTCAudioDataCallback beforeEncode,
                                                 RTCAudioDataCallback afterEncode,
                                                 RTCAudioDataCallback beforeDecode) {
  m_pfnBeforeEncode.store(beforeEncode);
  m_pfnAfterEncode.store(afterEncode);
  m_pfnBeforeDecode.store(beforeDecode);
  MEDIA_LOG(kLogInfo, "data call back pBeforeEncodeCB = %u, pAfterEncodeCB = %u, pBeforeDecodeCB = %u",
            Low16(reinterpret_cast<const void*>(beforeEncode)),
            Low16(reinterpret_cast<const void*>(afterEncode)),
            Low16(reinterpret_cast<const void*>(beforeDecode)));
}

int32_t CRTCAudioStreamMgr::RTCAudioUpdateStream(uint32_t sessionId, void* owner, int32_t kind,
                                                 const void* record,
                                                 const RTCAudioStreamCallbacks* callbacks,
                                                 const char* logPath) {
  // Stored before the checks, so even a rejected update changes the session number that the data
  // callbacks are given.
  m_uiSessionId.store(sessionId);
  if (m_pRtcAudioCoder == nullptr) {
    MEDIA_LOG(kLogError, "audio coder is null, because not call openstream");
    return RTC_AUDIO_FAIL;
  }
  if (callbacks == nullptr) {
    MEDIA_LOG(kLogError, "error callback");
    return RTC_AUDIO_FAIL;
  }
  int32_t result = RTC_AUDIO_OK;
  if (kind == RTC_AUDIO_UPDATE_SEND) {
    result = RTCAudioUpdateUpStream(owner, static_cast<const RTCAudioUpStreamUpdate*>(record),
                                    callbacks, logPath);
    // A stream created during an interruption would otherwise run, so the interruption is applied
    // again. This goes over all streams of the direction, and those already interrupted get the
    // same calls once more.
    if (m_bSendInterrupted.load() != 0) InterruptStreams(RTC_AUDIO_DIR_SEND);
  } else if (kind == RTC_AUDIO_UPDATE_RECV) {
    result = RTCAudioUpdateDownStream(owner, static_cast<const RTCAudioDownStreamUpdate*>(record),
                                      callbacks, logPath);
    if (m_bRecvInterrupted.load() != 0) InterruptStreams(RTC_AUDIO_DIR_RECV);
  }
  return result;
}

// Runs on every send update, for new and existing streams alike, so the channel's two hooks follow
// the callbacks as they are now. Refusals by the engine are reported and do not fail the update.
void CRTCAudioStreamMgr::UpdateUpHooks(int32_t channel) {
  if (m_pfnBeforeEncode.load() != nullptr) {
    RTCAudioSetDataHookCallback(channel, RTC_AUDIO_HOOK_BEFORE_ENCODE);
  } else {
    RTCAudioReSetDataHookCallback(channel, RTC_AUDIO_HOOK_BEFORE_ENCODE);
  }
  if (m_pfnAfterEncode.load() != nullptr) {
    RTCAudioSetDataHookCallback(channel, RTC_AUDIO_HOOK_AFTER_ENCODE);
  } else {
    RTCAudioReSetDataHookCallback(channel, RTC_AUDIO_HOOK_AFTER_ENCODE);
  }
}

int32_t CRTCAudioStreamMgr::RTCAudioUpdateUpStream(void* owner, const RTCAudioUpStreamUpdate* record,
                                                   const RTCAudioStreamCallbacks* callbacks,
                                                   const char* logPath) {
  // A missing record counts as sending with every other field 0.
  const int32_t sendRtp = record != nullptr ? record->bSendRTPData : 1;
  const uint64_t userNo = record != nullptr ? record->ullUserNo : 0;
  // Capture without sending is meaningful only while RTP is off: bNeedCapture 1 counts when
  // bSendRTPData is 0 and is read as 0 when it is 1.
  const int32_t needCapture = (record != nullptr && sendRtp == 0) ? record->bNeedCapture : 0;
  const uint32_t ssrc = record != nullptr ? record->uiStreamSsrc : 0;
  m_caps.uiSubFlags &= ~RTC_AUDIO_CAPS_SUB_UP_STREAM;
  // This meets the sub-flag half of the test made for a new stream below, so there uiFlags, which
  // only RTCAudioSetAudioCaps changes, decides whether the stored gain is applied.
  m_caps.uiSubFlags |= RTC_AUDIO_CAPS_SUB_INPUT_GAIN;
  // The SSRC is printed as a signed number here, so 0x80000001 shows as -2147483647, while the
  // receive side's open log prints it in hex.
  MEDIA_LOG(kLogInfo, "update up stream, uiStreamSSrc(%d), bSendRTPData(%d), userNo(%llu), bNeedCapture(%d)",
            static_cast<int32_t>(ssrc), sendRtp, static_cast<unsigned long long>(userNo),
            needCapture);
  MEDIA_LOG(kLogInfo, "RTCAudioSetUpStreamSendingRtp(%u)", static_cast<uint32_t>(sendRtp));
  m_bSendRTPData = sendRtp;

  int32_t result = RTC_AUDIO_OK;
  int32_t channel = -1;
  CRTCAudioStream* existing = GetStreamBySsrc(ssrc);
  // For an existing stream only the sending state, the capture need and the user number change.
  // The owner, callbacks, log path and bVadReport of this call are not used.
  if (existing != nullptr) {
    result = existing->SetSendingRtpData(sendRtp, needCapture, userNo);
    // Read while the look-up's reference is still held; after the Release a close on another
    // thread may have deleted the stream.
    channel = existing->Channel();
    existing->Release();
  } else {
    CRTCAudioUpStream* stream = nullptr;
    // Creating needs a record and callbacks, whereas a stream already in the table can be updated
    // without a record; it is then looked up under SSRC 0.
    if (callbacks != nullptr && record != nullptr) {
      stream = new (std::nothrow)
          CRTCAudioUpStream(owner, ssrc, callbacks->pfnSend, callbacks->pfnHook, sendRtp,
                            record->bVadReport, m_pRtcAudioCoder.get(), logPath);
    }
    if (stream == nullptr) {
      MEDIA_LOG(kLogError, "RTCAudioUpdateStream pAudioStream is null");
      return RTC_AUDIO_FAIL;
    }
    // Done before the stream enters the table, so no other thread can find it without its share.
    // The raw pointer given to the constructor would not keep the coder alive once the manager
    // resets its own.
    stream->ShareCoder(m_pRtcAudioCoder);
    MEDIA_LOG(kLogInfo, "RTCAudioUpdateUpStream first create stream");
    stream->UpdateStream(userNo, ssrc);
    channel = stream->Channel();
    if ((m_caps.uiFlags & RTC_AUDIO_CAPS_AUDIO_PARAMS) != 0 &&
        (m_caps.uiSubFlags & RTC_AUDIO_CAPS_SUB_INPUT_GAIN) != 0) {
      RTCAudioSetChannelVolumeScale(true, m_caps.iInputGain, channel);
    }
    // RecvPacket routes RTCP by this value and receive streams created later are given it. A
    // report that arrives before AddStream finds no stream and is dropped.
    m_uiLocalSsrc.store(ssrc);
    if (!AddStream(ssrc, stream)) CloseAndRelease(stream);
  }
  UpdateUpHooks(channel);
  return result;
}

int32_t CRTCAudioStreamMgr::RTCAudioUpdateDownStream(void* owner,
                                                     const RTCAudioDownStreamUpdate* record,
                                                     const RTCAudioStreamCallbacks* callbacks,
                                                     const char* logPath) {
  if (record == nullptr || callbacks == nullptr) return RTC_AUDIO_FAIL;
  // Limits the loops to the fixed room of astStream; entries beyond RTC_AUDIO_MAX_RECV_ENTRIES are
  // ignored without an error.
  const uint32_t count = record->uiStreamNum < RTC_AUDIO_MAX_RECV_ENTRIES
                             ? record->uiStreamNum
                             : RTC_AUDIO_MAX_RECV_ENTRIES;
  switch (record->iStreamMode) {
    case RTC_AUDIO_STREAM_OPEN:
      for (uint32_t i = 0; i < count; ++i) {
        const RTCAudioDownStreamEntry& entry = record->astStream[i];
        int32_t channel = -1;
        CRTCAudioStream* existing = GetStreamBySsrc(entry.uiStreamSsrc);
        if (existing != nullptr) {
          MEDIA_LOG(kLogInfo, "stream has already exist, uiStreamSSrc(0x%x)", entry.uiStreamSsrc);
          // Opening an SSRC that is already in the table leaves its gain alone; entry.iOutGain is
          // applied to an existing stream only by RTC_AUDIO_STREAM_UPDATE.
          channel = existing->Channel();
          existing->Release();
        } else {
          // The stream gets the local SSRC as it is at this moment; a send stream opened later
          // under another SSRC does not change it from here.
          CRTCAudioDownStream* stream = new (std::nothrow) CRTCAudioDownStream(
              owner, entry.uiStreamSsrc, m_uiLocalSsrc.load(), callbacks->pfnSend,
              callbacks->pfnHook, m_pRtcAudioCoder.get(), logPath);
          // Ends the whole request: streams opened from earlier entries stay in the table and
          // later entries are not tried.
          if (stream == nullptr) {
            MEDIA_LOG(kLogError, "RTCAudioUpdateStream pAudioStream is null");
            return RTC_AUDIO_FAIL;
          }
          stream->ShareCoder(m_pRtcAudioCoder);
          stream->UpdateStream(0, entry.uiStreamSsrc);
          channel = stream->Channel();
          RTCAudioSetChannelVolumeScale(false, entry.iOutGain, channel);
          if (!AddStream(entry.uiStreamSsrc, stream)) CloseAndRelease(stream);
        }
        MEDIA_LOG(kLogInfo, "update down stream, uiStreamSSrc(0x%x)", entry.uiStreamSsrc);
        // Checked for existing streams too, so opening an SSRC again is how a callback set after
        // its creation gets hooked. There is no removal here; a hook left registered finds a null
        // callback and does nothing.
        if (m_pfnBeforeDecode.load() != nullptr) {
          RTCAudioSetDataHookCallback(channel, RTC_AUDIO_HOOK_BEFORE_DECODE);
        }
      }
      break;
    case RTC_AUDIO_STREAM_UPDATE:
      for (uint32_t i = 0; i < count; ++i) {
        CRTCAudioStream* stream = GetStreamBySsrc(record->astStream[i].uiStreamSsrc);
        // An unknown SSRC is skipped and the remaining entries are still handled; the request
        // returns RTC_AUDIO_OK either way.
        if (stream == nullptr) continue;
        RTCAudioSetChannelVolumeScale(false, record->astStream[i].iOutGain, stream->Channel());
        stream->Release();
      }
      break;
    case RTC_AUDIO_STREAM_CLOSE:
      // An empty list is not a no-op for a close: uiStreamNum 0 closes every receive stream. With
      // open or update, 0 entries change nothing.
      if (count != 0) {
        RTCAudioCloseDownStream(record);
      } else {
        RTCAudioCloseAllDownStreams();
      }
      break;
    // An unknown mode is only logged; the caller still gets RTC_AUDIO_OK.
    default:
      MEDIA_LOG(kLogError, "streamMode must in [close open update]");
      break;
  }
  return RTC_AUDIO_OK;
}

// ---- closing ----

void CRTCAudioStreamMgr::RemoveDataHooks(CRTCAudioStream* stream) {
  // Whatever the callbacks are now: a hook registered while one was set
  // stays after a removal until here, and the engine keeps channel 0's
  // codec and send hooks across that channel's deletion while another
  // channel runs, with this manager as their user value.
  const int32_t channel = stream->Channel();
  // Without a channel number there is nothing the hooks could be registered under.
  if (channel < 0) return;
  if (stream->Direction() == RTC_AUDIO_DIR_RECV) {
    RTCAudioReSetDataHookCallback(channel, RTC_AUDIO_HOOK_BEFORE_DECODE);
  } else {
    RTCAudioReSetDataHookCallback(channel, RTC_AUDIO_HOOK_BEFORE_ENCODE);
    RTCAudioReSetDataHookCallback(channel, RTC_AUDIO_HOOK_AFTER_ENCODE);
  }
}

// Gives up the one reference that came from creation or was taken over from the table, so the
// caller must not touch the stream afterwards. The hooks come off while their channel is still
// open. Call it without holding the table's lock.
void CRTCAudioStreamMgr::CloseAndRelease(CRTCAudioStream* stream) {
  RemoveDataHooks(stream);
  stream->CloseStream();
  stream->Release();
}

void CRTCAudioStreamMgr::RTCAudioCloseDownStream(const RTCAudioDownStreamUpdate* record) {
  if (record == nullptr) return;
  const uint32_t count = record->uiStreamNum < RTC_AUDIO_MAX_RECV_ENTRIES
                             ? record->uiStreamNum
                             : RTC_AUDIO_MAX_RECV_ENTRIES;
  MEDIA_LOG(kLogInfo, "Close down stream uiStreamNum=%d", static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    MEDIA_LOG(kLogInfo, "Close Stream ssrc=%d", static_cast<int32_t>(record->astStream[i].uiStreamSsrc));
    RTCAudioCloseStreamBySsrc(record->astStream[i].uiStreamSsrc);
  }
}

// A stream leaves the table under the lock and its engine channel is closed
// after: the engine's threads call the application holding their channel
// locks, and the application may hand a packet back from there, which
// reads the table; a close holding the table while it waits for those
// channel locks would wait for a thread that waits for it.
void CRTCAudioStreamMgr::RTCAudioCloseStreamBySsrc(uint32_t ssrc) {
  CRTCAudioStream* stream = nullptr;
  {
    // Finding and erasing under one exclusive hold means that of two threads closing the same SSRC
    // only one gets the stream, so the table's reference is released once. The other returns here,
    // as does a close of an unknown SSRC.
    WriteHold hold(m_lock);
    auto it = m_streams.find(ssrc);
    if (it == m_streams.end()) return;
    stream = it->second;
    m_streams.erase(it);
  }
  CloseAndRelease(stream);
}

void CRTCAudioStreamMgr::RTCAudioCloseAllDownStreams() {
  MEDIA_LOG(kLogInfo, "Close all down streams.");
  // Collects the pointers together with the table's references to them, so the streams stay alive
  // between leaving the table and being closed.
  std::vector<CRTCAudioStream*> leaving;
  {
    WriteHold hold(m_lock);
    for (auto it = m_streams.begin(); it != m_streams.end();) {
      if (it->second->Direction() != RTC_AUDIO_DIR_RECV) {
        ++it;
        continue;
      }
      leaving.push_back(it->second);
      // Goes on from the iterator erase returns, as the erased one may no longer be advanced.
      it = m_streams.erase(it);
    }
  }
  for (CRTCAudioStream* stream : leaving) CloseAndRelease(stream);
}

// Closes streams of both directions and drops the coder, so RTCAudioOpenStream has to be called
// again before the next update.
void CRTCAudioStreamMgr::RTCAudioCloseStream() {
  MEDIA_LOG(kLogInfo, "Enter");
  std::vector<CRTCAudioStream*> leaving;
  {
    WriteHold hold(m_lock);
    for (auto& entry : m_streams) leaving.push_back(entry.second);
    m_streams.clear();
  }
  // The same steps as CloseAndRelease, written out because the reference count has to be read
  // between the close and the release.
  for (CRTCAudioStream* stream : leaving) {
    RemoveDataHooks(stream);
    stream->CloseStream();
    // The statistics may still hold a reference; the last holder deletes.
    const int32_t others = stream->RefCount() - 1;
    stream->Release();
    // Uses the number read before the Release, as the stream may be gone by now. A RefCount of 2
    // means one other holder and is logged as refCnt:1.
    if (others > 0) MEDIA_LOG(kLogInfo, "refCnt:%d", others);
  }
  // A stream the statistics still hold keeps its own share.
  m_pRtcAudioCoder.reset();
  MEDIA_LOG(kLogInfo, "Leave");
}

// ---- look-up and routing ----

CRTCAudioStream* CRTCAudioStreamMgr::GetStreamBySsrc(uint32_t ssrc) {
  ReadHold hold(m_lock);
  auto it = m_streams.find(ssrc);
  if (it == m_streams.end()) return nullptr;
  // Taken while the lock is held: otherwise a close could erase and release the stream between the
  // find and this call. Whoever gets a non-null result owes exactly one Release.
  it->second->AddRef();
  return it->second;
}

// On success the creator's reference passes to the table. False means that the SSRC was added by
// someone else since the caller's look-up; the earlier stream stays, and the caller still owns its
// own and has to close it.
bool CRTCAudioStreamMgr::AddStream(uint32_t ssrc, CRTCAudioStream* stream) {
  WriteHold hold(m_lock);
  return m_streams.emplace(ssrc, stream).second;
}

// Hands the packet over with a reference held but the lock dropped, so the stream can be closed
// meanwhile without being deleted under this call. Packets for an unknown SSRC are dropped
// silently.
void CRTCAudioStreamMgr::DeliverTo(uint32_t ssrc, int32_t kind, const uint8_t* data,
                                   uint32_t length) {
  CRTCAudioStream* stream = GetStreamBySsrc(ssrc);
  if (stream == nullptr) return;
  stream->RecvPacket(kind, data, length);
  stream->Release();
}

void CRTCAudioStreamMgr::RecvPacket(int32_t kind, const uint8_t* data, uint32_t length) {
  // The parsing helpers take a signed length, and a plain cast would make 0x80000000 negative; it
  // is passed as 2147483647 instead. The streams are given the unclamped length.
  const int32_t signedLength = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
  if (kind == RTC_AUDIO_PKT_RTP) {
    CRTCAudioStream* stream = GetStreamBySsrc(Media_GetRtpSsrc(data, signedLength));
    if (stream == nullptr) return;
    stream->RecvPacket(RTC_AUDIO_PKT_RTP, data, length);
    stream->Release();
    // The flag rises only for a packet that reached a known stream, and only from 0: any other
    // value set by RTCAudioSetRecvingRTPDataFlag stays, and storing 0 there lets the next packet
    // raise it again.
    int32_t expected = 0;
    m_bRecvingRTPData.compare_exchange_strong(expected, 1);
    return;
  }
  if (kind == RTC_AUDIO_PKT_RTCP) {
    const uint32_t sender = GetRtcpPacketSsrc(data, signedLength);
    const uint32_t local = m_uiLocalSsrc.load();
    // The sender's SSRC is compared before the type. With local SSRC 5, any RTCP packet from 5
    // goes to stream 5; from SSRC 9, type 200 goes to every stream, type 201 to stream 5 alone,
    // and other types are dropped.
    if (sender == local) {
      DeliverTo(local, RTC_AUDIO_PKT_RTCP, data, length);
      return;
    }
    const int32_t type = GetRtcpPacketPtType(data, signedLength);
    if (type == kRtcpSenderReport) {
      ReadHold hold(m_lock);
      for (auto& entry : m_streams) entry.second->RecvPacket(RTC_AUDIO_PKT_RTCP, data, length);
    } else if (type == kRtcpReceiverReport) {
      DeliverTo(local, RTC_AUDIO_PKT_RTCP, data, length);
    }
    return;
  }
  if (kind == RTC_AUDIO_PKT_MUTED_LIST) {
    // Packets of one session may be routed on several threads at once: each
    // keeps a list of its own, with room for a whole buffer of SSRCs made
    // on its first list.
    thread_local std::vector<uint32_t> muted;
    if (muted.capacity() < kMutedListRoom) muted.reserve(kMutedListRoom);
    muted.clear();
    if (GetMutedChannelSsrc(data, signedLength, &muted) == 0) return;
    // Each stream named in the list receives the whole packet, not just its own entry.
    for (uint32_t ssrc : muted) DeliverTo(ssrc, RTC_AUDIO_PKT_MUTED_LIST, data, length);
  }
}

// The receive streams are processed outside the table's lock, each held by
// a reference: their processing feeds the engine (a jitter buffer's lock,
// which the render pull holds while it calls the decoder's hooks) and
// sends RTCP through the application's send function, and the application
// may hand a packet back from either, which reads this table again: held
// around the processing, the table's lock would order itself against
// those. A close that comes meanwhile waits for the stream's use of its
// network adaptation to end, as it does for a received packet. The streams
// are taken a handful at a time, in SSRC order, into room on the stack, so
// a pass allocates nothing and may run on several threads at once.
void CRTCAudioStreamMgr::ProcessDownStreams() {
  constexpr size_t kHandful = 32;
  CRTCAudioStream* held[kHandful];
  // The SSRC where the last handful ended. The separate flag is needed because 0 is a possible
  // SSRC: starting with upper_bound(0) would pass over it.
  uint32_t last = 0;
  bool first = true;
  bool more = true;
  while (more) {
    size_t count = 0;
    {
      ReadHold hold(m_lock);
      // Resumes by key and not by a kept iterator, since the lock was dropped in between and that
      // entry may have been erased. 70 receive streams are taken as 32, 32 and 6. A stream added
      // behind this point meanwhile waits for the next pass.
      auto it = first ? m_streams.begin() : m_streams.upper_bound(last);
      for (; it != m_streams.end() && count < kHandful; ++it) {
        // Moves on for skipped send streams too, so they are not looked at again in the next
        // round.
        last = it->first;
        if (it->second->Direction() != RTC_AUDIO_DIR_RECV) continue;
        it->second->AddRef();
        held[count++] = it->second;
      }
      more = it != m_streams.end();
    }
    first = false;
    for (size_t i = 0; i < count; ++i) {
      held[i]->PacketProcess();
      // Matches the AddRef made under the lock and may delete the stream if it was closed during
      // its processing.
      held[i]->Release();
    }
  }
}

void CRTCAudioStreamMgr::RTCAudioGetAllStreamInfo(AllStreamsInfo* info) {
  if (info == nullptr) return;
  info->ucCount = 0;
  ReadHold hold(m_lock);
  for (auto& entry : m_streams) {
    if (info->ucCount >= RTC_AUDIO_MAX_STREAM_INFO) break;
    CRTCAudioStream* stream = entry.second;
    RTCAudioStreamInfoEntry& out = info->astStream[info->ucCount++];
    // A send stream is idle while it sends no RTP, a receive stream while RtpSeen() is 0. An idle
    // stream still uses up an entry, and in it only iChannel is written, so a reader must check
    // for -1 before using the other fields.
    const bool idle = stream->Direction() == RTC_AUDIO_DIR_SEND ? stream->IsSendingRtpData() == 0
                                                                : stream->RtpSeen() == 0;
    if (idle) {
      out.iChannel = -1;
      continue;
    }
    out.iDirection = stream->Direction();
    out.uiSsrc = stream->Ssrc();
    out.iChannel = stream->Channel();
    out.iActive = stream->TakeActive();
    stream->TakeRtpSeen();
  }
}

int32_t CRTCAudioStreamMgr::GetStreamNetStatistics(uint32_t ssrc, NetATEStatistics* stats,
                                                   int32_t* activeTime) {
  if (stats == nullptr || activeTime == nullptr) return RTC_AUDIO_FAIL;
  // Cleared before the look-up, so an unknown SSRC leaves zeros in both outputs. For a send stream
  // the active time stays 0, as only the receive branch passes it on.
  memset(stats, 0, sizeof(*stats));
  *activeTime = 0;
  CRTCAudioStream* stream = GetStreamBySsrc(ssrc);
  if (stream == nullptr) return RTC_AUDIO_FAIL;
  int32_t result = RTC_AUDIO_FAIL;
  if (stream->Direction() == RTC_AUDIO_DIR_SEND) {
    // The direction makes the cast valid: RTC_AUDIO_DIR_SEND stands for CRTCAudioUpStream here,
    // and the other branch for CRTCAudioDownStream. Any non-zero result of the call is turned into
    // RTC_AUDIO_FAIL.
    VarnNetATEUp* up = static_cast<CRTCAudioUpStream*>(stream)->GetNetATEUp();
    if (up != nullptr) result = up->GetNetStatistics(stats) == 0 ? 0 : RTC_AUDIO_FAIL;
  } else {
    result = static_cast<CRTCAudioDownStream*>(stream)->GetFrontStatistics(stats, activeTime);
  }
  stream->Release();
  return result;
}

// False leaves both outputs untouched; that is the case before an open and after
// RTCAudioCloseStream.
bool CRTCAudioStreamMgr::GetCoderFormat(uint32_t* rate, uint32_t* channels) {
  if (m_pRtcAudioCoder == nullptr || rate == nullptr || channels == nullptr) return false;
  *rate = m_pRtcAudioCoder->m_uiSampleRate;
  *channels = m_pRtcAudioCoder->m_uiChannels;
  return true;
}

int32_t CRTCAudioStreamMgr::GetSendRemoteJitter(uint32_t ssrc, uint32_t* jitterMs) {
  if (jitterMs == nullptr) return RTC_AUDIO_FAIL;
  CRTCAudioStream* stream = GetStreamBySsrc(ssrc);
  if (stream == nullptr) return RTC_AUDIO_FAIL;
  int32_t result = RTC_AUDIO_FAIL;
  // Only a send stream can answer; for a receive stream the call fails. On every failure the
  // caller's jitterMs keeps its old value.
  if (stream->Direction() == RTC_AUDIO_DIR_SEND) {
    VarnNetATEUp* up = static_cast<CRTCAudioUpStream*>(stream)->GetNetATEUp();
    NetATERemoteReport report;
    memset(&report, 0, sizeof(report));
    if (up != nullptr && up->GetRemoteReport(&report) == 0) {
      *jitterMs = report.uiJitterMs;
      result = 0;
    }
  }
  stream->Release();
  return result;
}

int32_t CRTCAudioStreamMgr::GetRecvStreamRxTxStat(RTCAudioRxTxRequest* request) {
  if (request == nullptr) return RTC_AUDIO_FAIL;
  // iCount works both ways: the room on entry, the number of entries filled on return. It is
  // zeroed before the checks, so a refused request reports no entries.
  const int32_t capacity = request->iCount;
  request->iCount = 0;
  if (capacity < 1 || request->pstEntries == nullptr) {
    MEDIA_LOG(kLogError, "input parameter invalid");
    return RTC_AUDIO_FAIL;
  }
  ReadHold hold(m_lock);
  for (auto& entry : m_streams) {
    CRTCAudioStream* stream = entry.second;
    if (stream->Direction() == RTC_AUDIO_DIR_SEND) continue;
    // Running out of room is logged but is no failure: with room for 2 and 3 receive streams, the
    // 2 lowest SSRCs are returned with RTC_AUDIO_OK.
    if (request->iCount >= capacity) {
      MEDIA_LOG(kLogError, "input stream array len %d not enough, ssrc %u", capacity,
                stream->Ssrc());
      break;
    }
    RTCAudioRxTxEntry& out = request->pstEntries[request->iCount++];
    // Words 0, 1 and 3 are filled; word 2 keeps what the caller had there.
    out.auiWord[0] = stream->Ssrc();
    out.auiWord[1] = stream->RtpReceived();
    out.auiWord[3] = stream->RtcpReceived();
  }
  return RTC_AUDIO_OK;
}

// ---- switches and fan-outs ----

void CRTCAudioStreamMgr::InterruptStreams(int32_t direction) {
  (direction == RTC_AUDIO_DIR_SEND ? m_bSendInterrupted : m_bRecvInterrupted).store(1);
  // The flag is set before the table is walked. A stream being created meanwhile is either found
  // by this loop or, if added later, caught by the flag check at the end of RTCAudioUpdateStream.
  ReadHold hold(m_lock);
  for (auto& entry : m_streams) {
    if (entry.second->Direction() != direction) continue;
    entry.second->InterruptStream();
    entry.second->StopRecv();
  }
}

void CRTCAudioStreamMgr::ResumeStreams(int32_t direction) {
  (direction == RTC_AUDIO_DIR_SEND ? m_bSendInterrupted : m_bRecvInterrupted).store(0);
  // The flag is already cleared, so streams created from now on are not interrupted by the update
  // that makes them.
  ReadHold hold(m_lock);
  for (auto& entry : m_streams) {
    if (entry.second->Direction() != direction) continue;
    entry.second->ResumeStream();
    entry.second->StartRecv();
  }
}

// Reaches the send streams that are in the table now. The value is not kept here, so a stream
// created later does not get it; SetDisableRed and EnableAutoExtractAudioEmb work the same way.
void CRTCAudioStreamMgr::EnableForcedForwarding(int32_t on) {
  ReadHold hold(m_lock);
  for (auto& entry : m_streams) {
    if (entry.second->Direction() == RTC_AUDIO_DIR_SEND) entry.second->EnableForcedForwarding(on);
  }
}

void CRTCAudioStreamMgr::SetDisableRed(uint32_t flag) {
  ReadHold hold(m_lock);
  for (auto& entry : m_streams) {
    if (entry.second->Direction() == RTC_AUDIO_DIR_SEND) entry.second->SetDisableRed(flag);
  }
}

void CRTCAudioStreamMgr::EnableAutoExtractAudioEmb(int32_t on) {
  ReadHold hold(m_lock);
  for (auto& entry : m_streams) {
    if (entry.second->Direction() == RTC_AUDIO_DIR_SEND) {
      entry.second->EnableAutoExtractAudioEmb(on);
    }
  }
}

void CRTCAudioStreamMgr::SetJitterBufferParams(const uint32_t*) {
  ReadHold hold(m_lock);
  for (auto& entry : m_streams) {
    if (entry.second->Direction() != RTC_AUDIO_DIR_SEND) continue;
    entry.second->StopRecv();
    entry.second->StartRecv();
  }
}

int32_t CRTCAudioStreamMgr::SetLogPath(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    MEDIA_LOG(kLogError, "SetLogPath invalid param");
    return RTC_AUDIO_FAIL;
  }
  // Logs the length of the path and not the path itself. The path is not stored either: later
  // streams use the one given with their update.
  MEDIA_LOG(kLogInfo, "SetLogPath(%d)", static_cast<int32_t>(strlen(path)));
  ReadHold hold(m_lock);
  for (auto& entry : m_streams) entry.second->SetLogPath(path);
  return RTC_AUDIO_OK;
}

void CRTCAudioStreamMgr::RTCAudioSetRecvingRTPDataFlag(int32_t flag) {
  MEDIA_LOG(kLogInfo, "RTCAudioSetRecvingRTPDataFlag. flag=%u", static_cast<uint32_t>(flag));
  m_bRecvingRTPData.store(flag);
}

int32_t CRTCAudioStreamMgr::RTCAudioSetAudioCaps(const RTCAudioStreamCaps* caps) {
  if (caps == nullptr) return RTC_AUDIO_FAIL;
  const bool audioParams = (caps->uiFlags & RTC_AUDIO_CAPS_AUDIO_PARAMS) != 0;
  const bool inputGain = audioParams && (caps->uiSubFlags & RTC_AUDIO_CAPS_SUB_INPUT_GAIN) != 0;
  if (audioParams) {
    // The caps are kept for send streams created later, so an unset gain must not overwrite the
    // stored one.
    if (inputGain) m_caps.iInputGain = caps->iInputGain;
    // Sub-flags add up over calls while uiFlags and ullMask are replaced: 0x1 followed by 0x4
    // leaves 0x5.
    m_caps.uiSubFlags |= caps->uiSubFlags;
    m_caps.uiFlags = caps->uiFlags;
    m_caps.ullMask = caps->ullMask;
  }
  ReadHold hold(m_lock);
  // Handled whether or not audio parameters came along. A failed capture start is reported and the
  // gain is still applied below.
  if ((caps->uiFlags & AUDIO_MIC_PERMISSION_PARAMS_MASK) != 0) {
    if (caps->uiMicPermission != 0) {
      const int32_t ret = RTCAudio_Engine()->pfnStartCapture();
      if (ret != 0) MEDIA_REPORT_OXE_ERR(0, OXE_StartCapture, ret);
      MEDIA_LOG(kLogInfo, "AUDIO_MIC_PERMISSION_PARAMS_MASK. OXE_StartCapture res = (%d)", ret);
    } else {
      MEDIA_LOG(kLogInfo, "AUDIO_MIC_PERMISSION_PARAMS_MASK, no mic permission, can't OXE_StartCapture");
    }
  }
  for (auto& entry : m_streams) {
    const int32_t channel = entry.second->Channel();
    // Stops at the first stream without a channel: those with lower SSRCs already have the new
    // gain, later ones do not, and the caps stored above remain.
    if (channel == -1) return RTC_AUDIO_FAIL;
    if (inputGain) RTCAudioSetChannelVolumeScale(true, caps->iInputGain, channel);
  }
  return RTC_AUDIO_OK;
}

void CRTCAudioStreamMgr::RTCAudioSetChannelVolumeScale(bool input, int32_t gainTenths,
                                                       int32_t channel) {
  const float scale = ScaleOf(gainTenths);
  if (input) {
    const int32_t ret = RTCAudio_Engine()->pfnSetChannelInputVolumeScale(channel, scale);
    if (ret != 0) MEDIA_REPORT_OXE_ERR(0, OXE_SetChannelInputVolumeScale, ret);
    // Stored whatever the engine answered, so LastInputScale tells the last scale requested, not
    // the last one accepted.
    g_lastInputScale.store(scale);
    MEDIA_LOG(kLogInfo, "OXE_SetChannelInputVolumeScale: uiInGain(%f) res(%d)",
              static_cast<double>(scale), ret);
  } else {
    const int32_t ret = RTCAudio_Engine()->pfnSetChannelOutputVolumeScale(channel, scale);
    if (ret != 0) MEDIA_REPORT_OXE_ERR(0, OXE_SetChannelOutputVolumeScale, ret);
    MEDIA_LOG(kLogInfo, "OXE_SetChannelOutputVolumeScale: iChannel(%d) uiOutGain(%f) res(%d)",
              channel, static_cast<double>(scale), ret);
  }
}

// ---- data hooks and external capture ----

void CRTCAudioStreamMgr::RTCAudioSetDataHookCallback(int32_t channel, int32_t hookPoint) {
  MEDIA_LOG(kLogInfo, "set audio data hook callback hookId(%d)", hookPoint);
  // The manager passes itself as the user value and gets it back as record->pUser, so it must
  // outlive the registration.
  const int32_t ret = RTCAudio_Engine()->pfnAudioDataHookRegister(channel, hookPoint,
                                                                  &RTCAudioDataHookCallBack, this, 0);
  if (ret != 0) MEDIA_REPORT_OXE_ERR(0, OXE_AudioDataHook_Register, ret);
}

void CRTCAudioStreamMgr::RTCAudioReSetDataHookCallback(int32_t channel, int32_t hookPoint) {
  MEDIA_LOG(kLogInfo, "reset audio data hook callback hookId(%d)", hookPoint);
  const int32_t ret = RTCAudio_Engine()->pfnAudioDataHookUnRegister(channel, hookPoint);
  if (ret != 0) MEDIA_REPORT_OXE_ERR(0, OXE_AudioDataHook_UnRegister, ret);
}

// Called by the engine for each block. Every path returns 0, and unless the callback has run the
// record's length stays as it was.
int32_t CRTCAudioStreamMgr::RTCAudioDataHookCallBack(RTCAudioHookRecord* record) {
  if (record == nullptr || record->psData == nullptr || record->pUser == nullptr) return 0;
  CRTCAudioStreamMgr* self = static_cast<CRTCAudioStreamMgr*>(record->pUser);
  AUDIO_HOOK_FRAME frame;
  const int32_t zeroed = memset_s(&frame, sizeof(frame), 0, sizeof(frame));
  if (zeroed != EOK) {
    MEDIA_LOG(kLogError, "STATIC_ASSERT_MEMZERO stMediaFrame error=%d", zeroed);
    return 0;
  }
  frame.iFrameKind = 0;
  frame.iSamples = record->iSamples;
  frame.iSampleRate = record->iSampleRate;
  frame.iBytesPerSample = record->iMono != 0 ? 2 : 0;
  frame.iChannels = 1;
  // The samples are shared, not copied, so the callback edits them in place. Of the frame's own
  // fields only uiDataLen is carried back: with a buffer length of 640, a callback's 320 is taken
  // as it is and 1000 is cut to 640.
  frame.psData = record->psData;
  frame.uiDataLen = record->uiDataLen;
  frame.uiBufferLen = record->uiBufferLen;
  frame.ullBlockValue = record->ullBlockValue;
  uint32_t bit = 0;
  // Points at the atomic instead of holding its value, because the callback may be read only after
  // the call has been announced below.
  const std::atomic<RTCAudioDataCallback>* slot = nullptr;
  if (record->iHookPoint == RTC_AUDIO_HOOK_BEFORE_ENCODE) {
    bit = kRtcAudioCallbackBeforeEncode;
    slot = &self->m_pfnBeforeEncode;
  } else if (record->iHookPoint == RTC_AUDIO_HOOK_BEFORE_DECODE) {
    bit = kRtcAudioCallbackBeforeDecode;
    slot = &self->m_pfnBeforeDecode;
  } else if (record->iHookPoint == RTC_AUDIO_HOOK_AFTER_ENCODE) {
    bit = kRtcAudioCallbackAfterEncode;
    slot = &self->m_pfnAfterEncode;
  } else {
    return 0;
  }
  // Announced as a call of its kind before the callback is read: a removal
  // made meanwhile either finds this call running or is seen by it.
  MediaDeliveryScope call(&RtcAudioDataCallbackCalls(bit));
  const RTCAudioDataCallback callback = slot->load();
  // Reached when the callback was removed while the engine's hook is still registered; the block
  // passes unchanged.
  if (callback == nullptr) return 0;
  const int32_t session = static_cast<int32_t>(self->m_uiSessionId.load());
  // Without a delivery mark the callback is called directly through MediaCallApplication. With one
  // it runs inside the session's hold, and the lambda's true tells that it ran, so that the new
  // length is taken over.
  const MediaDeliveryMark* deliveries = self->m_deliveries.load();
  if (deliveries == nullptr) {
    MediaCallApplication(callback, session, &frame);
  } else if (!RtcAudioDeliverHeldOr(false, *deliveries, self->m_holder.load(),
                                    [&] {
                                      callback(session, &frame);
                                      return true;
                                    })) {
    // A closed stream's block goes on as it is. A delivering one is held
    // by its session, as its other deliveries are: a deletion made
    // meanwhile returns at once, the teardown waits for this call.
    return 0;
  }
  // The callback may shorten the block, never lengthen it past the buffer.
  record->uiDataLen = frame.uiDataLen <= record->uiBufferLen ? frame.uiDataLen : record->uiBufferLen;
  return 0;
}

// Returns RTC_AUDIO_OK for a null frame and also when the engine refuses the samples, so a failure
// shows only in the report and the log.
int32_t CRTCAudioStreamMgr::RTCAudioCaptureInput(const AUDIO_HOOK_FRAME* frame) {
  if (frame == nullptr) return RTC_AUDIO_OK;
  const int32_t ret = RTCAudio_Engine()->pfnExternalRecordingSendData(frame->psData,
                                                                      frame->iSampleRate, 0,
                                                                      frame->iSamples);
  if (ret != 0) {
    MEDIA_REPORT_OXE_ERR(0, OXE_External_Recording_SendData, ret);
    MEDIA_LOG(kLogError, "OXE_External_Recording_SendData failed!");
  }
  return RTC_AUDIO_OK;
}
