#include "audio_engine/ajb/oxe_jb_pcm.h"

#include <string.h>

#include <new>

#include "audio_engine/ajb/oxe_jb_tsm.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/utility/oxe_log.h"
#include "support/securec/securec.h"

namespace {

constexpr int32_t kUnitMs = 20;
constexpr double kInitialAveLoss = 0.03;
constexpr int32_t kInitialRateLimit = 10;
constexpr uint32_t kNullWarnShort = 2;
constexpr int32_t kMaxFillRounds = 8;

int32_t Count(const OXE_JB_PcmArea& area) { return area.iWrite - area.iRead; }

void ResetArea(OXE_JB_PcmArea* area) {
  area->iRead = 0;
  area->iWrite = 0;
}

// Moves the unread samples (from `keepFrom`) to the base when less than one
// write's room is left; answers how far they moved.
int32_t Compact(OXE_JB_PcmArea* area, int32_t keepFrom) {
  if (OXE_JB_PCM_AREA_SAMPLES - area->iWrite >= OXE_JB_PCM_WRITE_ROOM || keepFrom == 0) {
    return 0;
  }
  const int32_t keep = area->iWrite - keepFrom;
  memmove(area->asData, area->asData + keepFrom, sizeof(int16_t) * static_cast<size_t>(keep));
  area->iRead -= keepFrom;
  area->iWrite = keep;
  return keepFrom;
}

// Appends `samples` samples; false when they do not fit.
bool Append(OXE_JB_PcmArea* area, const int16_t* data, int32_t samples) {
  if (samples <= 0) {
    return true;
  }
  const size_t room = sizeof(int16_t) * static_cast<size_t>(OXE_JB_PCM_AREA_SAMPLES - area->iWrite);
  if (memcpy_s(area->asData + area->iWrite, room, data, sizeof(int16_t) * static_cast<size_t>(samples)) != 0) {
    return false;
  }
  area->iWrite += samples;
  return true;
}

int32_t UnitSamples(const OXE_JB_PcmProcess* pcm) {
  return OXE_JB_MsToSamples(kUnitMs, pcm->uiRate);
}

// Concealed samples move the playout point while playing, or accumulate while
// playout is stopped in adaptive mode.
void AccountConcealed(OXE_JB_PcmProcess* pcm, int32_t samples) {
  OXE_JB_Timing* timing = OXE_JB_GetTiming(pcm->pstJb);
  if (timing == nullptr) {
    return;
  }
  if (samples > 0) pcm->uiConcealedSinceTake += static_cast<uint32_t>(samples);
  if (timing->iPlayState == 1) {
    timing->uiPlayoutTs += static_cast<uint32_t>(samples);
  } else if (pcm->enJBMode == OXE_JB_MODE_ADAPTIVE) {
    // Saturates: a sender silent for hours must not wrap the count negative.
    const int64_t total = static_cast<int64_t>(timing->iConcealAcc) + samples;
    timing->iConcealAcc = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
  }
}

void TsmCompact(OXE_JB_PcmProcess* pcm) {
  pcm->iTsmNext -= Compact(&pcm->stTsmIn, pcm->stTsmIn.iRead);
}

// Appends to the TSM input (the look-behind stays in front of iTsmNext).
bool TsmAppend(OXE_JB_PcmProcess* pcm, const int16_t* data, int32_t samples) {
  TsmCompact(pcm);
  return Append(&pcm->stTsmIn, data, samples);
}

int32_t DecWrite(OXE_JB_PcmProcess* pcm, const OXE_Packet* packet) {
  OXE_JB_PcmArea* dec = &pcm->stDec;
  Compact(dec, dec->iRead);
  OXE_JB_DecodeFunc decode = OXE_JB_GetDecodeFunc(pcm->pstJb);
  OXE_JB_DecodeRequest request;
  memset(&request, 0, sizeof(request));
  request.iPayloadType = packet != nullptr ? packet->ucPayloadType : pcm->iLastPayloadType;
  request.iLost = packet != nullptr ? 0 : 1;
  if (packet != nullptr && packet->pucPayload != nullptr && packet->uiPayloadLen > 0) {
    request.pucPayload = packet->pucPayload;
    request.iPayloadLen = static_cast<int32_t>(packet->uiPayloadLen);
  }
  request.psOut = dec->asData + dec->iWrite;
  request.iOutCapacity = OXE_JB_PCM_AREA_SAMPLES - dec->iWrite;
  if (request.iOutCapacity > OXE_JB_PCM_WRITE_ROOM) {
    request.iOutCapacity = OXE_JB_PCM_WRITE_ROOM;
  }
  request.iFrameType = 1;
  const int32_t result =
      decode == nullptr ? -1 : decode(OXE_JB_GetOwner(pcm->pstJb), &request);
  if (result != 0 || request.iOutSamples < 0 || request.iOutSamples > request.iOutCapacity) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "DecWrite--Decode_Error(0x%x)", result);
    return 1;
  }
  pcm->iLastFrameType = request.iFrameType;
  dec->iWrite += request.iOutSamples;
  return 0;
}

