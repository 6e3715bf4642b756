// A fake audio engine for the audio stream tests, fuzz target and
// benchmarks: the channel functions of media/audio/rtc_audio_engine.h kept
// as plain records (channels, codecs, data types, started directions, hooks)
// and counters of what the streams handed in. The send transport a stream
// registers is kept, so a test plays the engine's send thread by calling
// Deliver with an encoded frame. Any entry can be made to fail with a code.
//
// One fake at a time: the constructor installs it, the destructor restores
// the default table. The packet entries (PacketRecvEX, NetworkPacketRecv)
// allocate nothing; their record ring is reserved up front. Like the real
// engine, the packet entries may be called from several threads at once and
// against a channel's creation and deletion: those four hold one lock.
#ifndef MEDIA_AUDIO_TESTING_RTC_AUDIO_FAKE_ENGINE_H
#define MEDIA_AUDIO_TESTING_RTC_AUDIO_FAKE_ENGINE_H

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio_engine/codec/oxe_codec_defs.h"
#include "audio_engine/engine/oxe_encoded_frame.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "media/audio/rtc_audio_engine.h"

namespace rtc_audio_testing {

// Fills a table of engine functions with static functions and captureless lambdas, which reach the
// live fake through one static pointer that the constructor sets and the destructor clears. A
// typical entry looks up its channel record with Find, changes it and returns 0, or returns a
// nonzero code. The operations named here index the fail array, whose nonzero values the matching
// entries return. Tests read the public records directly and play the send direction through
// Deliver, which needs a transport registered on the channel first.
enum FakeOp {
  kOpCreateChannel,
  kOpDeleteChannel,
  kOpSetSendTransport,
  kOpStartSend,
  kOpStopSend,
  kOpStartListen,
  kOpStopListen,
  kOpStartPlayout,
  kOpStopPlayout,
  kOpSetSendCodec,
  kOpGetCurrentSendCodec,
  kOpSetRecvPayloadType,
  kOpGetNofCodecs,
  kOpSetChannelDataType,
  kOpSetChannelDataTypeOnly,
  kOpSetChannelParams,
  // Not an operation: it sizes the fail array, so new operations go before it.
  kOpCount,
};

// State of one channel slot. Creation and deletion both assign a default record, so these initial
// values are what a reused slot starts with. dataType and tsFormat begin at -1, which makes a call
// that sets 0 visible.
struct FakeChannel {
  bool used = false;
  // Stored together with user by SetSendTransport; Deliver passes user back as the first argument.
  // While proc is null, Deliver returns -1.
  OXE_SendEXProc proc = nullptr;
  void* user = nullptr;
  bool sending = false;
  bool listening = false;
  bool playing = false;
  int32_t dataType = -1;
  // Set only once SetSendCodec succeeds. Until then GetCurrentSendCodec returns an error instead
  // of the zeroed record.
  bool hasSendCodec = false;
  OXE_CodecInst sendCodec{};
  bool hasRecvCodec = false;
  OXE_CodecInst recvCodec{};
  int32_t tsFormat = -1;
  uint64_t userNo = 0;
  float inScale = 0.0f;
  float outScale = 0.0f;
  uint32_t hooks = 0;  // bit per hook point registered
  uint32_t announcedRtp = 0;
  uint32_t announcedRtcp = 0;
  uint32_t setSendCodecCalls = 0;
};

// One record handed to PacketRecvEX.
struct FakeReceived {
  int32_t channel;
  uint16_t seq;
  uint8_t payloadType;
  // Taken from the packet record's own field, while length is the size argument passed along with
  // the record, so the two can differ.
  uint32_t dataLen;
  uint32_t length;
  int32_t isRtcp;
};

// Must outlive the code that calls through its table: the table is a member, and the entries
// dereference the static pointer without checking it.
class FakeAudioEngine {
 public:
  // Channel numbers run from 0 to 17; with all of them in use, a further creation returns
  // OXE_ERR_STATE.
  static constexpr int32_t kChannels = 18;

