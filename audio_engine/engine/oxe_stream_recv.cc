/*
 * Turns the packets received on one channel into 10 ms mono frames. OXE_StreamRecv_PutPacket files
 * packets in the jitter buffer, OXE_StreamRecv_GetFrame pulls samples out, and the buffer calls
 * back StreamRecv_Decode for decoding, which keeps or builds the decoder that the payload-type map
 * names. The two sides meet in atomics: the decoder rate, which the pull follows by restarting the
 * buffer, and a restart reason, which is stored when noticed and acted on at the end of a pull.
 * The decoder lock covers the map and the decoder, the user lock the ring of recent senders.
 */
#include "audio_engine/engine/oxe_stream_recv.h"

#include <string.h>

#include <new>

#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/utility/oxe_adhook.h"
#include "audio_engine/utility/oxe_delay_monitor.h"
#include "audio_engine/utility/oxe_log.h"
#include "support/securec/securec.h"

namespace oxe_engine {
namespace {

constexpr int32_t kDefaultRate = 16000;
constexpr int32_t kOpusClock = 48000;
constexpr int32_t kInitDepthMs = 40;
constexpr int32_t kMaxDelayMs = 1000;
// Measured in timestamp units of the event packets, not in milliseconds.
constexpr uint32_t kEventTsWindow = 5000;
constexpr uint32_t kUnsupportedRepeat = 4;
constexpr int32_t kMaxEventCode = 15;
constexpr int32_t kEventPayloadLen = 4;
constexpr int32_t kDelayPointRecvFrame = 10;
constexpr int32_t kHookRecvFrame = 8;
constexpr int32_t kHookDecoded = 7;

bool RecvIsOpus(const char* name) { return strcmp(name, "opus") == 0; }

// Holds a critical section for the length of a scope, so the early returns in StreamRecv_Decode
// release it too. It must not be copied, since a copy would leave the section a second time.
class Guard {
 public:
  explicit Guard(OXE_OS_CriticalSection* lock) : lock_(lock) { OXE_OS_CriticalSection_Enter(lock_); }
  ~Guard() { OXE_OS_CriticalSection_Leave(lock_); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  OXE_OS_CriticalSection* lock_;
};

// Index into astMap of the entry for `pt`, -1 when none (decoder lock held).
int32_t FindByPt(const OXE_StreamRecv* stream, int32_t pt) {
  // Comfort noise never has a decoder of its own; OXE_StreamRecv_PutPacket lets this type through
  // without a map entry.
  if (pt == OXE_STREAMRECV_CN_PT) {
    return -1;
  }
  // Walks the entries in aiOrder, not in table order, so when two codecs carry the same payload
  // type the one last set by OXE_StreamRecv_SetDecoderMap wins.
  for (int32_t i = 0; i < stream->iMapNum; ++i) {
    const int32_t entry = stream->aiOrder[i];
    if (stream->astMap[entry].iPayloadType == pt) {
      return entry;
    }
  }
  return -1;
}

// Also takes an object whose creation stopped halfway: the codec's destroy function runs only when
// a handle exists, and the object is freed after it because the operations are reached through the
// object.
void DestroyDecoder(OXE_CodecObject* decoder) {
  if (decoder == nullptr) {
    return;
  }
  if (decoder->pHandle != nullptr && decoder->pstOps != nullptr &&
      decoder->pstOps->pfnDestroyDecoder != nullptr) {
    decoder->pstOps->pfnDestroyDecoder(decoder->pHandle);
  }
  OXE_Codec_FreeObject(decoder);
}

// Keeps or replaces the decoder for `pt` (decoder lock held). 0 or 0x4022.
int32_t AdaptByPt(OXE_StreamRecv* stream, int32_t pt) {
  // The current decoder is kept only if its payload type and rate still match its entry and the
  // map is unchanged. A map change forces a new decoder even when the type stays the same, because
  // rate or channels may differ.
  if (stream->pstDecoder != nullptr && stream->iCurEntry >= 0 &&
      stream->astMap[stream->iCurEntry].iPayloadType == pt && stream->iMapChanged == 0 &&
      stream->iDecRate.load() == stream->astMap[stream->iCurEntry].iSampleFreq) {
    return 0;
  }
  const int32_t entry = FindByPt(stream, pt);
  if (entry < 0) {
    return OXE_STREAMRECV_ERR_NO_DECODER;
  }
  const OXE_CodecInst& codec = stream->astMap[entry];
  OXE_CodecDesc desc;
  OXE_CodecObject* decoder = nullptr;
  int32_t created = OXE_Codec_BuildDescriptor(&codec, nullptr, &desc);
  if (created == 0) {
    created = OXE_Codec_GetCodecOps(codec.cCodecName, &decoder);
  }
  if (created == 0) {
    const OXE_CodecOps* ops = decoder->pstOps;
    // More than one channel prefers the channel-aware constructor; a codec without one falls back
    // to the plain constructor, even for a stereo entry.
    if (codec.iChannels > 1 && ops->pfnCreateDecoderCh != nullptr) {
      created = ops->pfnCreateDecoderCh(&decoder->pHandle, codec.iChannels);
    } else if (ops->pfnCreateDecoder != nullptr) {
      created = ops->pfnCreateDecoder(&decoder->pHandle);
    } else {
      created = -1;
    }
  }
  // Nothing in the stream has been touched yet, so the conditions that led here still hold and the
  // next decode tries again. Since 0 is returned even when there was no old decoder, the caller
  // has to test pstDecoder itself.
  if (created != 0) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "dec create err");
    DestroyDecoder(decoder);
    return 0;  // the old decoder, if any, stays
  }
  // Opus at 48 kHz gets FEC off and concealment mode 1; every other codec, and Opus at a lower
  // rate, gets FEC on and mode 0.
  const bool opus48k = RecvIsOpus(codec.cCodecName) && codec.iSampleFreq == kOpusClock;
  desc.iState = 1;
  desc.ucFec = opus48k ? 0 : 1;
  desc.ucPlcMode = opus48k ? 1 : 0;
  if (decoder->pstOps->pfnDecoderControl != nullptr) {
    const int32_t reset = decoder->pstOps->pfnDecoderControl(decoder->pHandle, OXE_CODEC_CTL_REINIT, &desc);
    // A failed reset is only logged; the new decoder is still installed below.
    if (reset != 0) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "dec reset err %d!", reset);
    }
  }
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, "dec control fecFlag %u plcmode %u sampleFreq %u",
          static_cast<uint32_t>(desc.ucFec), static_cast<uint32_t>(desc.ucPlcMode),
          static_cast<uint32_t>(codec.iSampleFreq));
  // The old decoder goes only now that its successor is ready. Decoding runs under the same lock,
  // so no call can still be using it.
  DestroyDecoder(stream->pstDecoder);
  stream->pstDecoder = decoder;
  stream->iCurEntry = entry;
  // Published as an atomic because the pull reads it without the decoder lock. When it differs
  // from the buffer's rate, the next OXE_StreamRecv_GetFrame restarts the jitter buffer at the new
  // rate.
  stream->iDecRate.store(codec.iSampleFreq);
  stream->iCurIsOpus.store(RecvIsOpus(codec.cCodecName) ? 1 : 0);
  stream->iMapChanged = 0;
  return 0;
}

