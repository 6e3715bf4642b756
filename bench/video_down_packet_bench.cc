// A receive track's packet entry, per RTP packet of a 720p stream at about
// 2 Mbit/s (SEC3, padding block and service-stream-id element on): the
// track's entry, the receive connection, the down stream's inspection and
// the transport's receive path with its 3 ms turns on virtual time, paced
// as a call delivers frames. The track's frame thread runs beside it and
// hands frames to a fake engine. This thread allocates nothing after
// warm-up (rtc_video_down_stream_test.cc counts it).
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "media/session/oxe_video_table.h"
#include "media/video/rtc_video_down_stream.h"
#include "media/video/rtc_video_trox_down_stream.h"
#include "transport/lumora/lmr_trox_recv_connection_impl.h"
#include "transport/lumora/tests/lmr_layer_roads.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_connection_impl.h"

namespace {

int g_handle = 0;
int32_t CreateEx(OXE_V_HANDLE* handle, OXE_V_DEC_CREATE_EX_PARAMS*) {
  *handle = &g_handle;
  return 0;
}
int32_t Accept(OXE_V_HANDLE) { return 0; }
int32_t AcceptParams(OXE_V_HANDLE, OXE_V_DEC_PARAMS*) { return 0; }
int32_t Input(OXE_V_HANDLE, OXE_V_DEC_INPUT_FRAME*) { return 0; }
int32_t Freeze(OXE_V_HANDLE, uint32_t) { return 0; }
int32_t Msg(uint64_t, uint32_t, OXE_V_HANDLE, OXE_V_MSG_CALLBACK) { return 0; }

struct Net {
  Net() : troxClock(10000 * 1000) {
    trox = new trox::TroxConnectionImpl(2, TROX_CONNECTION_RECV, false, &troxClock);
    recv.AttachTransport(2, trox, false);
    scratch.resize(1500);
  }
  platform::os::ManualClock troxClock;
  Lumora::LmrTroxRecvConnectionImpl recv;  // the system clock for its frame thread
  trox::TroxConnectionImpl* trox = nullptr;
  std::vector<uint8_t> scratch;
};
Net* g_net = nullptr;

std::shared_ptr<Lumora::LmrTroxDownStream> NetCreate(CRTCTroxRecvConnection*, uint32_t& id) {
  return g_net->recv.CreateStream(id);
}
int32_t NetDelete(CRTCTroxRecvConnection*, uint32_t id) { return g_net->recv.DeleteStream(id); }
void NetInput(CRTCTroxRecvConnection*, uint32_t id, const uint8_t* data, uint32_t length,
              uint32_t kind, uint32_t) {
  memcpy(g_net->scratch.data(), data, length);
  Lumora::LmrPacket packet;
  packet.data = g_net->scratch.data();
  packet.length = length;
  packet.packetType = kind;
  g_net->recv.InputPacket(id, packet);
}
uint32_t NetId(const CRTCTroxRecvConnection*) { return 2; }
const RtcRecvConnectionOps kOps = {
    .createStream = NetCreate,
    .deleteStream = NetDelete,
    .inputPacket = NetInput,
    .connectionId = NetId,
};

void BM_TrackPacketEntry(benchmark::State& state) {
  OxeVideoEngineApi api = *OxeVideoDefaultEngine();
  api.Decoder_Create_Ex = CreateEx;
  api.Decoder_SetParams = AcceptParams;
  api.Decoder_Start = Accept;
  api.Decoder_Stop = Accept;
  api.Decoder_Delete = Accept;
  api.Decoder_InputData = Input;
  api.Decoder_EnableCaculateFreezeTime = Freeze;
  api.Engine_SetMsgCallback = Msg;
  OxeVideoSetEngineForTesting(&api);
  RtcSetRecvConnectionOpsForTesting(&kOps);

  // Frames prepared ahead: packet ranges per frame.
  lmr_roads::SendRoad sender;
  sender.Prepare(120, 60);
  std::vector<size_t> frameEnds;
  for (uint32_t i = 0; i < 600; ++i) {
    sender.SendFrame(i);
    frameEnds.push_back(sender.packets.size());
  }

  std::unique_ptr<Net> net(new Net());
  g_net = net.get();
  static int tag = 0;
  const uint16_t pts[kRtcDownMaxPayloads] = {96};
  const uint16_t kinds[kRtcDownMaxPayloads] = {kRtcDownCodecH264};
  VideoDownStreamBasicParams basic = {};
  basic.pusPayloadTypes = pts;
  basic.pusCodecKinds = kinds;
  basic.usPayloadCount = 1;
  basic.uiMainUpStreamSsrc = 0x61626364;
  basic.auiDecoderCallbackIds[0] = kRtcDecoderFormatNone;
  basic.auiDecoderCallbackIds[1] = kRtcDecoderFormatNone;
  basic.recvConnection = reinterpret_cast<CRTCTroxRecvConnection*>(&tag);
  std::unique_ptr<CRTCVideoDownStream> track(new CRTCVideoDownStream());
  track->SetDownStreamBasicParams(&basic);
  VideoDownStreamParams params = {};
  params.uiSsrc = lmr_roads::kSsrc;
  params.uiWidth = 1280;
  params.uiHeight = 720;
  track->OpenDownStream(&params, nullptr);

  size_t packet = 0;
  size_t frame = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& bytes = sender.packets[packet];
    track->InputRtpPacket(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (++packet == frameEnds[frame]) {
      for (int turn = 0; turn < 11; ++turn) {
        net->trox->Process(nullptr, 0xFFFFFFFFu);
        net->troxClock.AdvanceMs(3);
      }
      if (++frame == frameEnds.size()) {
        // A new stream for the next round (sequence numbers start over).
        state.PauseTiming();
        track->CloseDownStream();
        track->OpenDownStream(&params, nullptr);
        packet = 0;
        frame = 0;
        state.ResumeTiming();
      }
    }
  }
  state.SetItemsProcessed(state.iterations());
  track->CloseDownStream();
  track.reset();
  net.reset();
  g_net = nullptr;
  RtcSetRecvConnectionOpsForTesting(nullptr);
  OxeVideoSetEngineForTesting(nullptr);
}

}  // namespace

BENCHMARK(BM_TrackPacketEntry);
