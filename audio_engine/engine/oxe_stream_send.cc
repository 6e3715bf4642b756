#include "audio_engine/engine/oxe_stream_send.h"

#include <string.h>

#include <new>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/utility/oxe_adhook.h"
#include "audio_engine/utility/oxe_log.h"
#include "support/securec/securec.h"

namespace oxe_engine {
namespace {

constexpr int32_t kHookPcmIn = 6;
constexpr int32_t kHookFrameAdapter = 34;
constexpr uint32_t kDropLogEvery = 50;
constexpr uint32_t kPoolFullLogEvery = 50;
constexpr int32_t kMaxPackFrames = 3;

std::atomic<const OXE_StreamSendLevelSource*> g_levelSource{nullptr};

// Holds the encoder lock for a scope.
class EncLock {
 public:
  explicit EncLock(OXE_StreamSend* stream) : lock_(stream->hEncLock) {
    OXE_OS_CriticalSection_Enter(lock_);
  }
  ~EncLock() { OXE_OS_CriticalSection_Leave(lock_); }
  EncLock(const EncLock&) = delete;
  EncLock& operator=(const EncLock&) = delete;

 private:
  OXE_OS_CriticalSection* lock_;
};

bool NameEquals(const char* a, const char* b) {
  size_t lengthA = strnlen(a, OXE_CODEC_NAME_LEN);
  size_t lengthB = strnlen(b, OXE_CODEC_NAME_LEN);
  return lengthA == lengthB && memcmp(a, b, lengthA) == 0;
}

bool SendIsOpus(const char* name) { return NameEquals(name, "opus"); }

void DestroyEncoder(OXE_CodecObject*& object) {
  if (object == nullptr) {
    return;
  }
  if (object->pHandle != nullptr && object->pstOps->pfnDestroyEncoder != nullptr) {
    object->pstOps->pfnDestroyEncoder(object->pHandle);
  }
  OXE_Codec_FreeObject(object);
  object = nullptr;
}

void ClearStore(OXE_StreamSend* stream) {
  stream->iFrmNum = 0;
  stream->iPayloadFill = 0;
  stream->iVoiceSamples = 0;
}

void ClearPcm(OXE_StreamSend* stream) {
  stream->iPcmSamples = 0;
  stream->iPcmMs = 0;
  stream->llCaptureTime = 0;
}

// Asks for the current parameters to be applied at the next frame. While a
// new encoder is pending, it takes them now instead, so the swap still happens.
void RequestApply(OXE_StreamSend* stream) {
  if (stream->iEncChangeState != 1) {
    stream->iEncChangeState = 2;
    return;
  }
  OXE_CodecDesc desc;
  if (OXE_Codec_BuildDescriptor(&stream->stCodec, &stream->stMode, &desc) == 0) {
    int32_t result = stream->pstPendingEncoder->pstOps->pfnEncoderControl(
        stream->pstPendingEncoder->pHandle, OXE_CODEC_CTL_SET, &desc);
    if (result != 0) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "enc control err %d!\n", result);
    }
  }
}

// Builds, creates and re-initialises a new encoder for `params` and `mode`
// in the stream's Opus application and signal: 0 and the object, or 0x4006.
int32_t MakeEncoder(const OXE_StreamSend* stream, const OXE_CodecInst* params,
                    const OXE_EncoderMode* mode, OXE_CodecObject** made) {
  OXE_CodecDesc desc;
  if (OXE_Codec_BuildDescriptor(params, mode, &desc) != 0) {
    return OXE_STREAM_ERR_NO_ENCODER;
  }
  OXE_CodecObject* object = nullptr;
  if (OXE_Codec_GetCodecOps(params->cCodecName, &object) != 0) {
    return OXE_STREAM_ERR_NO_ENCODER;
  }
  if (object->pstOps->pfnCreateEncoder == nullptr ||
      object->pstOps->pfnCreateEncoder(&object->pHandle) != 0) {
    OXE_Codec_FreeObject(object);
    return OXE_STREAM_ERR_NO_ENCODER;
  }
  desc.iApplication = stream->iOpusApplication;
  desc.ucFec = params->ucFecFlag;
  desc.iSignal = stream->iOpusSignal;
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
          "enc control application %d signaltype %d pt %d sample %d fecFlag %d",
          desc.iApplication, desc.iSignal, params->iPayloadType, params->iSampleFreq,
          static_cast<int8_t>(desc.ucFec));
  int32_t result = object->pstOps->pfnEncoderControl(object->pHandle, OXE_CODEC_CTL_REINIT, &desc);
  if (result != 0) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "enc control err %d!\n", result);
  }
  *made = object;
  return 0;
}