  FakeAudioEngine() {
    // Set before the table is installed, because the entries need it from their first call.
    Instance() = this;
    // PacketRecvEX appends only while the size is below the capacity, so this reservation also
    // caps the records kept. Packets beyond it still get 0 but leave no record.
    received.reserve(100000);
    // The engine's Opus in three rates, named as the engine names them.
    codecs.push_back(Codec("opus", 111, 48000, 960, 64000));
    // Each codec's packet size is 20 ms at its rate: 16000 / 50 = 320 here, 960 at 48000 and 480
    // at 24000.
    codecs.push_back(Codec("OPUS16K", 112, 16000, 320, 30000));
    codecs.push_back(Codec("opus24k", 113, 24000, 480, 31000));
    RTCAudioEngineOps ops = {};
    ops.pfnCreateChannel = &CreateChannel;
    ops.pfnDeleteChannel = &DeleteChannel;
    ops.pfnSetSendTransport = &SetSendTransport;
    // The six start and stop entries share Flag and differ in operation, field and value. A lambda
    // without captures converts to the plain function pointer the table holds.
    ops.pfnStartSend = [](int32_t c) { return Flag(kOpStartSend, c, &FakeChannel::sending, true); };
    ops.pfnStopSend = [](int32_t c) { return Flag(kOpStopSend, c, &FakeChannel::sending, false); };
    ops.pfnStartListen = [](int32_t c) {
      return Flag(kOpStartListen, c, &FakeChannel::listening, true);
    };
    ops.pfnStopListen = [](int32_t c) {
      return Flag(kOpStopListen, c, &FakeChannel::listening, false);
    };
    ops.pfnStartPlayout = [](int32_t c) {
      return Flag(kOpStartPlayout, c, &FakeChannel::playing, true);
    };
    ops.pfnStopPlayout = [](int32_t c) {
      return Flag(kOpStopPlayout, c, &FakeChannel::playing, false);
    };
    ops.pfnSetSendCodec = &SetSendCodec;
    ops.pfnGetCurrentSendCodec = &GetCurrentSendCodec;
    ops.pfnSetRecvPayloadType = &SetRecvPayloadType;
    ops.pfnSetRTPTimeStampFormat = [](int32_t c, int32_t format) -> int32_t {
      FakeChannel* ch = Self().Find(c);
      if (ch == nullptr) return OXE_ERR_INVALCHANNELID;
      ch->tsFormat = format;
      return 0;
    };
    ops.pfnGetNofCodecs = [](int32_t* count) -> int32_t {
      // A forced failure leaves *count unwritten.
      if (Self().fail[kOpGetNofCodecs] != 0) return Self().fail[kOpGetNofCodecs];
      *count = static_cast<int32_t>(Self().codecs.size());
      return 0;
    };
    ops.pfnGetCodecInfor = [](int32_t index, OXE_CodecInst* codec, OXE_EncoderMode* mode) {
      // With the three codecs above, indexes 0 to 2 are valid. The check comes before the cast to
      // size_t, which would turn a negative index into a huge one.
      if (index < 0 || index >= static_cast<int32_t>(Self().codecs.size())) {
        return static_cast<int32_t>(OXE_ERR_INVALPARAM);
      }
      *codec = Self().codecs[static_cast<size_t>(index)];
      mode->iDtx = 1;
      mode->iMode2 = 0;
      return 0;
    };
    ops.pfnSetChannelParams = [](int32_t c, const RTCAudioChannelParams* p) -> int32_t {
      FakeChannel* ch = Self().Find(c);
      // The forced code wins over the channel and null checks, so it is returned even for a
      // channel not in use.
      if (Self().fail[kOpSetChannelParams] != 0) return Self().fail[kOpSetChannelParams];
      if (ch == nullptr || p == nullptr) return OXE_ERR_INVALCHANNELID;
      ch->userNo = p->ullUserNo;
      return 0;
    };
    ops.pfnSetChannelDataType = [](int32_t c, int32_t type) {
      return DataType(kOpSetChannelDataType, c, type);
    };
    ops.pfnSetChannelDataTypeOnly = [](int32_t c, int32_t type) {
      return DataType(kOpSetChannelDataTypeOnly, c, type);
    };
    ops.pfnNetworkPacketRecv = [](int32_t c, int32_t isRtcp) -> int32_t {
      // Held across lookup and increment, so DeleteChannel cannot reset the slot between the two.
      std::lock_guard<std::mutex> hold(Self().channelsLock_);
      FakeChannel* ch = Self().Find(c);
      if (ch == nullptr) return OXE_ERR_INVALCHANNELID;
      // The conditional yields the counter itself, not a copy, so the increment lands in the
      // channel record.
      ++(isRtcp != 0 ? ch->announcedRtcp : ch->announcedRtp);
      return 0;
    };
    ops.pfnPacketRecvEX = &PacketRecvEX;
    ops.pfnSetChannelInputVolumeScale = [](int32_t c, float scale) -> int32_t {
      FakeChannel* ch = Self().Find(c);
      if (ch == nullptr) return OXE_ERR_INVALCHANNELID;
      ch->inScale = scale;
      return 0;
    };
    ops.pfnSetChannelOutputVolumeScale = [](int32_t c, float scale) -> int32_t {
      FakeChannel* ch = Self().Find(c);
      if (ch == nullptr) return OXE_ERR_INVALCHANNELID;
      ch->outScale = scale;
      return 0;
    };
    ops.pfnAudioDataHookRegister = [](int32_t c, int32_t point, RTCAudioHookFunc cb, void* user,
                                      int32_t) -> int32_t {
      FakeChannel* ch = Self().Find(c);
      // The point is a bit position in the 32-bit hooks mask; a shift by 32 or more would be
      // undefined.
      if (ch == nullptr || point < 0 || point > 31) return OXE_ERR_INVALCHANNELID;
      ch->hooks |= 1u << point;
      // One callback and context serve the whole fake, not each channel or point: the latest
      // registration replaces the earlier one, and unregistering clears only the channel's bit.
      Self().hookFunc = cb;
      Self().hookUser = user;
      return 0;
    };
    ops.pfnAudioDataHookUnRegister = [](int32_t c, int32_t point) -> int32_t {
      FakeChannel* ch = Self().Find(c);
      if (ch == nullptr || point < 0 || point > 31) return OXE_ERR_INVALCHANNELID;
      ch->hooks &= ~(1u << point);
      return 0;
    };
    ops.pfnStartCapture = []() -> int32_t {
      ++Self().captureStarts;
      return 0;
    };
    ops.pfnExternalRecordingSendData = [](const int16_t*, int32_t, int32_t, int32_t) -> int32_t {
      ++Self().externalBlocks;
      return 0;
    };
    // Copied to a member because the table is installed by address and the local ends with the
    // constructor.
    ops_ = ops;
    RTCAudio_SetEngineForTesting(&ops_);
  }
  ~FakeAudioEngine() {
    // The default table comes back before the pointer is cleared, since the fake's entries
    // dereference that pointer.
    RTCAudio_SetEngineForTesting(nullptr);
    Instance() = nullptr;
  }
  FakeAudioEngine(const FakeAudioEngine&) = delete;
  FakeAudioEngine& operator=(const FakeAudioEngine&) = delete;