// Reports a telephone event once, from a packet that marks its end; earlier packets of the event
// are dropped. The four bytes are the code, a byte with the end bit and six bits of volume, and a
// big-endian duration: 05 8A 03 20 reads as code 5, end, volume 10, duration 800.
void ReportEvent(OXE_StreamRecv* stream, const OXE_Packet* packet) {
  if (packet->pucPayload == nullptr || packet->uiPayloadLen != kEventPayloadLen) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR,
            ". StreamRecv_Handle_Incoming_Dtmf, Error 2833 Event Pl len %d , err = 0x%x",
            static_cast<int32_t>(packet->uiPayloadLen), OXE_STREAMRECV_ERR_EVENT);
    return;
  }
  const uint8_t* p = packet->pucPayload;
  const int32_t code = p[0];
  const bool end = (p[1] & 0x80) != 0;
  const int32_t volume = p[1] & 0x3F;
  const int32_t duration = (p[2] << 8) | p[3];
  if (code > kMaxEventCode) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, ". StreamRecv_Handle_Incoming_Dtmf, Error 2833 Event %d", code);
    return;
  }
  if (!end) {
    return;
  }
  const uint32_t ts = packet->uiTimeStamp;
  const uint32_t last = stream->uiLastEventTs;
  // The differences are unsigned, so both exceed the window only when the timestamps are more than
  // 5000 apart in either direction. With 10000 stored, 3000 counts as a new sequence and clears
  // the stored value, while 8000 is a late packet and fails the test below.
  if (ts - last > kEventTsWindow && last - ts > kEventTsWindow) {
    stream->uiLastEventTs = 0;
  }
  // Strictly greater, so a repeated end packet with the same timestamp is not reported twice.
  if (ts > stream->uiLastEventTs) {
    stream->uiLastEventTs = ts;
    stream->iLastEventCode = code;
    stream->iLastEventDuration = duration;
    int32_t words[6] = {static_cast<int32_t>(stream->uiChannel), code, duration, volume, 2, 1};
    OXE_EngineLinks_Get()->pfnNotify(OXE_NOTIFY_TELEPHONE_EVENT, words);
  }
}