// Concealment since the last packet taken stood in for the packets skipped
// (lost, or dropped for coming too late); whatever it covered beyond them
// stretched the playout: the packet it waited for came late, and the call's
// delay grew by that much.
void CountStretch(OXE_JB_PcmProcess* pcm, const OXE_Packet* packet, int32_t samplesPerPacket) {
  const uint32_t concealed = pcm->uiConcealedSinceTake;
  const uint16_t lastSeq = pcm->usLastTakenSeq;
  pcm->uiConcealedSinceTake = 0;
  pcm->usLastTakenSeq = packet->usSeqNum;
  if (concealed == 0 || pcm->llLastDecodedTs < 0 || samplesPerPacket <= 0) {
    return;
  }
  const int32_t gap = OXE_JB_SeqDif(packet->usSeqNum, lastSeq);
  const int64_t skipped = gap > 1 ? gap - 1 : 0;
  const int64_t beyond = static_cast<int64_t>(concealed) - skipped * samplesPerPacket;
  if (beyond > 0) {
    pcm->uiStretchCount +=
        static_cast<uint32_t>((beyond + samplesPerPacket / 2) / samplesPerPacket);
  }
}

int32_t PlcInDecWrite(OXE_JB_PcmProcess* pcm, const int16_t* copy, int32_t samples) {
  if (copy != nullptr) {
    if (!TsmAppend(pcm, copy, samples)) {
      return -1;
    }
    pcm->uiOutputSamples += static_cast<uint32_t>(samples);
    return 0;
  }
  TsmCompact(pcm);
  OXE_JB_PcmArea* tsm = &pcm->stTsmIn;
  OXE_JB_DecodeFunc decode = OXE_JB_GetDecodeFunc(pcm->pstJb);
  OXE_JB_DecodeRequest request;
  memset(&request, 0, sizeof(request));
  request.iPayloadType = pcm->iLastPayloadType;
  request.iLost = 1;
  request.psOut = tsm->asData + tsm->iWrite;
  request.iOutCapacity = OXE_JB_PCM_AREA_SAMPLES - tsm->iWrite;
  if (request.iOutCapacity > OXE_JB_PCM_WRITE_ROOM) {
    request.iOutCapacity = OXE_JB_PCM_WRITE_ROOM;
  }
  pcm->uiPlcCount++;
  pcm->uiPlcContinue++;
  const int32_t result =
      decode == nullptr ? -1 : decode(OXE_JB_GetOwner(pcm->pstJb), &request);
  if (result != 0 || request.iOutSamples < 0 || request.iOutSamples > request.iOutCapacity) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR,
            ". JB_PCMPROCESS_PlcInDecWrite, dec error (pstPcmProStru), err = 0x%x", result);
    return 1;
  }
  if (pcm->enableControlPlc != 0 && pcm->uiPlcContinue > pcm->plcContinueCount &&
      memset_s(request.psOut, sizeof(int16_t) * static_cast<size_t>(request.iOutCapacity), 0,
               sizeof(int16_t) * static_cast<size_t>(request.iOutSamples)) != 0) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR, "fail");
  }
  tsm->iWrite += request.iOutSamples;
  pcm->uiConcealedSamples += static_cast<uint32_t>(request.iOutSamples);
  pcm->uiOutputSamples += static_cast<uint32_t>(request.iOutSamples);
  return 0;
}

// Passes good data (`data` non-null, a whole number of 10 ms) or one
// concealment request through the buffer's own concealment into the TSM input.
int32_t PlcInJBWrite(OXE_JB_PcmProcess* pcm, const int16_t* data, int32_t samples) {
  const int32_t ms10 = OXE_JB_MsToSamples(10, pcm->uiRate);
  int32_t produced = 0;
  if (data == nullptr) {
    TsmCompact(pcm);
    OXE_JB_PcmArea* tsm = &pcm->stTsmIn;
    const int32_t before = OXE_JB_Plc_GetPending(&pcm->stPlc);
    const int32_t result = OXE_JB_Plc_Process(&pcm->stPlc, nullptr, tsm->asData + tsm->iWrite, 0, &produced,
                                              OXE_JB_PLC_CONCEAL, 0, OXE_JB_PCM_AREA_SAMPLES - tsm->iWrite);
    if (result != 0) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR,
              ". JB_PCMPROCESS_PlcInJBWrite, TPLC running error (pstPps), err = 0x%x", result);
      return -1;
    }
    tsm->iWrite += produced;
    const int32_t generated = OXE_JB_Plc_GetPending(&pcm->stPlc) + produced - before;
    pcm->uiPlcCount++;
    pcm->uiConcealedSamples += static_cast<uint32_t>(generated > 0 ? generated : 0);
    pcm->uiOutputSamples += static_cast<uint32_t>(produced);
    return 0;
  }
  int32_t offset = 0;
  while (samples - offset >= ms10) {
    const int32_t chunk = samples - offset >= 2 * ms10 ? 2 * ms10 : ms10;
    TsmCompact(pcm);
    OXE_JB_PcmArea* tsm = &pcm->stTsmIn;
    const int32_t result =
        OXE_JB_Plc_Process(&pcm->stPlc, data + offset, tsm->asData + tsm->iWrite, chunk, &produced,
                           OXE_JB_PLC_GOOD, pcm->iGapFlag, OXE_JB_PCM_AREA_SAMPLES - tsm->iWrite);
    if (result != 0) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR,
              ". JB_PCMPROCESS_PlcInJBWrite, TPLC running error (pstPps), err = 0x%x", result);
      return -1;
    }
    tsm->iWrite += produced;
    pcm->uiOutputSamples += static_cast<uint32_t>(produced);
    offset += chunk;
  }
  return 0;
}

void NotifyDecoded(OXE_JB_PcmProcess* pcm, const OXE_Packet* packet, int32_t channel) {
  int64_t words[3] = {channel, packet->uiSsrc, packet->llCaptureTime};
  OXE_EngineLinks_Get()->pfnNotify(OXE_JB_NOTIFY_PACKET_DECODED, words);
  (void)pcm;
}