// Applies a pending change at the start of a frame (encoder lock held).
int32_t EncChange(OXE_StreamSend* stream) {
  if (stream->pstEncoder == nullptr && stream->iEncChangeState == 0) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "EncHandle is null, user do not setencoder: err %d\n",
            OXE_STREAM_ERR_NO_ENCODER);
    return OXE_STREAM_ERR_NO_ENCODER;
  }
  if (stream->iEncChangeState == 2 && stream->pstEncoder == nullptr) {
    return OXE_STREAM_ERR_NO_ENCODER;
  }
  if (stream->iEncChangeState == 0) {
    return 0;
  }
  OXE_CodecDesc desc;
  memset_s(&desc, sizeof(desc), 0, sizeof(desc));
  int32_t built = OXE_Codec_BuildDescriptor(&stream->stCodec, &stream->stMode, &desc);
  if (stream->iEncChangeState == 2) {
    int32_t result = built != 0 ? built
                                : stream->pstEncoder->pstOps->pfnEncoderControl(
                                      stream->pstEncoder->pHandle, OXE_CODEC_CTL_SET, &desc);
    if (result != 0) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "enc control err %d!\n", result);
    }
  } else {
    DestroyEncoder(stream->pstEncoder);
    stream->pstEncoder = stream->pstPendingEncoder;
    stream->pstPendingEncoder = nullptr;
    if (stream->iEncSampleRate != 0) {
      stream->ucReset = 1;
    }
  }
  stream->iEncChangeState = 0;
  stream->iPacketSamples = stream->stCodec.iPacketSize;
  stream->iEncSampleRate = stream->stCodec.iSampleFreq;
  stream->iPayloadType = stream->stCodec.iPayloadType;
  stream->iEncFrameLen = built == 0 ? desc.iEncFrameSize : stream->stCodec.iSampleFreq / 50;
  return 0;
}

// Holds the DTMF lock for a scope.
class DtmfLock {
 public:
  explicit DtmfLock(OXE_StreamSend* stream) : lock_(stream->hDtmfLock) {
    OXE_OS_CriticalSection_Enter(lock_);
  }
  ~DtmfLock() { OXE_OS_CriticalSection_Leave(lock_); }
  DtmfLock(const DtmfLock&) = delete;
  DtmfLock& operator=(const DtmfLock&) = delete;

 private:
  OXE_OS_CriticalSection* lock_;
};

// Takes the oldest digit of a queue (DTMF lock held): true and *digit.
bool PopDigit(uint8_t* queue, int32_t* head, int32_t* count, int32_t* digit) {
  if (*count <= 0) return false;
  *digit = queue[*head];
  *head = (*head + 1) % OXE_STREAM_DIGIT_QUEUE;
  --*count;
  return true;
}

// In-band DTMF: while the generator runs, one 10 ms frame of its tone or
// pause replaces the microphone PCM. True when `toneFrame` is to be used.
bool InBandTone(OXE_StreamSend* stream, const OXE_AudioFrame* frame, OXE_AudioFrame* toneFrame) {
  OXE_Dtmf* dtmf = stream->pstDtmf;
  if (OXE_Dtmf_IsActive(dtmf) == 0) {
    DtmfLock hold(stream);
    int32_t digit = 0;
    if (!PopDigit(stream->aucInBandQueue, &stream->iInBandHead, &stream->iInBandCount, &digit)) {
      return false;
    }
    if (OXE_Dtmf_Init(dtmf, &stream->stInBand, 1, frame->iSampleRate) != OXE_DTMF_OK ||
        OXE_Dtmf_Start(dtmf, digit) != OXE_DTMF_OK) {
      return false;
    }
  }
  const int32_t samples = frame->iLength / 2;
  const int32_t step = frame->iSampleRate / 100;
  if (samples != step || step > static_cast<int32_t>(sizeof(stream->asDtmfPcm) / 2)) return false;
  int32_t generated = step;
  if (OXE_Dtmf_Generate(dtmf, stream->asDtmfPcm, &generated) != OXE_DTMF_OK || generated != step) {
    return false;
  }
  *toneFrame = *frame;
  toneFrame->psData = stream->asDtmfPcm;
  return true;
}