// Hands the stream's own settings to the buffer, with the initial depth as its minimum delay. The
// concealment control is read back from the buffer first, so that the zeroed record does not
// replace it.
void ApplyJbParams(OXE_StreamRecv* stream) {
  OXE_JB_SetParamsRecord record;
  memset(&record, 0, sizeof(record));
  record.minDelay = stream->stJbParams.initDepth;
  record.reserved = stream->stJbParams.maxDelay;
  record.peakStoreLimit = stream->iPeakStoreLimit;
  OXE_JB_GetPlcControl(stream->pstJb, &record.enableControlPlc, &record.plcContinueCount);
  OXE_JB_SetParams(stream->pstJb, stream->uiSecondMode, &record);
}

// The starts and restarts of the jitter buffer in this code go through here, so a successful one
// is followed by the stream's parameters. After a failure they are not applied.
int32_t InitJbAt(OXE_StreamRecv* stream, uint32_t rate, int32_t keepCount) {
  const int32_t result = OXE_JB_Init(stream->pstJb, &stream->stJbParams, rate, keepCount);
  if (result == 0) {
    ApplyJbParams(stream);
  }
  return result;
}

// The hooks of the received side run with none of the stream's locks held:
// the application calls the layer back from them (a received packet handed
// on at once, a statistics getter), which takes the network adaptation's
// mutexes, and the adaptation's packet processing feeds this stream (its
// decoder lock, then the jitter buffer's) from inside those mutexes.

// Offers the payload about to be decoded to the received-payload hook, which
// may rewrite it in place and shorten it. The hook gets a copy in the
// stream's own buffer (the jitter buffer's slot may change while its lock is
// left) and that copy is what is decoded. False when nothing is to be
// decoded: the hook removed the payload, or the jitter buffer started again
// meanwhile, so what it asked for is no longer wanted.
bool OfferReceivedPayload(OXE_StreamRecv* stream, const OXE_JB_DecodeRequest* req,
                          int32_t* length) {
  const int32_t capacity = req->iPayloadLen;
  if (capacity > static_cast<int32_t>(sizeof(stream->aucHookPayload))) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "received payload %d beyond a packet", capacity);
    return false;
  }
  memcpy(stream->aucHookPayload, req->pucPayload, static_cast<size_t>(capacity));
  // The callback is a plain function pointer and its lambda can capture nothing, so this record
  // carries the arguments. It holds the caller's length pointer, through which the hook shortens
  // the payload.
  struct Offer {
    OXE_StreamRecv* stream;
    int32_t* length;
    int32_t capacity;
  } offer{stream, length, capacity};
  const int32_t kept = OXE_JB_CallWithLockLeft(
      stream->pstJb,
      [](void* user) {
        const Offer* o = static_cast<const Offer*>(user);
        OXE_ADHook_Trace2(o->stream->uiChannel, OXE_ADHOOK_DECODE_IN, o->stream->aucHookPayload,
                          o->length, o->capacity);
      },
      &offer);
  if (kept == 0) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, "JB restarted during the received-payload hook");
    return false;
  }
  if (*length <= 0) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, "Encode Input Date Removed");
    return false;
  }
  return true;
}

