// Received packets through the public API: the first input byte picks the
// session (receive SRTP on or off) and the packet kind (any value, so that
// unknown kinds are reached); the rest is the datagram, of any length. Both
// sessions keep their state across inputs. The stream manager behind the
// audio object checks that what reaches it lies within the packet buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_srtp.h"
#include "media/session/rtc_media_manager.h"

namespace {

class CheckingStreamMgr : public IRTCAudioStreamMgr {
 public:
  int32_t RTCAudioOpenStream(const MEDIA_STREAM_PARAMS*) override { return 0; }
  void SetJitterBufferParams(const MEDIA_JB_PARAMS*) override {}
  int32_t RTCAudioUpdateStream(uint32_t, void*, int32_t, const void*, uint32_t,
                               const RTCAudioStreamCallbacks*) override {
    return 0;
  }
  void RTCAudioCloseStream() override {}
  void InterruptStreams(int32_t) override {}
  void ResumeStreams(int32_t) override {}
  void SetDisableRed(uint32_t) override {}
  void RTCAudioSetRecvingRTPDataFlag(int32_t) override {}
  void SetLogPath(const char*) override {}
  void RecvPacket(int32_t, const uint8_t* data, uint32_t length) override {
    if (length > kRtcAudioPacketBufferSize) __builtin_trap();
    // Reading the last byte lets the sanitizers see a record that is not
    // all inside the buffer.
    if (length != 0) sink_ ^= data[length - 1];
  }
  uint8_t sink_ = 0;
  void ProcessDownStreams() override {}
};

IRTCAudioStreamMgr* MakeChecking() { return new CheckingStreamMgr(); }

uint32_t Session(bool srtp) {
  static uint32_t ids[2] = {0, 0};
  if (ids[0] == 0) {
    if (OXE_SvcSrtpInit() != 0) __builtin_trap();
    RtcAudioSetStreamMgrFactory(MakeChecking);
    MEDIA_SRTP_PARAMS params;
    memset(&params, 0, sizeof(params));
    for (MEDIA_SRTP_DIR_PARAMS* dir : {&params.stSend, &params.stRecv}) {
      dir->iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
      dir->ulSrtpKeyLen = 30;
      for (uint32_t i = 0; i < 30; ++i) dir->acSrtpKey[i] = static_cast<uint8_t>(i * 37 + 1);
    }
    for (int i = 0; i < 2; ++i) {
      CMedia* media = nullptr;
      ids[i] = MediaManager().CreatMedia(&media, 0);
      if (ids[i] == 0) __builtin_trap();
      if (i == 1) {
        media->GetAudio()->SetMediaSrtpPtr(media->m_pAudioSrtp);
        if (media->GetAudio()->EnableSRTP(&params) != 0) __builtin_trap();
      }
    }
  }
  return ids[srtp ? 1 : 0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t kind = data[0] & 0x0F;
  const uint32_t id = Session((data[0] & 0x10) != 0);
  const uint32_t length = static_cast<uint32_t>(size - 1);
  if (MEDIA_RecvPacket(id, kind, size > 1 ? data + 1 : nullptr, length) != 0) __builtin_trap();
  return 0;
}