int32_t AddPcm2Buf(OXE_StreamSend* stream, const OXE_AudioFrame* frame) {
  OXE_AudioFrame toneFrame;
  if (InBandTone(stream, frame, &toneFrame)) frame = &toneFrame;
  const int32_t samples = frame->iLength / 2;
  OXE_EngineLinks_Get()->pfnADHookTrace(stream->uiChannel, kHookPcmIn, frame->psData, samples,
                                         frame->iSampleRate, 1);
  if (frame->iSampleRate != stream->iEncSampleRate) {
    if (stream->uiRateDropCount++ % kDropLogEvery == 0) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO, " iFrequency changed,old pcmData should be droped!  \n");
    }
    return 0;
  }
  stream->uiRateDropCount = 0;
  if (stream->iPcmSamples + samples <= OXE_STREAM_PCM_SAMPLES &&
      stream->iPcmMs < OXE_STREAM_PCM_MAX_MS) {
    if (stream->iPcmSamples == 0) {
      stream->iPcmFrameStamp = frame->iFrameStamp;
      stream->ucFirstFrameFlag = frame->ucProcessed;
    } else {
      stream->ucLaterFrameFlag = frame->ucProcessed;
    }
    memcpy_s(stream->asPcm + stream->iPcmSamples,
             sizeof(stream->asPcm) - sizeof(int16_t) * stream->iPcmSamples, frame->psData,
             sizeof(int16_t) * samples);
    stream->iPcmSamples += samples;
    stream->iPcmMs += 10;
    stream->llCaptureTime = frame->llCaptureTime;
    stream->iLastPcmTime = frame->iTimeStamp;
    return 0;
  }
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "Enc Input Buffer Overflow!\n");
  return OXE_STREAM_ERR_OVERFLOW;
}

uint8_t AudioLevel() {
  const OXE_StreamSendLevelSource* source = g_levelSource.load();
  if (source == nullptr || source->pfnIsEncodingEnabled == nullptr ||
      source->pfnGetUpEnergy == nullptr || source->pfnIsEncodingEnabled() == 0) {
    return OXE_STREAM_LEVEL_UNMEASURED;
  }
  int32_t energy = source->pfnGetUpEnergy();
  return static_cast<uint8_t>(energy < 0 ? 0 : (energy > 127 ? 127 : energy));
}

// Fills one packet record and queues it in `pool`.
void RTPSend(OXE_StreamSend* stream, const uint8_t* payload, int32_t length, uint32_t timestamp,
             uint32_t advance, OXE_PacketPool* pool, int32_t payloadType) {
  if (length <= 0 || length > OXE_PACKET_DATA_SIZE) {
    return;
  }
  OXE_Packet* packet = nullptr;
  if (OXE_PacketPool_GetFreePack(pool, &packet) != 0) {
    if (stream->uiPoolFullCount++ % kPoolFullLogEvery == 0) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "NetSend Packetpool is full!");
    }
    return;
  }
  stream->uiPoolFullCount = 0;
  memcpy_s(packet->aucData, sizeof(packet->aucData), payload, static_cast<size_t>(length));
  packet->uiDataLen = static_cast<uint32_t>(length);
  packet->pucPayload = packet->aucData;
  packet->uiPayloadLen = static_cast<uint32_t>(length);
  packet->ucExtension = 0;
  packet->usExtLen = 0;
  packet->pucExtData = nullptr;
  packet->ucCsrcCount = 0;
  packet->ucMarker = stream->ucMarker;
  packet->ucPayloadType = static_cast<uint8_t>(payloadType);
  packet->uiNewSeq = advance;
  packet->uiMediaTimeStamp = timestamp;
  packet->enPackType = OXE_PACK_RTP;
  packet->ucMuteMark = stream->ucMuteMark.load();
  packet->iEntryTime = stream->iLastStoreTime;
  packet->llCaptureTime = stream->llCaptureTime;
  packet->ucAudioLevel = AudioLevel();
  packet->ullUserId = stream->ullUserId.load();
  packet->ucFirstFrameFlag = stream->ucFirstFrameFlag;
  packet->ucLaterFrameFlag = stream->ucLaterFrameFlag;
  OXE_PacketPool_PutPack(pool, packet);
}

uint32_t TimeStampOf(const OXE_StreamSend* stream, int32_t frameStamp) {
  uint32_t per10ms = SendIsOpus(stream->stCodec.cCodecName) &&
                             stream->iTimeStampFormat.load() == OXE_STREAM_TS_FORMAT_48K
                         ? 480u
                         : static_cast<uint32_t>(stream->iEncSampleRate / 100);
  return static_cast<uint32_t>(frameStamp) * per10ms;
}

// Offers an encoded payload (in the stream's own buffer, `capacity` bytes
// from `payload`) to codec hook point 9, which may change it in place and
// shorten or lengthen it within the buffer; the length to send.
int32_t HookEncoded(OXE_StreamSend* stream, const uint8_t* payload, int32_t length,
                    int32_t capacity) {
  OXE_ADHook_Trace2(stream->uiChannel, OXE_ADHOOK_ENCODE_OUT, const_cast<uint8_t*>(payload),
                    &length, capacity);
  return length;
}