// Offers the decoded samples (in the jitter buffer's decode area, which only
// the render pull writes) to the PCM hook, with the decoder lock released and
// the jitter buffer's left. False when the jitter buffer started again
// meanwhile: the samples are then not taken.
bool OfferDecodedSamples(OXE_StreamRecv* stream, int16_t* samples, int32_t count) {
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  // The shortcut holds only while the table has the default trace function, whose registrations
  // OXE_ADHook_IsSet knows. A replacement in the table is called regardless.
  if (links->pfnADHookTrace == OXE_ADHook_Trace &&
      OXE_ADHook_IsSet(stream->uiChannel, kHookDecoded) == 0) {
    return true;  // nobody to call: the buffer's lock stays
  }
  struct Offer {
    const OXE_EngineLinks* links;
    OXE_StreamRecv* stream;
    int16_t* samples;
    int32_t count;
  } offer{links, stream, samples, count};
  return OXE_JB_CallWithLockLeft(
             stream->pstJb,
             [](void* user) {
               const Offer* o = static_cast<const Offer*>(user);
               o->links->pfnADHookTrace(o->stream->uiChannel, kHookDecoded, o->samples, o->count,
                                        o->stream->iDecRate.load(), 1);
             },
             &offer) != 0;
}

}  // namespace

// Builds the stream with a decoder map copied from the codec table, but without a decoder: that
// comes with the first decode. *out is filled in only at the end, so a caller sees either a
// complete stream or null.
int32_t OXE_StreamRecv_Create(OXE_StreamRecv** out, uint32_t channel) {
  if (out == nullptr) {
    return OXE_STREAMRECV_ERR_PARAM;
  }
  *out = nullptr;
  OXE_StreamRecv* stream = new (std::nothrow) OXE_StreamRecv;
  if (stream == nullptr) {
    return OXE_STREAMRECV_ERR_NOMEM;
  }
  // Sets the pointers to null before the first step that can fail, so OXE_StreamRecv_Free on a
  // half-built stream reads no indeterminate value. It has to stay ahead of the assignments below,
  // which it would wipe out.
  memset(static_cast<void*>(stream), 0, sizeof(*stream));
  stream->uiChannel = channel;
  // Zero would be a valid index into the map, hence -1 for no entry.
  stream->iCurEntry = -1;
  stream->iDecRate.store(0);
  stream->iCurIsOpus.store(0);
  stream->iTimeStampFormat.store(0);
  stream->iReinitReason.store(0);
  stream->iEventPt = OXE_STREAMRECV_EVENT_PT;
  stream->iLastUnsupportedPt = -1;
  int32_t count = 0;
  // A table larger than the map is not cut to fit but treated as empty, which leaves the stream
  // with no supported media type.
  if (OXE_Codec_GetCount(&count) != 0 || count > OXE_CODEC_MAX_NUM) {
    count = 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    OXE_CodecInst codec;
    memset(&codec, 0, sizeof(codec));
    codec.iSampleFreq = kDefaultRate;
    if (OXE_Codec_GetCodecInfo(i, &codec, nullptr) == 0) {
      // Codecs whose lookup fails are skipped without leaving a gap, so the map can be shorter
      // than the table. Five codecs with one failure give four entries in the order 0, 1, 2, 3.
      stream->astMap[stream->iMapNum] = codec;
      stream->aiOrder[stream->iMapNum] = stream->iMapNum;
      stream->iMapNum++;
    }
  }
  stream->stJbParams.enJBMode = OXE_JB_MODE_ADAPTIVE;
  stream->stJbParams.initDepth = kInitDepthMs;
  stream->stJbParams.maxDelay = kMaxDelayMs;
  stream->stJbParams.plcMode = 0;
  stream->hDecLock = OXE_OS_CriticalSection_Create();
  stream->hUserLock = OXE_OS_CriticalSection_Create();
  if (stream->hDecLock == nullptr || stream->hUserLock == nullptr) {
    OXE_StreamRecv_Free(stream);
    return OXE_STREAMRECV_ERR_NOMEM;
  }
  stream->pstPcm = OXE_JB_PcmPro_Create();
  if (stream->pstPcm == nullptr || OXE_JB_Create(&stream->pstJb) != 0) {
    OXE_StreamRecv_Free(stream);
    return OXE_STREAMRECV_ERR_JB_CREATE;
  }
  // From here on the buffer holds a bare pointer to the stream and calls StreamRecv_Decode with
  // it, so the stream must outlive the buffer.
  OXE_JB_SetDecodeCallback(stream->pstJb, stream, StreamRecv_Decode);
  OXE_JB_PcmOps ops = OXE_JB_PcmPro_GetOps(stream->pstPcm);
  OXE_JB_SetPcmProcess(stream->pstJb, &ops);
  OXE_JB_PcmPro_SetChannel(stream->pstPcm, static_cast<int32_t>(channel));
  OXE_JB_SetChannel(stream->pstJb, static_cast<int32_t>(channel), 1);
  *out = stream;
  return OXE_STREAM_OK;
}

