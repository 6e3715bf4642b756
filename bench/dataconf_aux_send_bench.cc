// The aux (screen-share) send path per packet and per request:
// - one 1,200-byte RTP packet from the up stream's send procedure (what the
//   network layer's process thread calls) through the aux SRTP context to
//   the application's send function, against a bare libsrtp protect of the
//   same packet;
// - one TMMBN answer: built, protected and sent;
// - one queued session operation: posted from the caller's thread and run
//   on "media_auxconf_queue" (a batch per iteration, waited for).
// The counter "allocs" is the heap allocations per packet or operation on
// the measuring thread (expected 0 on the packet paths).
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>

#include "bench/srtp_bench_util.h"
#include "media/common/srtp_library.h"
#include "media/dataconf/rtc_aux_srtp.h"
#include "media/dataconf/rtc_aux_upstream.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/session/media_msg.h"
#include "support/msg/qarn_msg.h"
#include "support/testing/alloc_counter.h"

namespace {

constexpr uint32_t kPacketLen = 1200;
constexpr uint32_t kSsrc = 0x51A2E0F1;
constexpr uint32_t kKeyLen = 30;

long SinkSend(uint32_t, uint32_t, const uint8_t* data, uint32_t length) {
  benchmark::DoNotOptimize(data);
  benchmark::DoNotOptimize(length);
  return 0;
}

MEDIA_SRTP_PARAMS Keys() {
  MEDIA_SRTP_PARAMS keys{};
  for (MEDIA_SRTP_DIR_PARAMS* dir : {&keys.stSend, &keys.stRecv}) {
    dir->iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
    dir->ulSrtpKeyLen = kKeyLen;
    for (uint32_t i = 0; i < kKeyLen; ++i) dir->acSrtpKey[i] = static_cast<uint8_t>(i * 11 + 3);
  }
  return keys;
}

void Rtp(uint8_t* packet, uint16_t seq) { bench_srtp::BuildRtp(packet, kPacketLen, seq, kSsrc, 0x22, 0x5C); }

// An up stream with SRTP on and the sink as send function, as the session
// leaves it after an open.
struct ProtectedUpStream {
  ProtectedUpStream() : up(0) {
    const MEDIA_SRTP_PARAMS keys = Keys();
    srtp.EnableSRTP(&keys);
    up.SetAuxSrtp(&srtp);
    up.UpdateSendCb(&SinkSend);
  }
  CRTCDataConfAuxSrtp srtp;
  CRTCAuxUpStream up;
};

void BM_AuxUpStreamRtpWithSrtp(benchmark::State& state) {
  OXE_SvcSrtpInit();
  {
    ProtectedUpStream stream;
    uint8_t packet[kPacketLen];
    uint16_t seq = 1;
    // Warm-up: the SRTP session and the sequence entry of the SSRC exist.
    Rtp(packet, seq++);
    stream.up.DataRtpSendProc(0, packet, kPacketLen, 0);
    rtc_testing::AllocScope allocs;
    for (auto _ : state) {
      Rtp(packet, seq++);
      stream.up.DataRtpSendProc(0, packet, kPacketLen, 0);
    }
    if (stream.up.ProtectFailCount() != 0) state.SkipWithError("protection failed");
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocs.Count()), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacketLen);
  }
  OXE_SvcSrtpUninit();
}
BENCHMARK(BM_AuxUpStreamRtpWithSrtp);