// Sends stored frames [first, last] as one packet.
void EncPackAndSend(OXE_StreamSend* stream, OXE_PacketPool* pool, int32_t first, int32_t last,
                    int32_t payloadType) {
  const OXE_CodecObject* encoder = stream->pstEncoder;
  const OXE_EncFrameInfo* frames = stream->astFrmInfo;
  if (encoder->pstOps->pfnPack == nullptr) {
    // Without a pack operation the frames lie back to back in the payload area.
    int32_t length = 0;
    for (int32_t i = first; i <= last; ++i) {
      length += frames[i].iLen;
    }
    const int32_t room =
        OXE_STREAM_PAYLOAD_AREA - static_cast<int32_t>(frames[first].pucPayload - stream->aucPayload);
    length = HookEncoded(stream, frames[first].pucPayload, length, room);
    RTPSend(stream, frames[first].pucPayload, length, TimeStampOf(stream, frames[first].iFrameStamp),
            1, pool, payloadType);
    return;
  }
  OXE_CodecFrame list[kMaxPackFrames];
  int32_t count = last - first + 1;
  for (int32_t i = 0; i < count && i < kMaxPackFrames; ++i) {
    list[i] = {frames[first + i].pucPayload, frames[first + i].iLen};
  }
  int32_t length = 0;
  int32_t result = count <= kMaxPackFrames
                       ? encoder->pstOps->pfnPack(encoder->pHandle, list, count, stream->aucPackOut,
                                                  sizeof(stream->aucPackOut), &length)
                       : OXE_OPUS_ERR_FRAME_COUNT;
  if (result == 0) {
    length = HookEncoded(stream, stream->aucPackOut, length, sizeof(stream->aucPackOut));
    RTPSend(stream, stream->aucPackOut, length, TimeStampOf(stream, frames[first].iFrameStamp), 1,
            pool, payloadType);
    return;
  }
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "Pack Function Err: %x\n", static_cast<unsigned>(result));
  for (int32_t i = first; i <= last; ++i) {
    OXE_CodecFrame one = {frames[i].pucPayload, frames[i].iLen};
    result = encoder->pstOps->pfnPack(encoder->pHandle, &one, 1, stream->aucPackOut,
                                      sizeof(stream->aucPackOut), &length);
    if (result != 0) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "Pack Function Err: %x\n",
              static_cast<unsigned>(result));
      return;
    }
    length = HookEncoded(stream, stream->aucPackOut, length, sizeof(stream->aucPackOut));
    RTPSend(stream, stream->aucPackOut, length, TimeStampOf(stream, frames[i].iFrameStamp), 1,
            pool, payloadType);
  }
}

void StoreFrmBit(OXE_StreamSend* stream, const uint8_t* payload, int32_t length, int32_t frameStamp) {
  if (stream->iFrmNum >= OXE_STREAM_FRAME_INFO_NUM ||
      length > OXE_STREAM_PAYLOAD_AREA - stream->iPayloadFill) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "Frm Info Buf Overflow!\n");
    return;
  }
  uint8_t* at = stream->aucPayload + stream->iPayloadFill;
  memcpy_s(at, sizeof(stream->aucPayload) - stream->iPayloadFill, payload,
           static_cast<size_t>(length));
  OXE_EncFrameInfo& entry = stream->astFrmInfo[stream->iFrmNum++];
  entry.pucPayload = at;
  entry.iLen = length;
  entry.iFrameStamp = frameStamp;
  entry.uiEncodeTime = OXE_OS_GetTickMs();
  entry.llCaptureTime = stream->llCaptureTime;
  stream->iPayloadFill += length;
  stream->iLastStoreTime = stream->iLastPcmTime;
}

// Sends the next prepared event record, preparing the records of a newly
// queued digit first. The end record goes out three times; the third repeats
// the sequence number.
void SendEvent(OXE_StreamSend* stream, OXE_PacketPool* pool) {
  OXE_DtmfEventRecords& records = stream->stRecords;
  if (stream->iRecordNext >= records.iCount) {
    int32_t digit = 0;
    {
      DtmfLock hold(stream);
      if (!PopDigit(stream->aucEventQueue, &stream->iEventHead, &stream->iEventCount, &digit)) {
        return;
      }
    }
    records.iCapacity = OXE_DTMF_MAX_EVENT_RECORDS;
    stream->iRecordNext = 0;
    if (OXE_Dtmf_BuildEventRecords(&stream->stEvent, digit, stream->iPacketSamples, &records,
                                   stream->iEncSampleRate) != OXE_DTMF_EVENT_OK) {
      records.iCount = 0;
      return;
    }
  }
  const uint32_t record = records.auiRecord[stream->iRecordNext++];
  uint8_t payload[4];
  OXE_Dtmf_RecordToPayload(record, payload);
  const uint32_t timestamp = TimeStampOf(stream, stream->iEventStamp);
  if ((record & OXE_DTMF_RECORD_END) == 0) {
    RTPSend(stream, payload, sizeof(payload), timestamp, 1, pool, stream->iEventPt);
    return;
  }
  RTPSend(stream, payload, sizeof(payload), timestamp, 1, pool, stream->iEventPt);
  RTPSend(stream, payload, sizeof(payload), timestamp, 1, pool, stream->iEventPt);
  RTPSend(stream, payload, sizeof(payload), timestamp, 0, pool, stream->iEventPt);
}