  // Plays the engine's send thread: hands `frame` to the channel's transport.
  int32_t Deliver(int32_t channel, OXE_EncodedFrame* frame) {
    FakeChannel* ch = Find(channel);
    if (ch == nullptr || ch->proc == nullptr) return -1;
    // Runs the transport on the calling thread and returns its result unchanged.
    return ch->proc(ch->user, frame);
  }
  // An unused slot and a number out of range both give null. Takes no lock itself: the packet
  // entries and DeleteChannel call it with channelsLock_ held, and std::mutex cannot be locked
  // again by its holder. The pointer refers to the slot, not to one channel's lifetime, so after
  // deletion it shows a reset or reused record.
  FakeChannel* Find(int32_t channel) {
    if (channel < 0 || channel >= kChannels || !channels[static_cast<size_t>(channel)].used) {
      return nullptr;
    }
    return &channels[static_cast<size_t>(channel)];
  }
  int32_t UsedChannels() const {
    int32_t n = 0;
    for (const FakeChannel& ch : channels) n += ch.used ? 1 : 0;
    return n;
  }

  std::array<FakeChannel, kChannels> channels{};
  std::vector<OXE_CodecInst> codecs;
  std::vector<FakeReceived> received;
  // Indexed by FakeOp; 0 lets the operation run. A code stays in force until the test changes it.
  int32_t fail[kOpCount] = {};
  RTCAudioHookFunc hookFunc = nullptr;
  void* hookUser = nullptr;
  uint32_t captureStarts = 0;
  uint32_t externalBlocks = 0;

 private:
  // Returns a reference to the pointer so that the constructor and destructor can assign it. The
  // function-local static needs no definition in a source file.
  static FakeAudioEngine*& Instance() {
    static FakeAudioEngine* instance = nullptr;
    return instance;
  }
  static FakeAudioEngine& Self() { return *Instance(); }