// Below this level decoded audio is silence: a speaker's pause, or the
// quiet a codec's comfort noise and a sender's noise reduction leave in it
// (-60 dBov; speech, even a soft consonant, lies well above). Judged 5 ms at
// a time.
constexpr int64_t kSilenceRms = 33;
constexpr int32_t kSilenceBlockMs = 5;
// A run of silence inside a frame that borders on sound there (a pause
// between words, the silence before the next phrase begins) is shortened
// only when it is this long, and keeps a block at that border, so that
// what is heard around it stays as it was.
constexpr int32_t kShortestRunMs = 20;

bool SilentBlock(const int16_t* samples, int32_t count) {
  int64_t energy = 0;
  for (int32_t i = 0; i < count; ++i) {
    energy += static_cast<int32_t>(samples[i]) * samples[i];
  }
  return energy < kSilenceRms * kSilenceRms * count;
}

// The delay goes back in steps a listener does not hear as the voice
// moving. In the call's start (the first 1.8 s of the talker's audio that
// plays, while the delay a late first pull or a stall left is still new; a
// device that starts a second late plays that audio late, and its start is
// still the call's) it goes as fast as the pauses allow, and what the
// pauses would not take in time is taken from the talk by the time-scale
// kernel (StartTalkDue), so that the start's delay is gone before the
// talk's second second ends. After the start a pause gives back at most
// 10 ms, and only once a second of audio has played since the last one
// gave any: no second of the talk comes more than 10 ms earlier than the
// one before it, however much was left (a delay found later goes over as
// many seconds as it needs). The depth algorithm's own compression after a
// network spike is its own rule, and keeps its rate limit.
constexpr int32_t kStartWindowMs = 1800;
constexpr int32_t kPauseStepMs = 10;
constexpr int32_t kStepSpacingMs = 1000;