void OXE_StreamRecv_Free(OXE_StreamRecv* stream) {
  if (stream == nullptr) {
    return;
  }
  // The buffer goes first because it refers to the stream's decode callback and to the PCM
  // operations. The locks follow the decoder, as decoding uses them.
  OXE_JB_Destroy(stream->pstJb);
  OXE_JB_PcmPro_Destroy(stream->pstPcm);
  DestroyDecoder(stream->pstDecoder);
  OXE_OS_CriticalSection_Destroy(stream->hDecLock);
  OXE_OS_CriticalSection_Destroy(stream->hUserLock);
  delete stream;
}

// Takes the packet over on each path: event and unsupported packets are released here, as is one
// that comes with a null stream, and the others go to the jitter buffer. A buffer error is logged
// but the result is still OK.
int32_t OXE_StreamRecv_PutPacket(OXE_StreamRecv* stream, OXE_Packet* packet) {
  if (packet == nullptr) {
    return OXE_STREAMRECV_ERR_PARAM;
  }
  if (stream == nullptr) {
    OXE_PacketPool_ReleasePack(packet);
    return OXE_STREAMRECV_ERR_PARAM;
  }
  const int32_t pt = packet->ucPayloadType;
  // Events skip the jitter buffer, and their sender is not entered in the user ring.
  if (pt == stream->iEventPt) {
    ReportEvent(stream, packet);
    OXE_PacketPool_ReleasePack(packet);
    return OXE_STREAM_OK;
  }
  bool mapped;
  bool haveDecoder;
  int32_t decRate;
  bool curOpus;
  {
    // Copies what is needed and lets the lock go before the buffer is called. StreamRecv_Decode
    // takes this lock from inside the buffer, so holding it across the calls below would take the
    // two locks in opposite orders and could deadlock.
    Guard guard(stream->hDecLock);
    mapped = FindByPt(stream, pt) >= 0;
    haveDecoder = stream->pstDecoder != nullptr;
    decRate = stream->iDecRate.load();
    curOpus = stream->iCurIsOpus.load() != 0;
  }
  if (pt != OXE_STREAMRECV_CN_PT && !mapped) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "pt dec not support %d", pt);
    OXE_PacketPool_ReleasePack(packet);
    if (pt == stream->iLastUnsupportedPt) {
      stream->uiUnsupportedCount++;
    } else {
      stream->iLastUnsupportedPt = pt;
      stream->uiUnsupportedCount = 1;
    }
    // Notifies on the fifth packet in a row with the same unsupported type, then counts from zero,
    // so an unbroken run notifies on every fifth packet. A supported packet in between starts the
    // count again.
    if (stream->uiUnsupportedCount > kUnsupportedRepeat) {
      stream->uiUnsupportedCount = 0;
      // Channel in the upper half, payload type in the lower: channel 3 with type 100 gives
      // 196708. Only the low 16 bits of the channel survive the shift.
      int32_t word = static_cast<int32_t>((stream->uiChannel << 16) | static_cast<uint32_t>(pt));
      OXE_EngineLinks_Get()->pfnNotify(OXE_NOTIFY_UNSUPPORTED_PT, &word);
    }
    return OXE_STREAMRECV_ERR_NO_DECODER;
  }
  stream->uiUnsupportedCount = 0;
  stream->iLastUnsupportedPt = -1;
  const bool format48k = stream->iTimeStampFormat.load() == 1;
  if (haveDecoder) {
    if (curOpus && format48k) {
      // Brings the 48 kHz timestamp to the decoder's rate, in which the buffer counts: at 16000 a
      // stamp of 96000 becomes 32000. The product needs 64 bits, since a 32-bit one would overflow
      // early.
      packet->uiTimeStamp =
          static_cast<uint32_t>(static_cast<uint64_t>(packet->uiTimeStamp) * decRate / kOpusClock);
    }
    uint32_t plcMode = 0;
    if (OXE_JB_GetPlcMode(stream->pstJb, &plcMode) == 0 && plcMode != 0) {
      // Only the request for a restart is stored here. The restart itself is left to the next
      // OXE_StreamRecv_GetFrame, so that it does not happen in the middle of a pull.
      OXE_JB_SetPlcMode(stream->pstJb, 0);
      stream->iReinitReason.store(OXE_JB_REINIT_STATUS);
    }
  } else if (format48k) {
    const uint32_t origin = packet->uiTimeStamp;
    // Without a decoder the codec's rate is unknown, so the stamp is brought to the 16000 that the
    // pull assumes as well: 960 becomes 320.
    packet->uiTimeStamp =
        static_cast<uint32_t>(static_cast<uint64_t>(origin) * kDefaultRate / kOpusClock);
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL,
            "change timestamp: sampleRate=%u, origin Ts=%u, final Ts=%u, sequenceNum=%u!",
            static_cast<uint32_t>(kDefaultRate), origin, packet->uiTimeStamp,
            static_cast<uint32_t>(packet->usSeqNum));
  }
  // Read before the packet is handed over, as it no longer belongs to this function afterwards.
  const uint64_t user = packet->ullUserId;
  const uint8_t level = packet->ucAudioLevel;
  const int32_t added = OXE_JB_AddPacket(stream->pstJb, packet);
  if (added == OXE_JB_ERR_REINIT) {
    stream->iReinitReason.store(OXE_JB_REINIT_SSRC);
  } else if (added != 0) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "Jb addpacket err: %d !", added);
  }
  Guard guard(stream->hUserLock);
  stream->ullLatestUser = user;
  stream->astUsers[stream->iUserNext].ullUserId = user;
  stream->astUsers[stream->iUserNext].ucAudioLevel = level;
  // The ring overwrites its oldest entry once full, while the count stops at the ring's size.
  stream->iUserNext = (stream->iUserNext + 1) % OXE_STREAMRECV_USER_NUM;
  if (stream->iUserCount < OXE_STREAMRECV_USER_NUM) {
    stream->iUserCount++;
  }
  return OXE_STREAM_OK;
}

