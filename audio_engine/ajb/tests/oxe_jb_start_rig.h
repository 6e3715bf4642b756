// One receive stream on the virtual clock for the tests of the jitter
// buffer's start: the buffer with its real PCM processing and time-scale
// compression, fed packet records at given milliseconds and pulled every
// 5 ms, re-initialised when it asks to be as the receive stream does, and
// the figures its playout came to. Every packet decodes to a tone taken at
// its timestamp, so time-scale compression works on audio and a concealment
// plays silence.
#ifndef AUDIO_ENGINE_AJB_TESTS_OXE_JB_START_RIG_H
#define AUDIO_ENGINE_AJB_TESTS_OXE_JB_START_RIG_H

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/ajb/oxe_jb.h"
#include "audio_engine/ajb/oxe_jb_pcm.h"
#include "audio_engine/ajb/tests/oxe_jb_test_util.h"
#include "audio_engine/testing/oxe_test_support.h"

namespace oxe_jb_start_rig {

constexpr int32_t kPullMs = 5;
constexpr int32_t kJudgedMs = 2000;  // after playout starts
constexpr int32_t kLaterJudgedMs = 5000;
// Where delay the start kept must be given back by (into playout).
constexpr int32_t kGivenBackMs = 3000;
// Time-scale compressions are counted from this long after the first packet
// reached the buffer: what the start left beyond the depth shows as
// compressions once the start's own have run.
constexpr int32_t kSettledMs = 3000;
// Where the depth algorithm's target is read a second time (into playout).
constexpr int32_t kTargetLateMs = 10000;
// Delays are means over this long: a stream handed over in groups is held
// longer just before a group comes than just after, and the mean over whole
// groups (two of 100 ms, five of 40 ms) does not hang on where in a group
// the moment falls.
constexpr int32_t kMeanMs = 200;
// The delay's moves are judged from this long into playout on, between the
// means of whole seconds of playout: a listener hears the talk come earlier
// or later from one second to the next; the start's own moves come before.
constexpr int32_t kSteadyFromMs = 2000;
constexpr uint32_t kFirstTs = 1000;
constexpr uint32_t kSsrc = 0x1234;

// The receive stream's codec: its sample rate and packet length.
struct Format {
  uint32_t rate = 16000;
  int32_t packetMs = 20;
};

// When a packet reaches the buffer: ms on the rig's clock, and whether it
// comes just after the render pull of that millisecond rather than before;
// which packet it is in the sender's order (-1: its place in the schedule),
// its timestamp as ms of audio after the first packet's (kNoMediaMs: a
// packet length a packet; negative: before it), its sender and its audio level (127 quiet:
// compression is not held back for speech; 94 or less active speech); which audio it is, the same
// in a call and its twin (kNoId: none), for Receiver::Played; its length (-1: the format's), and
// whether it holds the silence of a speaker's pause (the tone 60 dB down) rather than the tone.
constexpr int32_t kNoId = INT32_MIN;
constexpr int32_t kNoMediaMs = INT32_MIN;
struct Arrival {
  int32_t ms;
  bool afterPull;
  int32_t packet = -1;
  int32_t mediaMs = kNoMediaMs;
  uint32_t ssrc = kSsrc;
  uint8_t level = 127;
  int32_t id = kNoId;
  int32_t lengthMs = -1;
  bool silent = false;
};

// What a stream's playout came to.
struct Figures {
  int32_t delayAtJudgedMs = -1;       // the buffer's delay kJudgedMs into playout (-1: never)
  double meanDelayToJudgedMs = -1.0;  // its mean over the kMeanMs before
  double meanDelayToLaterMs = -1.0;   // the same kLaterJudgedMs into playout
  double meanDelayToGivenBackMs = -1.0;  // the same kGivenBackMs into playout
  // The mean over the kMeanMs before the last packet reached the buffer.
  double meanDelayAtEndMs = -1.0;
  // Packets the buffer dropped, with those a re-initialisation threw away.
  uint32_t dropped = 0;
  uint32_t tooLate = 0;  // of those, dropped for coming after their playout time
  // of those, dropped from one second into playout on, other than as too late
  uint32_t droppedAfterFirstSecond = 0;
  uint32_t droppedFromMark = 0;  // dropped after the mark Play was given
  uint32_t reinits = 0;          // re-initialisations the buffer asked for (a new SSRC too)
  uint32_t thrown = 0;           // of the dropped, held when the buffer was re-initialised
  uint32_t concealed = 0;        // concealments until the last packet was taken
  uint32_t compressedAfterSettled = 0;  // time-scale compressions from kSettledMs on
  uint32_t compressed = 0;              // all of them, silence shortened included
  // Of those, the 20 ms units of talk the time-scale kernel shortened to
  // give back the start's delay, and the audio it took from them (whole
  // pitch periods), ms.
  uint32_t talkUnitsShortened = 0;
  double talkShortenedMs = 0.0;
  // Pulls whose 5 ms were sound (above -60 dBov) rather than silence: how
  // much talk the listener heard.
  uint32_t soundPulls = 0;
  int32_t targetAtEnd = 0;       // the depth algorithm's target then, ms
  // Its target kGivenBackMs and kTargetLateMs into playout (-1: never).
  int32_t targetAtGivenBackMs = -1;
  int32_t targetAtLateMs = -1;
  // The largest change of the delay's mean from one second of playout to
  // the next, among the whole seconds from kSteadyFromMs into playout until
  // the last packet reached the buffer, ms.
  double largestMoveMs = 0.0;
};

class Receiver {
 public:
  explicit Receiver(Format format = Format())
      : format_(format), lastLengthMs_(format.packetMs), played_(kIdRange, 0) {
    const int32_t period = static_cast<int32_t>(format_.rate) / kToneHz;
    tone_.resize(static_cast<size_t>(period));
    for (int32_t i = 0; i < period; ++i) {
      tone_[static_cast<size_t>(i)] =
          static_cast<int16_t>(6000.0 * std::sin(2.0 * M_PI * i / period));
    }
    clock_.SetMs(kClockBaseMs);
    clock_.Install();
    EXPECT_EQ(OXE_JB_Create(&jb_), 0);
    pcm_ = OXE_JB_PcmPro_Create();
    const OXE_JB_PcmOps ops = OXE_JB_PcmPro_GetOps(pcm_);
    OXE_JB_SetPcmProcess(jb_, &ops);
    OXE_JB_SetDecodeCallback(jb_, this, ToneDecode);
    OXE_JB_Params_Default(&params_);
    EXPECT_EQ(OXE_JB_Init(jb_, &params_, format_.rate, 0), 0);
  }
  ~Receiver() {
    OXE_JB_Destroy(jb_);
    OXE_JB_PcmPro_Destroy(pcm_);
    oxe_test::FakeClock::Uninstall();
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Runs the stream until its last packet is taken for playout. The delay
  // is the last packet's wait in the buffer plus the decoded audio ahead of
  // it, ms. Drops are counted apart from the first pull after `markMs` on.
  // The render pulls every 5 ms from `firstPullMs` on (an audio device that
  // starts late pulls nothing before).
  Figures Play(const std::vector<Arrival>& arrivals, int32_t markMs = -1, int32_t firstPullMs = 0) {
    Figures figures;
    size_t next = 0;
    int32_t startedMs = -1;
    uint32_t droppedAtFirstSecond = 0;
    uint32_t droppedAtMark = 0;
    bool marked = false;
    uint32_t compressedAtSettled = 0;
    bool settled = false;
    const int32_t settledMs = arrivals.front().ms + kSettledMs;
    int64_t delaySum = 0;
    int64_t laterDelaySum = 0;
    int64_t givenBackDelaySum = 0;
    int64_t endDelaySum = 0;
    int32_t endPulls = 0;
    int64_t secondDelaySum = 0;
    double lastSecondMs = -1.0;
    reinitPending_ = false;
    const int32_t lastMs = arrivals.back().ms;
    const int32_t endMs = lastMs + 5000;
    for (int32_t ms = 0; ms < endMs; ++ms) {
      clock_.SetMs(kClockBaseMs + static_cast<uint32_t>(ms));
      while (next < arrivals.size() && arrivals[next].ms <= ms &&
             !(arrivals[next].ms == ms && arrivals[next].afterPull)) {
        Add(arrivals[next], next);
        ++next;
      }
      if (ms % kPullMs != 0 || ms < firstPullMs) {
        continue;
      }
      int16_t block[OXE_JB_ZERO_BLOCK];
      int32_t samples = 0;
      if (OXE_JB_CheckBufStatus(jb_) == OXE_JB_ERR_REINIT) {
        reinitPending_ = true;
      }
      EXPECT_EQ(OXE_JB_GetPcmData(jb_, block, &samples), 0);
      int64_t energy = 0;
      for (int32_t i = 0; i < samples; ++i) energy += static_cast<int32_t>(block[i]) * block[i];
      figures.soundPulls += energy >= int64_t{33} * 33 * samples ? 1u : 0u;
      if (reinitPending_) {
        Reinit();
        figures.reinits++;
      }
      OXE_JB_Stat stat;
      EXPECT_EQ(OXE_JB_GetStat(jb_, &stat), 0);
      const uint32_t dropped = before_.dropped + stat.uiJBDroppedNum;
      const uint32_t tooLate = before_.tooLate + stat.uiTooLateCount;
      const uint32_t droppedNotLate = dropped - tooLate;
      if (!marked && markMs >= 0 && ms > markMs) {
        marked = true;
        droppedAtMark = dropped;
      }
      const uint32_t compressed = before_.compressed + stat.uiTsmCount;
      if (!settled && ms >= settledMs) {
        settled = true;
        compressedAtSettled = compressed;
      }
      if (next == arrivals.size() && OXE_JB_GetPacketNum(jb_) == 0) {
        figures.dropped = dropped;
        figures.tooLate = tooLate;
        figures.droppedAfterFirstSecond = droppedNotLate - droppedAtFirstSecond;
        figures.droppedFromMark = marked ? dropped - droppedAtMark : 0;
        figures.thrown = before_.thrown;
        figures.concealed = before_.concealed + stat.uiPlcCount;
        figures.compressedAfterSettled = settled ? compressed - compressedAtSettled : 0;
        figures.compressed = compressed;
        figures.talkUnitsShortened = before_.talkUnits + pcm_->uiStartTalkUnits;
        figures.talkShortenedMs =
            static_cast<double>(before_.talkShortened + pcm_->uiStartTalkShortened) /
            (format_.rate / 1000.0);
        figures.targetAtEnd = stat.iTargetBufDelay;
        figures.meanDelayAtEndMs =
            endPulls > 0 ? static_cast<double>(endDelaySum) / endPulls : -1.0;
        return figures;
      }
      while (next < arrivals.size() && arrivals[next].ms <= ms) {
        Add(arrivals[next], next);
        ++next;
      }
      if (startedMs < 0 && stat.uiBufDelayCount > 0) {
        startedMs = ms;
      }
      if (startedMs >= 0 && ms - startedMs == 1000) {
        droppedAtFirstSecond = droppedNotLate;
      }
      const int32_t intoMs = startedMs >= 0 ? ms - startedMs : -1;
      if (intoMs >= kSteadyFromMs && ms <= lastMs) {
        secondDelaySum += stat.iLastBufDelay;
        if ((intoMs - kSteadyFromMs) % 1000 == 1000 - kPullMs) {
          const double meanMs = static_cast<double>(secondDelaySum) / (1000 / kPullMs);
          if (lastSecondMs >= 0.0) {
            figures.largestMoveMs =
                std::max(figures.largestMoveMs, std::fabs(meanMs - lastSecondMs));
          }
          lastSecondMs = meanMs;
          secondDelaySum = 0;
        }
      }
      if (intoMs > kJudgedMs - kMeanMs && intoMs <= kJudgedMs) {
        delaySum += stat.iLastBufDelay;
      }
      if (intoMs > kGivenBackMs - kMeanMs && intoMs <= kGivenBackMs) {
        givenBackDelaySum += stat.iLastBufDelay;
      }
      if (intoMs == kGivenBackMs) {
        figures.targetAtGivenBackMs = stat.iTargetBufDelay;
      }
      if (intoMs == kTargetLateMs) {
        figures.targetAtLateMs = stat.iTargetBufDelay;
      }
      if (intoMs == kGivenBackMs) {
        figures.meanDelayToGivenBackMs =
            static_cast<double>(givenBackDelaySum) / (kMeanMs / kPullMs);
      }
      if (intoMs > kLaterJudgedMs - kMeanMs && intoMs <= kLaterJudgedMs) {
        laterDelaySum += stat.iLastBufDelay;
      }
      if (startedMs >= 0 && ms > lastMs - kMeanMs && ms <= lastMs) {
        endDelaySum += stat.iLastBufDelay;
        endPulls++;
      }
      if (intoMs == kJudgedMs) {
        figures.delayAtJudgedMs = stat.iLastBufDelay;
        figures.meanDelayToJudgedMs = static_cast<double>(delaySum) / (kMeanMs / kPullMs);
      }
      if (intoMs == kLaterJudgedMs) {
        figures.meanDelayToLaterMs = static_cast<double>(laterDelaySum) / (kMeanMs / kPullMs);
      }
    }
    ADD_FAILURE() << "the stream's last packet was never played";
    return figures;
  }

  // Packets decode to `voice` (at the format's rate, looped) from the first
  // packet's timestamp on instead of the tone; null: the tone. Kept by
  // pointer.
  void SetVoice(const std::vector<int16_t>* voice) { voice_ = voice; }

  // Whether the audio of `id` (Arrival::id) was decoded for playout.
  bool Played(int32_t id) const {
    const int64_t at = static_cast<int64_t>(id) + kIdOffset;
    return at >= 0 && at < kIdRange && played_[static_cast<size_t>(at)] != 0;
  }

 private:
  static constexpr int32_t kToneHz = 200;
  static constexpr uint32_t kClockBaseMs = 10000;
  // Ids from -kIdOffset on are recorded; made once, so that playing
  // allocates nothing.
  static constexpr int64_t kIdOffset = 1 << 12;
  static constexpr int64_t kIdRange = 1 << 16;
  // The payload: the timestamp, the id, the length in ms and the silence
  // flag.
  static constexpr int32_t kPayloadLen = 11;

  // Counts kept across re-initialisations, which start the buffer's own
  // counters again.
  struct Before {
    uint32_t dropped = 0;
    uint32_t tooLate = 0;
    uint32_t concealed = 0;
    uint32_t thrown = 0;
    uint32_t compressed = 0;
    uint32_t talkUnits = 0;
    uint32_t talkShortened = 0;  // samples
  };

  // Every packet decodes to its length of the tone taken at its timestamp
  // (60 dB down for a speaker's pause); a concealment continues nothing and
  // plays silence as long as the last packet.
  static int32_t ToneDecode(void* owner, void* request) {
    Receiver* self = static_cast<Receiver*>(owner);
    OXE_JB_DecodeRequest* req = static_cast<OXE_JB_DecodeRequest*>(request);
    uint32_t ts = 0;
    int32_t id = kNoId;
    int16_t lengthMs = 0;
    uint8_t silent = 0;
    const bool packet = req->pucPayload != nullptr && req->iPayloadLen >= kPayloadLen;
    if (packet) {
      memcpy(&ts, req->pucPayload, 4);
      memcpy(&id, req->pucPayload + 4, 4);
      memcpy(&lengthMs, req->pucPayload + 8, 2);
      silent = req->pucPayload[10];
      self->lastLengthMs_ = lengthMs;
    }
    const int32_t samples = static_cast<int32_t>(self->format_.rate / 1000) * self->lastLengthMs_;
    if (samples > req->iOutCapacity) {
      return -1;
    }
    const std::vector<int16_t>* voice = self->voice_;
    const uint32_t period =
        static_cast<uint32_t>(voice != nullptr ? voice->size() : self->tone_.size());
    for (int32_t i = 0; i < samples; ++i) {
      if (voice != nullptr) {
        req->psOut[i] = packet ? (*voice)[(ts - kFirstTs + static_cast<uint32_t>(i)) % period] : 0;
        continue;
      }
      const int16_t tone = self->tone_[(ts + static_cast<uint32_t>(i)) % period];
      req->psOut[i] = !packet ? 0 : (silent != 0 ? static_cast<int16_t>(tone / 1000) : tone);
    }
    req->iOutSamples = samples;
    const int64_t at = static_cast<int64_t>(id) + kIdOffset;
    if (packet && id != kNoId && at >= 0 && at < kIdRange) {
      self->played_[static_cast<size_t>(at)] = 1;
    }
    return 0;
  }

  void Add(const Arrival& arrival, size_t index) {
    const int32_t n = arrival.packet >= 0 ? arrival.packet : static_cast<int32_t>(index);
    const int32_t mediaMs = arrival.mediaMs != kNoMediaMs ? arrival.mediaMs : n * format_.packetMs;
    const uint32_t ts = kFirstTs + static_cast<uint32_t>(mediaMs) * (format_.rate / 1000u);
    OXE_Packet* packet =
        source_.Make(static_cast<uint16_t>(n), ts, OXE_OS_GetTickMs(), arrival.ssrc);
    ASSERT_NE(packet, nullptr);
    const int16_t lengthMs =
        static_cast<int16_t>(arrival.lengthMs > 0 ? arrival.lengthMs : format_.packetMs);
    memcpy(packet->aucData, &packet->uiTimeStamp, 4);
    memcpy(packet->aucData + 4, &arrival.id, 4);
    memcpy(packet->aucData + 8, &lengthMs, 2);
    packet->aucData[10] = arrival.silent ? 1 : 0;
    packet->pucPayload = packet->aucData;
    packet->uiPayloadLen = static_cast<uint32_t>(kPayloadLen);
    packet->ucAudioLevel = arrival.level;
    if (OXE_JB_AddPacket(jb_, packet) == OXE_JB_ERR_REINIT) {
      reinitPending_ = true;
    }
  }

  // What the receive stream does when the buffer asks for it (a new SSRC,
  // or the status check): the buffer starts again, keeping its count of
  // received packets; what it held is thrown away.
  void Reinit() {
    reinitPending_ = false;
    OXE_JB_Stat stat;
    EXPECT_EQ(OXE_JB_GetStat(jb_, &stat), 0);
    const uint32_t held = static_cast<uint32_t>(OXE_JB_GetPacketNum(jb_));
    before_.dropped += stat.uiJBDroppedNum + held;
    before_.thrown += held;
    before_.tooLate += stat.uiTooLateCount;
    before_.concealed += stat.uiPlcCount;
    before_.compressed += stat.uiTsmCount;
    before_.talkUnits += pcm_->uiStartTalkUnits;
    before_.talkShortened += pcm_->uiStartTalkShortened;
    EXPECT_EQ(OXE_JB_Init(jb_, &params_, format_.rate, 1), 0);
  }

  Format format_;
  int32_t lastLengthMs_;
  std::vector<uint8_t> played_;
  std::vector<int16_t> tone_;
  const std::vector<int16_t>* voice_ = nullptr;
  oxe_test::FakeClock clock_;
  oxe_jb_test::PacketSource source_{128};
  OXE_JB* jb_ = nullptr;
  OXE_JB_PcmProcess* pcm_ = nullptr;
  OXE_JB_Params params_;
  bool reinitPending_ = false;
  Before before_;
};

inline Figures PlayOnce(const std::vector<Arrival>& arrivals, Format format = Format(),
                        int32_t markMs = -1, int32_t firstPullMs = 0) {
  Receiver receiver(format);
  return receiver.Play(arrivals, markMs, firstPullMs);
}

}  // namespace oxe_jb_start_rig

#endif  // AUDIO_ENGINE_AJB_TESTS_OXE_JB_START_RIG_H