uint32_t AddSaturating(uint32_t count, int32_t samples) {
  const uint64_t sum = static_cast<uint64_t>(count) + static_cast<uint32_t>(samples);
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

// The delay the buffer holds beyond what it aims at goes in the talk's
// pauses: the longest run of silence in a decoded frame is shortened by as
// much of it (its edges as quiet as the rest, no fade is needed), and the
// next packet is taken that much sooner. Talk is never cut for it, and the
// depth algorithm's aim (its hold after a spike included) bounds what goes.
// A frame so shortened counts as a compression.
void ShortenSilence(OXE_JB_PcmProcess* pcm, int32_t decoded) {
  OXE_JB_PcmArea* dec = &pcm->stDec;
  if (decoded <= 0 || decoded > Count(*dec)) {
    return;
  }
  const bool starting = pcm->iStartLeft > 0;
  const bool spaced = pcm->uiDecodedSinceShortened >=
                      static_cast<uint32_t>(OXE_JB_MsToSamples(kStepSpacingMs, pcm->uiRate));
  pcm->uiDecodedSinceShortened = AddSaturating(pcm->uiDecodedSinceShortened, decoded);
  const int32_t beyond = OXE_JB_SamplesBeyondAim(pcm->pstJb);
  if (beyond <= 0) {
    pcm->iGivenThisPause = 0;
    pcm->iEndedInSound = 1;  // not known: the next pause keeps its block
    return;
  }
  int16_t* frame = dec->asData + dec->iWrite - decoded;
  const int32_t block = OXE_JB_MsToSamples(kSilenceBlockMs, pcm->uiRate);
  const int32_t step = OXE_JB_MsToSamples(kPauseStepMs, pcm->uiRate);
  const int32_t blocks = decoded / block;
  int32_t bestFrom = 0;
  int32_t bestCut = 0;
  bool bestInLastRun = false;
  bool anySound = false;
  bool endsSilent = false;
  for (int32_t at = 0; at < blocks;) {
    if (!SilentBlock(frame + at * block, block)) {
      anySound = true;
      ++at;
      continue;
    }
    int32_t end = at + 1;
    while (end < blocks && SilentBlock(frame + end * block, block)) {
      ++end;
    }
    // A run reaching the frame's edge goes on in the next or last frame's
    // silence, or ends with the sound there, which keeps its own.
    const bool soundBefore = at > 0;
    const bool soundAfter = end < blocks || (end * block < decoded);
    const int32_t kept = (soundBefore ? 1 : 0) + (soundAfter ? 1 : 0);
    int32_t cut = 0;
    if (kept == 0 || (end - at) * kSilenceBlockMs >= kShortestRunMs) {
      cut = (end - at - kept) * block;
    }
    if (kept == 0) {
      // The whole frame is silence, its tail included; the first of a
      // pause keeps a block at each end, as a pause within a frame does,
      // so that no pause goes whole.
      cut = pcm->iEndedInSound != 0 ? decoded - 2 * block : decoded;
    }
    if (!starting) {
      // A run at the frame's start goes on with the pause the frames
      // before ended in; any other begins a pause of its own.
      const bool goesOn = !soundBefore && pcm->iGivenThisPause > 0;
      const int32_t room = goesOn ? step - pcm->iGivenThisPause : (spaced ? step : 0);
      cut = cut < room ? cut : room;
    }
    if (cut > bestCut) {
      bestCut = cut;
      bestFrom = (at + (soundBefore || (kept == 0 && pcm->iEndedInSound != 0) ? 1 : 0)) * block;
      bestInLastRun = !soundAfter;
    }
    endsSilent = !soundAfter;
    at = end;
  }
  int32_t cut = beyond < bestCut ? beyond : bestCut;
  // Whole blocks: less than a block of delay is nothing a listener hears
  // given back, and the cut would still move the talk after it.
  cut -= cut % block;
  // The buffer's own concealment takes good data in whole 10 ms: the decode
  // area keeps such a length.
  uint32_t plcMode = 0;
  OXE_JB_GetPlcMode(pcm->pstJb, &plcMode);
  if (plcMode == 1) {
    cut -= cut % OXE_JB_MsToSamples(10, pcm->uiRate);
  }
  if (cut < 0) {
    cut = 0;
  }
  pcm->iEndedInSound = anySound && !endsSilent ? 1 : 0;
  // What the pause playing at the frame's end has given.
  if (!anySound) {
    pcm->iGivenThisPause += cut;
  } else if (endsSilent) {
    pcm->iGivenThisPause = bestInLastRun ? cut : 0;
  } else {
    pcm->iGivenThisPause = 0;
  }
  if (cut == 0) {
    return;
  }
  memmove(frame + bestFrom, frame + bestFrom + cut,
          sizeof(int16_t) * static_cast<size_t>(decoded - bestFrom - cut));
  dec->iWrite -= cut;
  pcm->uiDecodedSinceShortened = 0;
  pcm->iGivenSinceTake += cut;
  pcm->uiTsmCount++;
  pcm->uiTsmDataSamples += static_cast<uint32_t>(cut);
  pcm->uiSilenceShortened += static_cast<uint32_t>(cut);
}

// How much of the start's audio is left once a packet that decoded to
// `decoded` samples plays: the start is the first 1.8 s of the talker's
// audio that plays, packet by packet. Packets the start dropped never play
// and take none of it; nor do concealments, which stand in for audio still
// to come.
void NoteStartLeft(OXE_JB_PcmProcess* pcm, int32_t decoded) {
  if (pcm->iStartLeft > 0 && decoded > 0) {
    pcm->iStartLeft = pcm->iStartLeft > decoded ? pcm->iStartLeft - decoded : 0;
  }
}

// Whether the next 20 ms of talk is to be shortened by the time-scale
// kernel to give back the start's delay: in the start, while the buffer
// holds a block or more beyond its aim (what went since the packet last
// taken showed it counted off), and only once the pauses could no longer
// take it in time: the kernel takes at least 2.5 ms of each 20 ms, so
// what is left is due when the start's audio left is no more than eight
// times as long. Until then a pause may take it without touching the
// talk; once due, every 20 ms is shortened by whole pitch periods (2.5 to
// 12.5 ms), which leaves every word of the talk in place.
constexpr int32_t kKernelLeastRemovedTenthsMs = 25;
bool StartTalkDue(OXE_JB_PcmProcess* pcm) {
  if (pcm->iStartLeft <= 0 || pcm->iPrimed == 0) {
    return false;
  }
  const int32_t beyond = OXE_JB_SamplesBeyondAim(pcm->pstJb) - pcm->iGivenSinceTake;
  if (beyond < OXE_JB_MsToSamples(kSilenceBlockMs, pcm->uiRate)) {
    return false;
  }
  const int64_t neededLeft =
      static_cast<int64_t>(beyond) * kUnitMs * 10 / kKernelLeastRemovedTenthsMs;
  return neededLeft >= pcm->iStartLeft;
}

// The notice of a sender's first decoded packet reaches the application's
// event callback at once, and the application may call the layer back from
// there (a statistics getter), taking the network adaptation's mutexes whose
// packet processing puts packets into this buffer: it is raised with the
// buffer's lock left. False when the buffer started again meanwhile.
bool NotifyFirstDecoded(OXE_JB* jb, int32_t channel, uint32_t ssrc) {
  int64_t words[2] = {channel, ssrc};
  const auto notify = [](void* notice) {
    OXE_EngineLinks_Get()->pfnNotify(OXE_JB_NOTIFY_FIRST_DECODE, notice);
  };
  return OXE_JB_CallWithLockLeft(jb, notify, words) != 0;
}

// Takes the next due packet and decodes it; 1 when none was due, -1 on a
// decode failure (or when the buffer started again while it was left).
int32_t TakeAndDecode(OXE_JB_PcmProcess* pcm, int32_t channel) {
  OXE_JB* jb = pcm->pstJb;
  OXE_JB_PacketStore* store = OXE_JB_GetStore(jb);
  OXE_Packet* packet = nullptr;
  if (OXE_JB_TakePacket(jb, &packet) != 0 || packet == nullptr) {
    pcm->uiNullCount++;
    if (pcm->uiNullCount >= OXE_JB_PCM_NULL_WARN) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR,
              ". WARNING:Channel [%d], JB Get Null Packet 50 Times, ulFrameType:%d sPacketNumber %u "
              "packRecv %u snNewUsed %u",
              channel, pcm->iLastFrameType, static_cast<uint32_t>(store->iPacketNum),
              store->uiTotalRecvNum, static_cast<uint32_t>(store->usSnNewlyUsed));
      pcm->uiNullCount = 0;
    }
    return 1;
  }
  NotifyDecoded(pcm, packet, channel);
  if (pcm->uiNullCount > kNullWarnShort) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
            ". WARNING:Channel [%d], JB Get Null Packet %d Times, GetCurSeq:%u, lPacketType:%d "
            "sPacketNumber %d packetRecv %u",
            channel, static_cast<int32_t>(pcm->uiNullCount), static_cast<uint32_t>(packet->usSeqNum),
            static_cast<int32_t>(packet->ucPayloadType), store->iPacketNum, store->uiTotalRecvNum);
  }
  pcm->uiNullCount = 0;
  JBAdjustStatistcs(jb, packet);
  store->usSnNewlyUsed = packet->usSeqNum;
  OXE_JB_Timing* timing = OXE_JB_GetTiming(jb);
  CountStretch(pcm, packet, timing->iSamplesPerPacket);
  if (Count(pcm->stDec) == 0 && pcm->llLastDecodedTs >= 0 &&
      OXE_JB_TimestampDif(packet->uiTimeStamp, static_cast<uint32_t>(pcm->llLastDecodedTs)) >
          timing->iSamplesPerPacket) {
    pcm->iGapFlag = 1;
  }
  const int32_t before = Count(pcm->stDec);
  const int32_t result = OXE_JB_PcmPro_DecodePacket(pcm, packet);
  pcm->iGivenSinceTake = 0;
  if (result == 0) {
    // The packet is judged as part of the start when it begins in it.
    const int32_t decoded = Count(pcm->stDec) - before;
    ShortenSilence(pcm, decoded);
    NoteStartLeft(pcm, decoded);
  }
  pcm->ucAudioLevel = packet->ucAudioLevel;
  bool restarted = false;
  if (result == 0 && (pcm->iHaveUser == 0 || packet->ullUserId != pcm->ullLastUserId)) {
    pcm->iHaveUser = 1;
    pcm->ullLastUserId = packet->ullUserId;
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
            ".First Decode Packet channel %u, ssrc %u packetNum %u timeStamp %u Seq %u",
            static_cast<uint32_t>(channel), packet->uiSsrc, static_cast<uint32_t>(store->iPacketNum),
            packet->uiTimeStamp, static_cast<uint32_t>(packet->usSeqNum));
    restarted = !NotifyFirstDecoded(jb, channel, packet->uiSsrc);
  }
  OXE_PacketPool_ReleasePack(packet);
  pcm->uiPlcContinue = 0;
  return result == 0 && !restarted ? 0 : -1;
}