// Delivers a frame whatever the network did: a part the buffer cannot supply is silence and the
// result is still OK. The rate is read once at the top, so a decoder change made by a decode
// during the pull takes effect with the next frame.
int32_t OXE_StreamRecv_GetFrame(OXE_StreamRecv* stream, OXE_AudioFrame* frame) {
  if (stream == nullptr || frame == nullptr || frame->psData == nullptr) {
    return OXE_STREAMRECV_ERR_PARAM;
  }
  int32_t rate = kDefaultRate;
  const int32_t decRate = stream->iDecRate.load();
  if (decRate != 0) {
    // The restart must come before the pulls, because the frame's size is worked out from the
    // decoder's rate and the buffer has to deliver at that same rate.
    if (static_cast<uint32_t>(decRate) != OXE_JB_GetSampleRate(stream->pstJb)) {
      const int32_t result = InitJbAt(stream, static_cast<uint32_t>(decRate), 1);
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, "SampleFreq %u Change to %u ,ReInitJB iRet 0x%x",
              OXE_JB_GetSampleRate(stream->pstJb), static_cast<uint32_t>(decRate), result);
    }
    rate = decRate;
  }
  const int32_t half = rate / 1000 * OXE_JB_PULL_MS;
  frame->iSampleRate = rate;
  frame->iChannels = 1;
  frame->iBitsPerSample = 16;
  // In bytes, not samples: at 16000 this is 320, which is 160 samples of 16 bits or 10 ms. The
  // caller's psData must have room for that, 960 bytes at 48000.
  frame->iLength = rate / 1000 * 20;
  for (int32_t part = 0; part < 2; ++part) {
    if (OXE_JB_CheckBufStatus(stream->pstJb) == OXE_JB_ERR_REINIT) {
      stream->iReinitReason.store(OXE_JB_REINIT_STATUS);
    }
    int32_t got = 0;
    int16_t* dest = frame->psData + part * half;
    // A short pull counts as a failed one. Samples go through asPull, so a failed pull leaves no
    // partial audio in the frame.
    if (OXE_JB_GetPcmData(stream->pstJb, stream->asPull, &got) == 0 && got == half) {
      memcpy(dest, stream->asPull, sizeof(int16_t) * static_cast<size_t>(half));
    } else {
      memset(dest, 0, sizeof(int16_t) * static_cast<size_t>(half));
    }
  }
  uint32_t playoutTs = 0;
  OXE_JB_GetPlayoutTs(stream->pstJb, &playoutTs);
  frame->iTimeStamp = static_cast<int32_t>(playoutTs);
  OXE_DelayMonitor_Process(kDelayPointRecvFrame, playoutTs);
  // Reading and clearing are one atomic step, so a reason stored by the packet thread is either
  // handled now or kept for the next frame. Several reasons before a pull leave only the last one.
  const int32_t reason = stream->iReinitReason.exchange(0);
  if (reason != 0) {
    stream->uiReinitCount++;
    const int32_t result = InitJbAt(stream, static_cast<uint32_t>(rate), 1);
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, "Tip: OXE_StreamRecv_GetFrame, ReInit JB %d", reason);
    // Keeps the index within the per-reason counters; a larger reason shows only in the total.
    if (reason < 3) {
      stream->auiReinitPerReason[reason]++;
    }
    if (result != 0) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, ". OXE_StreamRecv_GetFrame, ReInitJB failed, err = 0x%x",
              result);
    }
  }
  // Called last, with no lock of the stream held, so the hook sees the finished frame including
  // any silence. The length is in samples here.
  OXE_EngineLinks_Get()->pfnADHookTrace(stream->uiChannel, kHookRecvFrame, frame->psData, 2 * half,
                                        rate, 1);
  return OXE_STREAM_OK;
}