bool EventPending(OXE_StreamSend* stream) {
  if (stream->ucEventRunning != 0 || stream->iRecordNext < stream->stRecords.iCount) return true;
  DtmfLock hold(stream);
  return stream->iEventCount > 0;
}

// One encoded frame while a telephone event runs: paces the event packets
// and discards the voice.
void EventStep(OXE_StreamSend* stream, OXE_PacketPool* pool, int32_t frameStamp) {
  if (stream->ucEventRunning == 0) {
    stream->ucEventRunning = 1;
    stream->iEventStamp = stream->iFrmNum > 0 ? stream->astFrmInfo[0].iFrameStamp : frameStamp;
    stream->ucMarker = 1;
    stream->iEventSamples = stream->iEncFrameLen;
  }
  if (stream->iEventSamples >= stream->iPacketSamples) {
    SendEvent(stream, pool);
    stream->ucMarker = 0;
    stream->iEventSamples = 0;
    if (stream->stRecords.iCount - stream->iRecordNext <= 1) {
      if (stream->stRecords.iCount - stream->iRecordNext == 1) SendEvent(stream, pool);
      stream->ucEventRunning = 0;
    }
  }
  ClearStore(stream);
}

int32_t EncProcess(OXE_StreamSend* stream, OXE_PacketPool* pool) {
  for (;;) {
    const int32_t frameLen = stream->iEncFrameLen;
    const int32_t perMs = stream->iEncSampleRate / 1000;
    if (frameLen <= 0 || perMs <= 0) {
      return 0;  // no codec yet, so nothing was buffered
    }
    const int32_t frameMs = frameLen / perMs;
    if (stream->iPcmMs < frameMs || stream->iPcmSamples < frameLen) {
      return 0;
    }
    if (stream->pstEncoder == nullptr) {
      return OXE_STREAM_ERR_NO_ENCODER;
    }
    OXE_CodecEncArgs args = {stream->asPcm, frameLen, stream->aucEncOut,
                             static_cast<int32_t>(sizeof(stream->aucEncOut)), 0};
    int32_t result = stream->pstEncoder->pstOps->pfnEncode(stream->pstEncoder->pHandle, &args);
    const int32_t frameStamp = stream->iPcmFrameStamp;
    // The encoder frame leaves the buffer; a consistent rest moves to the front.
    const int32_t restSamples = stream->iPcmSamples - frameLen;
    const int32_t restMs = stream->iPcmMs - frameMs;
    if (restSamples > 0 && restSamples == restMs * perMs) {
      memmove_s(stream->asPcm, sizeof(stream->asPcm), stream->asPcm + frameLen,
                sizeof(int16_t) * restSamples);
      stream->iPcmSamples = restSamples;
      stream->iPcmMs = restMs;
      stream->iPcmFrameStamp += frameMs / 10;
    } else {
      stream->iPcmSamples = 0;
      stream->iPcmMs = 0;
    }
    if (result != 0) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "Encoder Function Err: %x\n",
              static_cast<unsigned>(result));
      return OXE_STREAM_ERR_ENCODE;
    }
    if (stream->ucReset != 0) {
      stream->ucReset = 0;
      ClearStore(stream);
    }
    stream->iEventSamples += frameLen;
    if (EventPending(stream)) {
      EventStep(stream, pool, frameStamp);
      continue;
    }
    stream->iVoiceSamples += frameLen;
    StoreFrmBit(stream, stream->aucEncOut, args.iOutLen, frameStamp);
    if (stream->iVoiceSamples >= stream->iPacketSamples && stream->iFrmNum > 0) {
      EncPackAndSend(stream, pool, 0, stream->iFrmNum - 1, stream->iPayloadType);
      stream->ucMarker = 0;
      ClearStore(stream);
    }
  }
}

}  // namespace