bool DecisionCancelled(OXE_JB_PcmProcess* pcm) {
  OXE_JB_Algm* algm = OXE_JB_GetAlgm(pcm->pstJb);
  const OXE_JB_DelayEstimator& est = algm->stEstimator;
  if (est.iTimeSinceLastPacket > est.iPacketDuration) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL, "Tip7: change AJBMode");
    return true;
  }
  if (pcm->ucAudioLevel <= OXE_JB_PCM_ACTIVE_LEVEL &&
      OXE_JB_GetStore(pcm->pstJb)->iPacketNum <= OXE_JB_MAX_STORED) {
    OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL, "Tip8: change AJBMode");
    return true;
  }
  return false;
}

// OXE_JB_PcmOps adapters.
int32_t OpsInit(void* pcm, OXE_JB* jb, uint32_t mode) {
  return OXE_JB_PcmPro_Init(static_cast<OXE_JB_PcmProcess*>(pcm), jb, mode);
}
int32_t OpsFill(void* pcm, OXE_JB* jb) {
  return OXE_JB_PcmPro_FillOutput(static_cast<OXE_JB_PcmProcess*>(pcm), jb);
}
int32_t OpsOutputSamples(void* pcm) { return Count(static_cast<OXE_JB_PcmProcess*>(pcm)->stOut); }
void OpsRead(void* pcm, int16_t* data, int32_t samples) {
  OXE_JB_PcmPro_ReadOutput(static_cast<OXE_JB_PcmProcess*>(pcm), data, samples, nullptr);
}
int32_t OpsHeld(void* pcm) { return OXE_JB_PcmPro_SamplesHeld(static_cast<OXE_JB_PcmProcess*>(pcm)); }
void OpsCounts(void* pcm, OXE_JB_PcmCounts* counts) {
  const OXE_JB_PcmProcess* p = static_cast<OXE_JB_PcmProcess*>(pcm);
  counts->uiOutputSamples = p->uiOutputSamples;
  counts->uiConcealedSamples = p->uiConcealedSamples;
  counts->uiPlcCount = p->uiPlcCount;
  counts->uiTsmCount = p->uiTsmCount;
  counts->uiStretchCount = p->uiStretchCount;
}
void OpsEndPeriod(void* pcm, double rate) {
  OXE_JB_PcmProcess* p = static_cast<OXE_JB_PcmProcess*>(pcm);
  OXE_JB_PcmPro_ComputeAveJBLR(p, rate);
  p->uiOutputSamples = 1;
  p->uiConcealedSamples = 0;
}

}  // namespace

OXE_JB_PcmProcess* OXE_JB_PcmPro_Create(void) {
  OXE_JB_PcmProcess* pcm = new (std::nothrow) OXE_JB_PcmProcess;
  if (pcm != nullptr) {
    memset(pcm, 0, sizeof(*pcm));
    pcm->llLastDecodedTs = -1;
    pcm->iLastPayloadType = -1;
    pcm->iLastFrameType = 1;
  }
  return pcm;
}

void OXE_JB_PcmPro_Destroy(OXE_JB_PcmProcess* pcm) {
  if (pcm == nullptr) {
    return;
  }
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
          "Tip: PcmPro PlcCount = %u,TsmCount = %u, TsmDatatSample = %u,ulTsmStretchCount = "
          "%u,ulTSMStretchDataSample = %u",
          pcm->uiPlcCount, pcm->uiTsmCount, pcm->uiTsmDataSamples, pcm->uiTsmStretchCount,
          pcm->uiTsmStretchSamples);
  delete pcm;
}

OXE_JB_PcmOps OXE_JB_PcmPro_GetOps(OXE_JB_PcmProcess* pcm) {
  OXE_JB_PcmOps ops;
  ops.pfnInit = OpsInit;
  ops.pfnFillOutput = OpsFill;
  ops.pfnOutputSamples = OpsOutputSamples;
  ops.pfnReadOutput = OpsRead;
  ops.pfnSamplesHeld = OpsHeld;
  ops.pfnGetCounts = OpsCounts;
  ops.pfnEndPeriod = OpsEndPeriod;
  ops.pcm = pcm;
  return ops;
}