int32_t OXE_StreamRecv_InitJb(OXE_StreamRecv* stream) {
  if (stream == nullptr) {
    return OXE_STREAMRECV_ERR_PARAM;
  }
  // Before the first decode there is no decoder rate, and the buffer starts at 16000, the rate
  // OXE_StreamRecv_GetFrame assumes as well.
  const int32_t decRate = stream->iDecRate.load();
  const uint32_t rate = static_cast<uint32_t>(decRate != 0 ? decRate : kDefaultRate);
  const int32_t result = InitJbAt(stream, rate, 1);
  if (result != 0) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "JB module init err %d", result);
    return OXE_STREAMRECV_ERR_JB;
  }
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, "JB module init");
  return OXE_STREAM_OK;
}

// Changes the map only; the decoder is replaced by the next StreamRecv_Decode. The codec is found
// by name, and its entry moves to the front of the search order, so its payload type takes
// precedence over an equal one further back.
int32_t OXE_StreamRecv_SetDecoderMap(OXE_StreamRecv* stream, const OXE_CodecInst* params) {
  if (stream == nullptr || params == nullptr) {
    return OXE_STREAMRECV_ERR_PARAM;
  }
  Guard guard(stream->hDecLock);
  int32_t position = -1;
  for (int32_t i = 0; i < stream->iMapNum; ++i) {
    if (strncmp(stream->astMap[stream->aiOrder[i]].cCodecName, params->cCodecName,
                OXE_CODEC_NAME_LEN) == 0) {
      position = i;
      break;
    }
  }
  if (position < 0) {
    return OXE_STREAMRECV_ERR_NO_CODEC;
  }
  const int32_t entry = stream->aiOrder[position];
  // Shifts the entries ahead of the match back by one and keeps their order: 0, 1, 2, 3 with a
  // match on 2 becomes 2, 0, 1, 3. astMap itself is not reordered, so iCurEntry stays valid.
  for (int32_t i = position; i > 0; --i) {
    stream->aiOrder[i] = stream->aiOrder[i - 1];
  }
  stream->aiOrder[0] = entry;
  OXE_CodecInst& codec = stream->astMap[entry];
  codec.iPayloadType = params->iPayloadType;
  // Only Opus takes the caller's rate; other codecs keep the one from the codec table. A channel
  // count of 0 below means no change.
  if (RecvIsOpus(codec.cCodecName)) {
    codec.iSampleFreq = params->iSampleFreq;
  }
  if (params->iChannels != 0) {
    codec.iChannels = params->iChannels;
  }
  // Set even if the new values equal the old ones, so each successful call leads to a fresh
  // decoder.
  stream->iMapChanged = 1;
  return OXE_STREAM_OK;
}