int32_t OXE_StreamSend_Create(OXE_StreamSend** out, uint32_t channel) {
  if (out == nullptr) {
    return OXE_STREAM_ERR_PARAM;
  }
  *out = nullptr;
  OXE_StreamSend* stream = new (std::nothrow) OXE_StreamSend();
  if (stream == nullptr) {
    return OXE_STREAM_ERR_NOMEM;
  }
  stream->hEncLock = OXE_OS_CriticalSection_Create();
  if (stream->hEncLock == nullptr) {
    delete stream;
    return OXE_STREAM_ERR_NOMEM;
  }
  stream->hDtmfLock = OXE_OS_CriticalSection_Create();
  if (stream->hDtmfLock == nullptr ||
      OXE_Dtmf_Create(&stream->pstDtmf, stream->aucDtmfMemory, sizeof(stream->aucDtmfMemory)) !=
          OXE_DTMF_OK) {
    OXE_OS_CriticalSection_Destroy(stream->hDtmfLock);
    OXE_OS_CriticalSection_Destroy(stream->hEncLock);
    delete stream;
    return OXE_STREAM_ERR_QUEUE;
  }
  stream->stInBand = {.usToneMs = OXE_DTMF_DEFAULT_TONE_MS,
                      .usPauseMs = OXE_DTMF_DEFAULT_PAUSE_MS,
                      .ucLevel = OXE_DTMF_DEFAULT_LEVEL};
  stream->stEvent = {.iDurationMs = OXE_DTMF_DEFAULT_EVENT_MS,
                     .iVolume = OXE_DTMF_DEFAULT_EVENT_VOLUME};
  stream->uiChannel = channel;
  stream->iOpusApplication = OXE_OPUS_APP_VOIP;
  stream->iOpusSignal = OXE_OPUS_SIGNAL_AUTO;
  stream->iEventPt = OXE_STREAM_TELEPHONE_EVENT_PT;
  stream->iTimeStampFormat.store(OXE_STREAM_TS_FORMAT_RATE);
  stream->ucMuteMark.store(0);
  stream->ullUserId.store(0);
  *out = stream;
  return 0;
}

void OXE_StreamSend_Free(OXE_StreamSend* stream) {
  if (stream == nullptr) {
    return;
  }
  DestroyEncoder(stream->pstEncoder);
  DestroyEncoder(stream->pstPendingEncoder);
  OXE_Dtmf_Free(stream->pstDtmf);
  OXE_OS_CriticalSection_Destroy(stream->hDtmfLock);
  OXE_OS_CriticalSection_Destroy(stream->hEncLock);
  delete stream;
}

int32_t OXE_StreamSend_SetEncoder(OXE_StreamSend* stream, const OXE_CodecInst* params,
                                  const OXE_EncoderMode* mode) {
  if (stream == nullptr || (params == nullptr && mode == nullptr)) {
    return OXE_STREAM_ERR_PARAM;
  }
  OXE_CodecInst checked = {};
  if (params != nullptr) {
    checked = *params;
    int32_t result = OXE_Codec_CheckEncParams(&checked);
    if (result == OXE_CODEC_ERR_NOT_FOUND) {
      return OXE_STREAM_ERR_NO_CODEC;
    }
    if (result != 0) {
      return OXE_STREAM_ERR_CODEC_PARAM;
    }
  }
  EncLock hold(stream);
  if (params == nullptr && stream->pstEncoder == nullptr && stream->pstPendingEncoder == nullptr) {
    return OXE_STREAM_ERR_PARAM;
  }
  OXE_EncoderMode reduced = stream->stMode;
  if (mode != nullptr) {
    reduced.iDtx = mode->iDtx != 0 ? 1 : 0;
    reduced.iMode2 = mode->iMode2 != 0 ? 1 : 0;
  }
  const int32_t oldRate = stream->stCodec.iSampleFreq;
  if (params != nullptr) {
    checked.iComplexity = stream->iReqComplexity;
    bool newEncoder = !NameEquals(checked.cCodecName, stream->stCodec.cCodecName) ||
                      stream->pstPendingEncoder != nullptr ||
                      (SendIsOpus(checked.cCodecName) && checked.iSampleFreq != oldRate);
    if (newEncoder) {
      DestroyEncoder(stream->pstPendingEncoder);
      OXE_CodecObject* made = nullptr;
      // The mode in force goes with the new encoder even when none is given now.
      int32_t result = MakeEncoder(stream, &checked, &reduced, &made);
      if (result != 0) {
        if (stream->iEncChangeState == 1) {
          stream->iEncChangeState = 0;  // its pending encoder is gone
        }
        return result;
      }
      stream->pstPendingEncoder = made;
      stream->iEncChangeState = 1;
    }
    stream->stCodec = checked;
    if (checked.iRate > stream->iMaxBitRate) {
      stream->iMaxBitRate = checked.iRate;
    }
    if (stream->iMinBitRate == 0 || checked.iRate < stream->iMinBitRate) {
      stream->iMinBitRate = checked.iRate;
    }
    int32_t packetMs = checked.iSampleFreq > 0 ? checked.iPacketSize * 1000 / checked.iSampleFreq : 0;
    if (packetMs > stream->iMaxPacketMs) {
      stream->iMaxPacketMs = packetMs;
    }
  }
  stream->stMode = reduced;
  if (params == nullptr || stream->iEncChangeState != 1) {
    RequestApply(stream);
  }
  if (params != nullptr && checked.iSampleFreq != oldRate) {
    ClearStore(stream);
    ClearPcm(stream);
  }
  return 0;
}