int32_t OXE_JB_PcmPro_Init(OXE_JB_PcmProcess* pcm, OXE_JB* jb, uint32_t enJBMode) {
  OXE_JB_Timing* timing = OXE_JB_GetTiming(jb);
  if (pcm == nullptr || timing == nullptr || timing->uiSampleRate == 0) {
    return -1;
  }
  ResetArea(&pcm->stDec);
  ResetArea(&pcm->stTsmIn);
  ResetArea(&pcm->stOut);
  pcm->iTsmNext = 0;
  pcm->pstJb = jb;
  pcm->uiRate = timing->uiSampleRate;
  pcm->enJBMode = enJBMode;
  pcm->iDecodeUnit = UnitSamples(pcm);
  pcm->iTsmUnit = UnitSamples(pcm);
  pcm->iLastPayloadType = -1;
  pcm->iLastFrameType = 1;
  pcm->llLastDecodedTs = -1;
  pcm->iGapFlag = 0;
  OXE_JB_GetPlcControl(jb, &pcm->enableControlPlc, &pcm->plcContinueCount);
  pcm->uiNullCount = 0;
  pcm->ucAudioLevel = 127;
  pcm->iHaveUser = 0;
  pcm->iPrimed = 0;
  pcm->iTsmRateLimit = kInitialRateLimit;
  pcm->uiTsmProcessed = 0;
  pcm->uiTsmRemoved = 0;
  pcm->uiComprPercent = 0;
  pcm->uiOutputSamples = 1;
  pcm->uiConcealedSamples = 0;
  pcm->dAveJBOutLossRate = kInitialAveLoss;
  pcm->uiPlcContinue = 0;
  pcm->uiConcealedSinceTake = 0;
  pcm->uiSilenceShortened = 0;
  pcm->uiStartTalkShortened = 0;
  pcm->uiStartTalkUnits = 0;
  pcm->iStartLeft = OXE_JB_MsToSamples(kStartWindowMs, pcm->uiRate);
  pcm->uiDecodedSinceShortened = UINT32_MAX;
  pcm->iGivenThisPause = 0;
  pcm->iGivenSinceTake = 0;
  pcm->iEndedInSound = 1;
  return OXE_JB_Plc_Init(&pcm->stPlc, static_cast<int32_t>(pcm->uiRate)) == 0 ? 0 : -1;
}

int32_t OXE_JB_PcmPro_DecodePacket(OXE_JB_PcmProcess* pcm, OXE_Packet* packet) {
  OXE_JB_Timing* timing = OXE_JB_GetTiming(pcm->pstJb);
  const int32_t before = Count(pcm->stDec);
  if (packet != nullptr) {
    pcm->iLastPayloadType = packet->ucPayloadType;
    timing->uiPlayoutTs = packet->uiTimeStamp;
    const int32_t failed = DecWrite(pcm, packet);
    pcm->llLastDecodedTs = packet->uiTimeStamp;
    if (failed != 0) {
      return 1;
    }
    const int32_t decoded = Count(pcm->stDec) - before;
    if (decoded > 0 && decoded != timing->iSamplesPerPacket) {
      timing->iSamplesPerPacket = decoded;
      OXE_JB_GetAlgm(pcm->pstJb)->stEstimator.iPacketDuration =
          OXE_JB_SamplesToMs(decoded, pcm->uiRate);
    }
    return 0;
  }
  if (DecWrite(pcm, nullptr) != 0) {
    return 1;
  }
  pcm->iGapFlag = 0;
  AccountConcealed(pcm, Count(pcm->stDec) - before);
  return 0;
}

int32_t OXE_JB_PcmPro_PlcApply(OXE_JB_PcmProcess* pcm, int32_t type, uint32_t plcMode) {
  if (pcm == nullptr || plcMode > 1) {
    return -1;
  }
  OXE_JB_PcmArea* dec = &pcm->stDec;
  if (type == 2 || type == 3) {
    int32_t samples = Count(*dec);
    if (type == 3 && samples > UnitSamples(pcm)) {
      samples = UnitSamples(pcm);
    }
    if (plcMode == 1) {
      const int32_t ms10 = OXE_JB_MsToSamples(10, pcm->uiRate);
      samples -= samples % ms10;
      if (samples == 0) {
        return -1;
      }
    }
    const int32_t result = plcMode == 0 ? PlcInDecWrite(pcm, dec->asData + dec->iRead, samples)
                                        : PlcInJBWrite(pcm, dec->asData + dec->iRead, samples);
    if (result == 0) {
      dec->iRead += samples;
      if (plcMode == 1 && (type == 2 || Count(*dec) > 0)) {
        pcm->iGapFlag = 0;
      }
    }
    return result;
  }
  if (type != 1) {
    return -1;
  }
  const int32_t before = Count(pcm->stTsmIn);
  const int32_t result = plcMode == 0 ? PlcInDecWrite(pcm, nullptr, 0) : PlcInJBWrite(pcm, nullptr, 0);
  if (result == 0) {
    const int32_t concealed = Count(pcm->stTsmIn) - before;
    if (plcMode == 0) {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL,
              ". OXE_JB_PcmPro_PlcApply, PLC In DEC Apply (pstPcmProStru, OutputLen = %3d)", concealed);
    } else {
      OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL,
              ". OXE_JB_PcmPro_PlcApply, PLC In JB Apply (pstPcmProStru, PlcOutputLen = %3d)", concealed);
    }
    AccountConcealed(pcm, concealed);
  }
  return result;
}