  static OXE_CodecInst Codec(const char* name, int32_t pt, int32_t rate, int32_t packet,
                             int32_t bitRate) {
    OXE_CodecInst c;
    memset(&c, 0, sizeof(c));
    // Copies at most one byte less than the field holds; the memset has already supplied the
    // terminator that strncpy omits for a name filling that space.
    strncpy(c.cCodecName, name, sizeof(c.cCodecName) - 1);
    c.iPayloadType = pt;
    c.iSampleFreq = rate;
    c.iChannels = 1;
    c.iRate = bitRate;
    c.iPacketSize = packet;
    return c;
  }
  static int32_t Flag(FakeOp op, int32_t c, bool FakeChannel::*field, bool value) {
    // Returns before the lookup, so a forced failure leaves the flag as it was.
    if (Self().fail[op] != 0) return Self().fail[op];
    FakeChannel* ch = Self().Find(c);
    if (ch == nullptr) return OXE_ERR_INVALCHANNELID;
    ch->*field = value;
    return 0;
  }
  // Both data type entries write the same field; only their fail slots tell them apart.
  static int32_t DataType(FakeOp op, int32_t c, int32_t type) {
    if (Self().fail[op] != 0) return Self().fail[op];
    FakeChannel* ch = Self().Find(c);
    if (ch == nullptr) return OXE_ERR_INVALCHANNELID;
    ch->dataType = type;
    return 0;
  }
  static int32_t CreateChannel(int32_t* channel) {
    std::lock_guard<std::mutex> hold(Self().channelsLock_);
    if (Self().fail[kOpCreateChannel] != 0) return Self().fail[kOpCreateChannel];
    // Takes the lowest free slot: with channels 0 and 2 in use, the next one is 1.
    for (int32_t c = 0; c < kChannels; ++c) {
      FakeChannel& ch = Self().channels[static_cast<size_t>(c)];
      if (ch.used) continue;
      ch = FakeChannel{};
      // Has to follow the assignment above, which clears the flag.
      ch.used = true;
      *channel = c;
      return 0;
    }
    return OXE_ERR_STATE;
  }
  static int32_t DeleteChannel(int32_t c) {
    std::lock_guard<std::mutex> hold(Self().channelsLock_);
    FakeChannel* ch = Self().Find(c);
    if (ch == nullptr) return OXE_ERR_INVALCHANNELID;
    *ch = FakeChannel{};
    // The slot is already released when a forced code is returned, so UsedChannels drops even
    // though the caller sees a failure. A channel not in use is reported ahead of the forced code.
    return Self().fail[kOpDeleteChannel];
  }
  static int32_t SetSendTransport(int32_t c, OXE_SendEXProc proc, void* user) {
    if (Self().fail[kOpSetSendTransport] != 0) return Self().fail[kOpSetSendTransport];
    FakeChannel* ch = Self().Find(c);
    if (ch == nullptr) return OXE_ERR_INVALCHANNELID;
    ch->proc = proc;
    ch->user = user;
    return 0;
  }
  static int32_t SetSendCodec(int32_t c, const OXE_CodecInst* codec, const OXE_EncoderMode*) {
    FakeChannel* ch = Self().Find(c);
    if (ch == nullptr || codec == nullptr) return OXE_ERR_INVALCHANNELID;
    // Counted before the forced failure is looked at, so refused attempts count too, while
    // sendCodec keeps the last accepted codec.
    ++ch->setSendCodecCalls;
    if (Self().fail[kOpSetSendCodec] != 0) return Self().fail[kOpSetSendCodec];
    ch->sendCodec = *codec;
    ch->hasSendCodec = true;
    return 0;
  }
  static int32_t GetCurrentSendCodec(int32_t c, OXE_CodecInst* codec, OXE_EncoderMode*) {
    if (Self().fail[kOpGetCurrentSendCodec] != 0) return Self().fail[kOpGetCurrentSendCodec];
    FakeChannel* ch = Self().Find(c);
    if (ch == nullptr || !ch->hasSendCodec || codec == nullptr) return OXE_ERR_INVALCHANNELID;
    *codec = ch->sendCodec;
    return 0;
  }
  static int32_t SetRecvPayloadType(int32_t c, const OXE_CodecInst* codec) {
    if (Self().fail[kOpSetRecvPayloadType] != 0) return Self().fail[kOpSetRecvPayloadType];
    FakeChannel* ch = Self().Find(c);
    if (ch == nullptr || codec == nullptr) return OXE_ERR_INVALCHANNELID;
    ch->recvCodec = *codec;
    ch->hasRecvCodec = true;
    return 0;
  }
  static int32_t PacketRecvEX(int32_t c, const void* record, uint32_t length, int32_t isRtcp) {
    std::lock_guard<std::mutex> hold(Self().channelsLock_);
    // The length is checked before the cast, because the fields read below lie inside the packet
    // record.
    if (Self().Find(c) == nullptr || record == nullptr || length < OXE_PACKET_RECORD_SIZE) {
      return OXE_ERR_INVALPARAM;
    }
    const OXE_Packet* p = static_cast<const OXE_Packet*>(record);
    std::vector<FakeReceived>& r = Self().received;
    if (r.size() < r.capacity()) {
      r.push_back(FakeReceived{c, p->usSeqNum, p->ucPayloadType, p->uiDataLen, length, isRtcp});
    }
    return 0;
  }

  RTCAudioEngineOps ops_{};
  // Guards slot creation and deletion, the announce counters and the received records. It is
  // private, so tests should read those once no packet thread is running.
  std::mutex channelsLock_;
};

}  // namespace rtc_audio_testing

#endif  // MEDIA_AUDIO_TESTING_RTC_AUDIO_FAKE_ENGINE_H