void OXE_StreamRecv_SetTimeStampFormat(OXE_StreamRecv* stream, int32_t format) {
  if (stream != nullptr) {
    stream->iTimeStampFormat.store(format);
  }
}

uint64_t OXE_StreamRecv_GetLatestUser(OXE_StreamRecv* stream) {
  if (stream == nullptr) {
    return 0;
  }
  Guard guard(stream->hUserLock);
  return stream->ullLatestUser;
}

// Runs as the jitter buffer's callback, with that buffer's lock held. A request without payload
// asks the decoder to conceal a loss. The output count and frame type are written only after
// decoding succeeds.
int32_t StreamRecv_Decode(void* owner, void* request) {
  OXE_StreamRecv* stream = static_cast<OXE_StreamRecv*>(owner);
  OXE_JB_DecodeRequest* req = static_cast<OXE_JB_DecodeRequest*>(request);
  if (stream == nullptr || req == nullptr || req->psOut == nullptr) {
    return OXE_STREAMRECV_ERR_PARAM;
  }
  const bool havePayload = req->pucPayload != nullptr && req->iPayloadLen > 0;
  const uint8_t* payload = havePayload ? req->pucPayload : nullptr;
  int32_t payloadLen = havePayload ? req->iPayloadLen : 0;
  // The hook comes before the decoder lock is taken, because it may call back into code that needs
  // that lock. Concealment has no payload and skips it.
  if (havePayload && OXE_ADHook_IsSet(stream->uiChannel, OXE_ADHOOK_DECODE_IN) != 0) {
    if (!OfferReceivedPayload(stream, req, &payloadLen)) {
      return OXE_STREAMRECV_ERR_DECODE;
    }
    payload = stream->aucHookPayload;
  }
  OXE_CodecDecArgs args;
  memset(&args, 0, sizeof(args));
  {
    // Held from choosing the decoder to the end of decoding, so OXE_StreamRecv_SetDecoderMap
    // cannot alter an entry in between.
    Guard guard(stream->hDecLock);
    const int32_t adapted = AdaptByPt(stream, req->iPayloadType);
    if (adapted != 0) {
      return adapted;
    }
    // Needed although AdaptByPt returned 0: it does so as well when the first decoder could not be
    // created.
    if (stream->pstDecoder == nullptr) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "pstDecInst is NULL");
      return OXE_STREAMRECV_ERR_DECODE;
    }
    if (stream->iCurEntry < 0) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "pstCurrentUsed is NULL");
      return OXE_STREAMRECV_ERR_DECODE;
    }
    args.pucIn = payload;
    args.iInLen = payloadLen;
    args.iLost = havePayload ? 0 : 1;
    args.psOut = req->psOut;
    args.iOutCapacity = req->iOutCapacity < OXE_STREAMRECV_DEC_CAPACITY ? req->iOutCapacity
                                                                        : OXE_STREAMRECV_DEC_CAPACITY;
    const OXE_CodecOps* ops = stream->pstDecoder->pstOps;
    const int32_t result =
        ops->pfnDecode == nullptr ? -1 : ops->pfnDecode(stream->pstDecoder->pHandle, &args);
    // The codec's sample count is checked against the room it was given before it reaches the
    // buffer, so a negative or oversized count is a decode error.
    if (result != 0 || args.iOutSamples < 0 || args.iOutSamples > args.iOutCapacity) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "dec err %d!", result);
      return OXE_STREAMRECV_ERR_DECODE;
    }
  }
  req->iOutSamples = args.iOutSamples;
  req->iFrameType = 1;
  // The decoder lock has been released by the scope above, as the hook requires. Concealed samples
  // are not offered.
  if (havePayload && !OfferDecodedSamples(stream, req->psOut, args.iOutSamples)) {
    return OXE_STREAMRECV_ERR_DECODE;
  }
  return OXE_STREAM_OK;
}

}  // namespace oxe_engine