namespace {

// Shortens the 20 ms at `next` (the 20 ms before it already played) by the
// time-scale kernel into the output area: true when done, with the samples
// removed in *removed; false (nothing written) when the kernel refused or
// the output had no room, *kernelError then holding the kernel's code.
bool CompressUnit(OXE_JB_PcmProcess* pcm, const int16_t* next, int32_t unit, int32_t* removed,
                  int32_t* kernelError) {
  int32_t produced = 0;
  *removed = 0;
  *kernelError = OXE_JB_Tsm_Process(next - unit, pcm->asTsmScratch, 2 * unit, &produced,
                                    -OXE_JB_MsToSamples(5, pcm->uiRate) / 2,
                                    static_cast<int32_t>(pcm->uiRate), OXE_JB_PCM_WRITE_ROOM);
  if (*kernelError != 0 || !Append(&pcm->stOut, pcm->asTsmScratch, produced)) {
    return false;
  }
  *removed = unit - produced;
  pcm->uiTsmCount++;
  pcm->uiTsmDataSamples += static_cast<uint32_t>(*removed);
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL,
          ". JB_PCMPROCESS_TsmWrite, OXE_JB_COMPRESS, (pstPcmProStru, COMPRESS_Len = %4d)",
          160 - produced);
  return true;
}

// Whether every 5 ms block of the `samples` at `at` is sound: talk. A unit
// with silence in it is left to the pauses (ShortenSilence), which shorten
// the silence and keep 5 ms of it against the sound on either side.
bool AllSound(const OXE_JB_PcmProcess* pcm, const int16_t* at, int32_t samples) {
  const int32_t block = OXE_JB_MsToSamples(kSilenceBlockMs, pcm->uiRate);
  for (int32_t from = 0; from + block <= samples; from += block) {
    if (SilentBlock(at + from, block)) {
      return false;
    }
  }
  return true;
}

// One TSM write (OXE_JB_PcmPro_TsmWrite); with `giveBackStart` a full unit
// that the depth algorithm's compression leaves as it is (not asked, or
// held back by its rate limit) is shortened to give back the start's delay
// (StartTalkDue). The algorithm's rate bookkeeping counts its own
// compressions only.
int32_t TsmWriteUnit(OXE_JB_PcmProcess* pcm, int32_t decision, int32_t mode, bool giveBackStart) {
  OXE_JB_PcmArea* tsm = &pcm->stTsmIn;
  OXE_JB_PcmArea* out = &pcm->stOut;
  const int32_t unit = UnitSamples(pcm);
  int32_t block = tsm->iWrite - pcm->iTsmNext;
  if (mode == 2 && block > unit) {
    block = unit;
  }
  if (block <= 0) {
    return 0;
  }
  Compact(out, out->iRead);
  OXE_JB_Timing* timing = OXE_JB_GetTiming(pcm->pstJb);
  const int16_t* next = tsm->asData + pcm->iTsmNext;
  int32_t result = 0;
  bool copied = true;
  const bool whole = mode == 2 && pcm->iPrimed != 0 && block == unit;
  if (whole && decision == OXE_JB_ADJUST_COMPRESS) {
    if (timing->iTsmRateLimit != pcm->iTsmRateLimit) {
      pcm->iTsmRateLimit = timing->iTsmRateLimit;
      pcm->uiTsmProcessed = 0;
      pcm->uiTsmRemoved = 0;
      pcm->uiComprPercent = 0;
    }
    pcm->uiTsmProcessed += static_cast<uint32_t>(block);
    if (pcm->uiComprPercent < static_cast<uint32_t>(pcm->iTsmRateLimit)) {
      int32_t removed = 0;
      int32_t kernel = 0;
      if (CompressUnit(pcm, next, unit, &removed, &kernel)) {
        copied = false;
        pcm->uiTsmRemoved += static_cast<uint32_t>(removed);
        pcm->iGivenSinceTake += removed;
      } else if (kernel != 0) {
        OXE_LOG(OXE_LOG_STREAM, OXE_LOG_ERR,
                ". JB_PCMPROCESS_TsmWrite, TSM COMPRESS running error, (pstPcmProStru), err = 0x%x",
                kernel);
        result = -1;
      }
    }
    pcm->uiComprPercent = pcm->uiTsmRemoved * 100u / pcm->uiTsmProcessed;
  }
  if (copied && result == 0 && whole && giveBackStart && AllSound(pcm, next, unit)) {
    // A refusal leaves the unit as it is: the next one tries again.
    int32_t removed = 0;
    int32_t kernel = 0;
    if (CompressUnit(pcm, next, unit, &removed, &kernel)) {
      copied = false;
      pcm->iGivenSinceTake += removed;
      pcm->uiStartTalkShortened += static_cast<uint32_t>(removed);
      pcm->uiStartTalkUnits++;
    }
  }
  // A unit left as it was, other than by the depth algorithm's rate limit,
  // brings that limit back to its least.
  if (copied && !(whole && decision == OXE_JB_ADJUST_COMPRESS)) {
    timing->iTsmRateLimit = kInitialRateLimit;
  }
  if (copied && !Append(out, next, block)) {
    return -1;
  }
  pcm->iTsmNext += block;
  // Keep 20 ms of look-behind before the next sample to hand on.
  const int32_t lookBehind = pcm->iTsmNext - tsm->iRead;
  if (lookBehind >= unit) {
    tsm->iRead = pcm->iTsmNext - unit;
    pcm->iPrimed = 1;
  }
  return result;
}

}  // namespace

int32_t OXE_JB_PcmPro_TsmWrite(OXE_JB_PcmProcess* pcm, int32_t decision, int32_t mode) {
  return TsmWriteUnit(pcm, decision, mode, false);
}