void BM_LibsrtpProtectSamePacket(benchmark::State& state) {
  OXE_SvcSrtpInit();
  uint8_t key[kKeyLen];
  for (uint32_t i = 0; i < kKeyLen; ++i) key[i] = static_cast<uint8_t>(i * 11 + 3);
  srtp_t session = bench_srtp::MakeSession(key, ssrc_any_outbound, kAuxSrtpReplayWindow);
  if (session == nullptr) {
    state.SkipWithError("srtp_create failed");
  } else {
    uint16_t seq = 1;
    for (auto _ : state) {
      uint8_t buffer[kAuxUpPacketBuffer];
      Rtp(buffer, seq++);
      int length = static_cast<int>(kPacketLen);
      if (srtp_protect(session, buffer, &length) != srtp_err_status_ok) {
        state.SkipWithError("srtp_protect failed");
        break;
      }
      benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacketLen);
    srtp_dealloc(session);
  }
  OXE_SvcSrtpUninit();
}
BENCHMARK(BM_LibsrtpProtectSamePacket);

void BM_AuxUpStreamTmmbnAnswer(benchmark::State& state) {
  OXE_SvcSrtpInit();
  {
    ProtectedUpStream stream;
    const RtcpTmmbrItem entry{kSsrc, 1500};
    stream.up.SendTMMBNPacket(&entry);
    rtc_testing::AllocScope allocs;
    for (auto _ : state) {
      stream.up.SendTMMBNPacket(&entry);
    }
    if (stream.up.ProtectFailCount() != 0) state.SkipWithError("protection failed");
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocs.Count()), benchmark::Counter::kAvgIterations);
  }
  OXE_SvcSrtpUninit();
}
BENCHMARK(BM_AuxUpStreamTmmbnAnswer);

// Counts the markers the queue thread handled, so the bench can wait for
// everything posted before one.
struct QueueMarker {
  static constexpr uint32_t kRecvId = 96;
  std::mutex lock;
  std::condition_variable done;
  uint64_t handled = 0;
};
QueueMarker& Marker() {
  static QueueMarker marker;
  return marker;
}
void OnMarker(MsgBlock*) {
  std::lock_guard<std::mutex> hold(Marker().lock);
  ++Marker().handled;
  Marker().done.notify_all();
}

bool WaitForQueue() {
  uint64_t target = 0;
  {
    std::lock_guard<std::mutex> hold(Marker().lock);
    target = Marker().handled + 1;
  }
  const uint8_t byte = 0;
  if (QARN_MSG_AsynSend(&byte, 1, kAuxConfMsgQueue, 0, kAuxConfMsgQueue, QueueMarker::kRecvId, 0, 0) != 0) {
    return false;
  }
  std::unique_lock<std::mutex> hold(Marker().lock);
  return Marker().done.wait_for(hold, std::chrono::seconds(30), [target] { return Marker().handled >= target; });
}

void BM_AuxSessionQueuedOperation(benchmark::State& state) {
  constexpr uint32_t kBatch = 256;  // well inside the queue's 1024
  MediaMsgProcs procs = {};
  procs.auxConf = CMediaAux::ProcessQARNMsg;
  CMediaMsg::SetMsgProcs(procs);
  g_MediaMsg.AuxInit();
  QARN_MSG_RegisterMIDByName(kAuxConfMsgQueue, QueueMarker::kRecvId, &OnMarker);
  uint32_t id = 0;
  CMediaAux* session = CMediaAux::CreateMediaObject(&id) == 0 ? CMediaAux::GetMediaObject(id) : nullptr;
  if (session == nullptr) {
    state.SkipWithError("no session");
  } else {
    size_t allocations = 0;
    uint32_t frequency = 0;
    for (auto _ : state) {
      rtc_testing::AllocScope allocs;
      for (uint32_t i = 0; i < kBatch; ++i) session->SetDotFeq(++frequency % 7);
      allocations += allocs.Count();
      if (!WaitForQueue()) {
        state.SkipWithError("queue did not run");
        break;
      }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations) /
                                                  static_cast<double>(state.iterations() * kBatch));
    session->DecRef();
    CMediaAux::DeleteMediaObject(id);
  }
  g_MediaMsg.AuxUnInit();
  CMediaMsg::SetMsgProcs(MediaMsgProcs{});
}
BENCHMARK(BM_AuxSessionQueuedOperation)->Unit(benchmark::kMicrosecond);

}  // namespace