int32_t OXE_StreamSend_GetEncoder(OXE_StreamSend* stream, OXE_CodecInst* params,
                                  OXE_EncoderMode* mode) {
  if (stream == nullptr || (params == nullptr && mode == nullptr)) {
    return OXE_STREAM_ERR_PARAM;
  }
  EncLock hold(stream);
  if (stream->stCodec.cCodecName[0] == '\0') {
    return OXE_STREAM_ERR_NO_ENCODER;
  }
  if (params != nullptr) {
    *params = stream->stCodec;
  }
  if (mode != nullptr) {
    *mode = stream->stMode;
    OXE_CodecInst probe = stream->stCodec;
    OXE_EncoderMode codecMode = {0, 0};
    if (OXE_Codec_GetDescriptorParams(&probe, &codecMode) == 0) {
      if (codecMode.iDtx == -1) {
        mode->iDtx = -1;
      }
      if (codecMode.iMode2 == -1) {
        mode->iMode2 = -1;
      }
    }
  }
  return 0;
}

int32_t OXE_StreamSend_SetComplexity(OXE_StreamSend* stream, int32_t level) {
  if (stream == nullptr) {
    return OXE_STREAM_ERR_PARAM;
  }
  EncLock hold(stream);
  stream->iReqComplexity = level;
  if (stream->pstEncoder == nullptr && stream->pstPendingEncoder == nullptr) {
    return OXE_STREAM_ERR_NO_ENCODER;
  }
  if (level != stream->stCodec.iComplexity) {
    stream->stCodec.iComplexity = level;
    RequestApply(stream);
  }
  return 0;
}

int32_t OXE_StreamSend_SetShareMusic(OXE_StreamSend* stream, int32_t share, int32_t* sampleRate) {
  if (stream == nullptr) {
    return OXE_STREAM_ERR_PARAM;
  }
  EncLock hold(stream);
  stream->iOpusApplication = share != 0 ? OXE_OPUS_APP_AUDIO : OXE_OPUS_APP_VOIP;
  stream->iOpusSignal = share != 0 ? OXE_OPUS_SIGNAL_MUSIC : OXE_OPUS_SIGNAL_AUTO;
  if (!SendIsOpus(stream->stCodec.cCodecName)) {
    return OXE_STREAM_ERR_NO_ENCODER;
  }
  // A new encoder waiting for the next frame would bring the old mode back.
  if (stream->pstPendingEncoder != nullptr) {
    OXE_CodecObject* made = nullptr;
    if (MakeEncoder(stream, &stream->stCodec, &stream->stMode, &made) == 0) {
      DestroyEncoder(stream->pstPendingEncoder);
      stream->pstPendingEncoder = made;
    }
  }
  if (stream->pstEncoder == nullptr) {
    return OXE_STREAM_ERR_NO_ENCODER;
  }
  // The library's own view of the encoder, so the re-initialisation keeps
  // its rate, bit rate, complexity and switches.
  OXE_CodecDesc desc;
  memset_s(&desc, sizeof(desc), 0, sizeof(desc));
  OXE_CodecObject* encoder = stream->pstEncoder;
  int32_t result = encoder->pstOps->pfnEncoderControl(encoder->pHandle, OXE_CODEC_CTL_QUERY, &desc);
  if (result != 0) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "[BGM]get opus params failed with %d.", result);
    return result;
  }
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "[BGM]channelId=%d, audio share sample rate %d",
          static_cast<int32_t>(stream->uiChannel), static_cast<int32_t>(desc.usSampleFreq));
  if (sampleRate != nullptr) {
    *sampleRate = desc.usSampleFreq;
  }
  desc.iApplication = stream->iOpusApplication;
  desc.iSignal = stream->iOpusSignal;
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "%s",
          share != 0 ? "[BGM]modify opus app mode to Audio,and modify signal type to music."
                     : "[BGM]modify opus app mode to voip,and modify signal type to auto.");
  result = encoder->pstOps->pfnEncoderControl(encoder->pHandle, OXE_CODEC_CTL_REINIT, &desc);
  if (result != 0) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "[BGM]modify opus application mode failed with %d.",
            result);
  }
  return result;
}