int32_t OXE_JB_PcmPro_FillOutput(OXE_JB_PcmProcess* pcm, OXE_JB* jb) {
  if (pcm == nullptr || jb == nullptr || pcm->pstJb != jb) {
    return -1;
  }
  const int32_t pull = OXE_JB_MsToSamples(OXE_JB_PULL_MS, pcm->uiRate);
  const int32_t unit = UnitSamples(pcm);
  uint32_t plcMode = 0;
  OXE_JB_GetPlcMode(jb, &plcMode);
  const int32_t channel = pcm->iChannel;
  int32_t rounds = 0;
  // A take that finds nothing due while the unit being formed still holds
  // audio hands that audio on and leaves the next unit to concealment; the
  // next unit is formed a pull or more later, when that audio has played,
  // and the packet that was missing has often come meanwhile: a packet a
  // few milliseconds behind its pace, the ordinary jitter of a sender's
  // and a render's device periods on a busy machine. Concealed regardless,
  // the packet then plays after the concealment and the call's delay grows
  // by a whole unit, although nothing was lost. So the unit is concealed
  // only if a take at that moment, not the one before, still finds
  // nothing; within one fill the answer stands.
  bool foundNothing = false;
  while (Count(pcm->stOut) < pull) {
    // A decoder that conceals with no samples must not hold the render
    // thread here; the pull then plays silence and the next one retries.
    if (++rounds > kMaxFillRounds) {
      return -1;
    }
    while (pcm->iTsmUnit != 0 && pcm->stTsmIn.iWrite - pcm->iTsmNext < pcm->iTsmUnit) {
      if (pcm->iDecodeUnit == -1) {
        pcm->iDecodeUnit = unit;
        if (OXE_JB_PcmPro_PlcApply(pcm, 2, plcMode) != 0) {
          return -1;
        }
      } else if (pcm->iDecodeUnit != 0 && Count(pcm->stDec) >= pcm->iDecodeUnit) {
        if (OXE_JB_PcmPro_PlcApply(pcm, 3, plcMode) != 0) {
          return -1;
        }
      } else {
        // One take serves a unit being formed and one being filled: the
        // take is the fill loop's hot path, and a single call keeps it
        // inline there, as cheap as before the unit's own take was added.
        const bool forming = pcm->iDecodeUnit == 0;
        if (forming) {
          pcm->iDecodeUnit = unit;
        }
        const int32_t taken = forming && foundNothing ? 1 : TakeAndDecode(pcm, channel);
        if (taken < 0) {
          return -1;
        }
        if (taken == 1) {
          foundNothing = true;
          if (forming) {
            if (OXE_JB_PcmPro_PlcApply(pcm, 1, plcMode) != 0) {
              return -1;
            }
          } else {
            pcm->iTsmUnit = 0;
            pcm->iDecodeUnit = Count(pcm->stDec) > 0 ? -1 : 0;
          }
        }
      }
    }
    int32_t decision = OXE_JB_GetAdjustDecision(jb);
    if (decision != OXE_JB_ADJUST_NONE && DecisionCancelled(pcm)) {
      decision = OXE_JB_ADJUST_NONE;
    }
    if (pcm->iTsmUnit == 0) {
      pcm->iTsmUnit = unit;
      if (OXE_JB_PcmPro_TsmWrite(pcm, decision, 1) != 0) {
        return -1;
      }
    } else if (TsmWriteUnit(pcm, decision, 2, StartTalkDue(pcm)) != 0) {
      return -1;
    }
  }
  return 0;
}

void OXE_JB_PcmPro_SetChannel(OXE_JB_PcmProcess* pcm, int32_t channel) {
  if (pcm != nullptr) {
    pcm->iChannel = channel;
  }
}

void OXE_JB_PcmPro_ReadOutput(OXE_JB_PcmProcess* pcm, int16_t* data, int32_t samples, int32_t* got) {
  int32_t n = 0;
  if (pcm != nullptr && data != nullptr && samples > 0) {
    n = Count(pcm->stOut) < samples ? Count(pcm->stOut) : samples;
    memcpy(data, pcm->stOut.asData + pcm->stOut.iRead, sizeof(int16_t) * static_cast<size_t>(n));
    pcm->stOut.iRead += n;
    if (pcm->stOut.iRead == pcm->stOut.iWrite) {
      ResetArea(&pcm->stOut);
    }
  }
  if (got != nullptr) {
    *got = n;
  }
}

void OXE_JB_PcmPro_ComputeAveJBLR(OXE_JB_PcmProcess* pcm, double jbOutLossRate) {
  if (pcm == nullptr) {
    return;
  }
  pcm->dAveJBOutLossRate = 0.1 * jbOutLossRate + 0.9 * pcm->dAveJBOutLossRate;
  const double percent = pcm->dAveJBOutLossRate * 100.0;
  const int32_t tenths = percent < 0.5 ? 125 : (percent < 1.5 ? 175 : 350);
  OXE_JB_Plc_SetThreshold(&pcm->stPlc, static_cast<int32_t>(pcm->uiRate) / 1000 * tenths / 10);
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_DETAIL,
          ". OXE_JB_PcmPro_ComputeAveJBLR, (pstPcmProStru, AveJBOutLossRate = %5.2f)",
          pcm->dAveJBOutLossRate);
}

int32_t OXE_JB_PcmPro_SamplesHeld(const OXE_JB_PcmProcess* pcm) {
  if (pcm == nullptr) {
    return 0;
  }
  return Count(pcm->stDec) + (pcm->stTsmIn.iWrite - pcm->iTsmNext) + Count(pcm->stOut);
}