void OXE_StreamSend_SetTimeStampFormat(OXE_StreamSend* stream, int32_t format) {
  if (stream != nullptr) {
    stream->iTimeStampFormat.store(format);
  }
}

int32_t OXE_StreamSend_GetEventPt(OXE_StreamSend* stream, int32_t* pt) {
  if (stream == nullptr || pt == nullptr) {
    return OXE_STREAM_ERR_PARAM;
  }
  *pt = stream->iEventPt;
  return 0;
}

void OXE_StreamSend_SetMuteMark(OXE_StreamSend* stream, uint8_t mark) {
  if (stream != nullptr) {
    stream->ucMuteMark.store(mark);
  }
}

void OXE_StreamSend_SetUser(OXE_StreamSend* stream, uint64_t user) {
  if (stream != nullptr) {
    stream->ullUserId.store(user);
  }
}

uint64_t OXE_StreamSend_GetUser(OXE_StreamSend* stream) {
  return stream != nullptr ? stream->ullUserId.load() : 0;
}

int32_t OXE_StreamSend_RecordCallBack(OXE_StreamSend* stream, OXE_AudioFrame* frame,
                                      OXE_AudioFrame* frames, int32_t* count, int32_t flag) {
  if (stream == nullptr || frame == nullptr || frames == nullptr || count == nullptr ||
      *count < 1) {
    return OXE_STREAM_ERR_PARAM;
  }
  frames[0] = *frame;
  *count = 1;
  if (flag == 0) {
    OXE_EngineLinks_Get()->pfnADHookTrace(stream->uiChannel, kHookFrameAdapter, frame->psData,
                                           frame->iLength / 2, frame->iSampleRate, 1);
  }
  return 0;
}

int32_t OXE_StreamSend_PutFrame(OXE_StreamSend* stream, const OXE_AudioFrame* frame) {
  if (stream == nullptr || frame == nullptr) {
    return OXE_STREAM_ERR_PARAM;
  }
  EncLock hold(stream);
  int32_t result = EncChange(stream);
  if (result != 0) {
    return result;
  }
  // Mono 16-bit samples only, and no more than one buffer's worth at once.
  if (frame->psData == nullptr || frame->iLength <= 0 || frame->iLength % 2 != 0 ||
      frame->iLength / 2 > OXE_STREAM_PCM_SAMPLES || frame->iChannels > 1 ||
      (frame->iBitsPerSample != 0 && frame->iBitsPerSample != 16)) {
    return OXE_STREAM_ERR_OVERFLOW;
  }
  return AddPcm2Buf(stream, frame);
}

int32_t OXE_StreamSend_GetRtpPacket(OXE_StreamSend* stream, OXE_PacketPool* pool) {
  if (stream == nullptr || pool == nullptr) {
    return OXE_STREAM_ERR_PARAM;
  }
  EncLock hold(stream);
  return EncProcess(stream, pool);
}

void OXE_StreamSend_Reset(OXE_StreamSend* stream) {
  if (stream == nullptr) {
    return;
  }
  EncLock hold(stream);
  ClearStore(stream);
  ClearPcm(stream);
}

int32_t OXE_StreamSend_PutDigit(OXE_StreamSend* stream, int32_t digit, int32_t inBand) {
  if (stream == nullptr || digit < 0 || digit >= OXE_DTMF_DIGITS) {
    return OXE_STREAM_ERR_PARAM;
  }
  DtmfLock hold(stream);
  uint8_t* queue = inBand != 0 ? stream->aucInBandQueue : stream->aucEventQueue;
  const int32_t head = inBand != 0 ? stream->iInBandHead : stream->iEventHead;
  int32_t* count = inBand != 0 ? &stream->iInBandCount : &stream->iEventCount;
  if (*count >= OXE_STREAM_DIGIT_QUEUE) {
    return OXE_STREAM_ERR_OVERFLOW;
  }
  queue[(head + *count) % OXE_STREAM_DIGIT_QUEUE] = static_cast<uint8_t>(digit);
  ++*count;
  return 0;
}

void OXE_StreamSend_SetLevelSource(const OXE_StreamSendLevelSource* source) {
  g_levelSource.store(source);
}

}  // namespace oxe_engine
