// The inner interface: instance lifecycle, frame processing with channel
// reduction and de-interleaving, setters, and the AI parameter blocks.
#include "voice_enhance/schedule/oxe_vqe_api.h"

#include <cmath>
#include <cstring>
#include <new>

#include "support/securec/securec.h"
#include "voice_enhance/ainr/audio_vqe_voice_ainr.h"
#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/schedule/oxe_vqe_handle.h"
#include "voice_enhance/schedule/oxe_vqe_log.h"

namespace {

// Zero-padded 64-byte fields, copied whole.
const char kVersionField[64] = "AE8.0.1 B025";
const char kBuildTimeField[64] = "Jul  3 2026  11:32:52";

constexpr uint32_t kInfo = kAudioVqeVoiceLogInfo;

// Accepts null because BuildInstance can fail before a holder exists. The holder owns its blocks;
// the pointers to them in the parameter records are only borrowed.
void FreeHolder(OXE_VqeAIParamHolder* h) {
  if (h == nullptr) return;
  delete[] h->howlingBlock[0];
  delete[] h->howlingBlock[1];
  delete[] h->ainrBlock;
  delete[] h->vadBlock;
  delete h;
}

// Also takes a half-built instance: the handle is value-initialised, so members not yet allocated
// are null and deleting them does nothing. A new owning member must be added here as well as in
// BuildInstance.
void FreeInstance(QZ_VQE_Handle* h) {
  delete[] h->upCore;
  delete[] h->downCore;
  delete[] h->scratch;
  delete[] h->monoMic;
  delete[] h->monoRef;
  delete h->dataTransit;
  delete h->upParam;
  delete h->downParam;
  delete h->upSize;
  delete h->downSize;
  FreeHolder(h->upHolder);
  FreeHolder(h->downHolder);
  delete h->upInfo;
  delete h->downInfo;
  delete h->frames;
  delete h;
}

// Creation after the instance exists; any failure frees what was built.
int32_t BuildInstance(QZ_VQE_Handle* h) {
  h->monoMic = new (std::nothrow) int16_t[kOxeVqeBufferSamples]();
  h->monoRef = new (std::nothrow) int16_t[kOxeVqeBufferSamples]();
  h->upParam = new (std::nothrow) AudioVqeVoiceParam(AudioVqeVoiceDefaultUpParam());
  h->downParam = new (std::nothrow) AudioVqeVoiceParam(AudioVqeVoiceDefaultDownParam());
  h->upSize = new (std::nothrow) AudioVqeVoiceSize();
  h->downSize = new (std::nothrow) AudioVqeVoiceSize();
  h->frames = new (std::nothrow) OXE_VqeFrameBuffers();
  if (h->monoMic == nullptr || h->monoRef == nullptr || h->upParam == nullptr ||
      h->downParam == nullptr || h->upSize == nullptr || h->downSize == nullptr ||
      h->frames == nullptr) {
    return -46;
  }
  // Sizes are taken once, from the default parameters. OXE_Vqe_Init changes the rate later without
  // allocating again, so the defaults have to cover each rate it accepts.
  int32_t code = AudioVqeVoiceGetSize(h->upSize, h->upParam);
  // Codes from the core are moved down by 100 to keep them apart from this layer's own: a core
  // code of -3 reaches the caller as -103.
  if (code != 0) return code - 100;
  h->upCore = new (std::nothrow) uint8_t[h->upSize->stateBytes]();
  if (h->upCore == nullptr) return -100;
  h->scratch = new (std::nothrow) uint8_t[h->upSize->scratchBytes];
  if (h->scratch == nullptr) return -46;
  // The scratch is deliberately not zero, unlike the core memory, so code that uses it must write
  // a value before reading it.
  std::memset(h->scratch, 0x5A, h->upSize->scratchBytes);

  h->upHolder = new (std::nothrow) OXE_VqeAIParamHolder();
  h->downHolder = new (std::nothrow) OXE_VqeAIParamHolder();
  if (h->upHolder == nullptr || h->downHolder == nullptr) return -100;
  code = AudioVqeVoiceDownGetSize(h->downSize, h->downParam);
  if (code != 0) return code - 100;
  h->downCore = new (std::nothrow) uint8_t[h->downSize->stateBytes]();
  if (h->downCore == nullptr) return -46;

  h->dataTransit = new (std::nothrow) OXE_VqeDataTransit();
  h->upInfo = new (std::nothrow) AudioVqeVoiceFrameInfo();
  h->downInfo = new (std::nothrow) AudioVqeVoiceFrameInfo();
  if (h->dataTransit == nullptr || h->upInfo == nullptr || h->downInfo == nullptr) return -46;
  return 0;
}

// Initialises the up core, then the down core, from the records as they stand, and stops at the
// first failure. If the down core fails, the up core has already been initialised.
int32_t InitCores(QZ_VQE_Handle* h, bool logErrors) {
  int32_t code = AudioVqeVoiceInit(h->upCore, h->upInfo, h->upSize->stateBytes, h->upParam);
  if (code != 0) {
    if (logErrors) VQE_LOG(kInfo, "AudioVqeVoiceInit error: %d", code);
    return code - 100;
  }
  code = AudioVqeVoiceDownInit(h->downCore, h->downInfo, h->downSize->stateBytes, h->downParam);
  if (code != 0) {
    if (logErrors) VQE_LOG(kInfo, "AudioVqeVoiceDownInit error: %d", code);
    return code - 100;
  }
  return 0;
}

// Reports the first wrong argument in the order handle, rate, microphones, references, and changes
// nothing in the handle. A rate of 44100 gives -2 whatever the channel counts are.
int32_t InitParamCheck(QZ_VQE_Handle* h, uint32_t rate, uint8_t mics, uint8_t refs) {
  if (h == nullptr) return -1;
  if (rate != 16000 && rate != 48000) {
    VQE_LOG(kInfo, "Samplerate error: %d", static_cast<int>(rate));
    return -2;
  }
  // Only two and four microphones have a downmix; other counts would feed
  // the core stale samples.
  if (mics != 1 && mics != 2 && mics != 4) {
    VQE_LOG(kInfo, "micnum error: %d", mics);
    return -3;
  }
  if (refs < 1 || refs > 2) {
    VQE_LOG(kInfo, "refnum error: %d", refs);
    return -4;
  }
  return 0;
}

// De-interleaves n frames into the channel lists of the record.
int32_t DataProcess(OXE_VqeDataTransit* t, const int16_t* mic, const int16_t* ref, uint32_t n,
                    uint32_t refs, uint32_t mics) {
  if (t == nullptr || mic == nullptr || ref == nullptr) return -1;
  // Sample k of channel i sits at k * refs + i: with two references, channel 1 takes ref[1],
  // ref[3], ref[5]. The references fill the first entries of the channel list and the microphones
  // follow from index refs, the same layout OXE_Vqe_Apply builds.
  for (uint32_t i = 0; i < refs; ++i) {
    int16_t* out = t->channel[i];
    if (out == nullptr) return -1;
    for (uint32_t k = 0; k < n; ++k) out[k] = ref[k * refs + i];
  }
  for (uint32_t j = 0; j < mics; ++j) {
    int16_t* out = t->channel[refs + j];
    if (out == nullptr) return -1;
    for (uint32_t k = 0; k < n; ++k) out[k] = mic[k * mics + j];
  }
  return 0;
}

// Shared start of the switch setters. A null handle gives -58 for all of them, a status above 1
// gives the code the setter passes in, and on success result is left as it was.
bool CheckSwitchSetter(QZ_VQE_Handle* h, uint32_t status, int32_t code, int32_t* result) {
  if (h == nullptr) {
    *result = -58;
    return false;
  }
  if (status > 1) {
    *result = code;
    return false;
  }
  return true;
}

}  // namespace

// Mixes interleaved channels down to one. Only counts of 2 and 4 write anything; for others the
// output keeps its old contents, so callers must not pass a single channel through here.
void QZ_MultiChannelToMono(const int16_t* input, uint32_t n, int16_t* output,
                           uint32_t channels) {
  if (input == nullptr || output == nullptr || n == 0 || channels == 0) {
    VQE_LOG(kInfo, "QZ_MultiChannelToMonoNew invalid param.");
    return;
  }
  if (channels == 2) {
    for (uint32_t k = 0; k < n; ++k) {
      // Halving before the addition keeps the sum within 16 bits: -32768 twice gives -16384 -
      // 16384 = -32768. The price is the lowest bit, so 1 and 1 give 0.
      output[k] = static_cast<int16_t>((input[2 * k] >> 1) + (input[2 * k + 1] >> 1));
    }
  } else if (channels == 4) {
    for (uint32_t k = 0; k < n; ++k) {
      const int16_t* s = input + 4 * k;
      // Two halvings give each channel a weight of one quarter. Four samples of 32767 give 16383
      // in each pair and 32766 in total, still within range.
      const int32_t ab = ((s[0] >> 1) + (s[1] >> 1)) >> 1;
      const int32_t cd = ((s[2] >> 1) + (s[3] >> 1)) >> 1;
      output[k] = static_cast<int16_t>(ab + cd);
    }
  }
}

// Finds the microphone that stays clearly quieter while the reference is loud and, once that is
// well established, copies it to both channels. OXE_Vqe_Apply passes the same buffer as input and
// output, so the mono mix that follows averages two equal samples. The vote lives in micChoice and
// micChoiceCount across frames.
void SelectMicOrderData(QZ_VQE_Handle* h, const int16_t* mic, const int16_t* ref,
                        uint32_t refSamples, int16_t* output, uint32_t channels) {
  if (mic == nullptr || ref == nullptr || output == nullptr) {
    VQE_LOG(kInfo, "error: GetFirstOrderData data is null.");
    return;
  }
  if (channels != 2) VQE_LOG(kInfo, "error: GetFirstOrderData channel is not 2.");
  const uint32_t f = h->sampleRate / 100;
  double e1 = 0.0, e2 = 0.0, er = 0.0;
  if (h->sampleRate >= 700) {
    // The sums skip the first six sample pairs. At 16 kHz f is 160, leaving 154 pairs; the lower
    // limit of 7 keeps the unsigned subtraction from wrapping.
    const uint32_t pairs = (f > 7 ? f : 7) - 6;
    // 64 bits are needed: a single full-scale sample squared is already 2^30.
    int64_t s1 = 0, s2 = 0, sr = 0;
    for (uint32_t k = 6; k < 6 + pairs; ++k) {
      s1 += int64_t{mic[2 * k]} * mic[2 * k];
      s2 += int64_t{mic[2 * k + 1]} * mic[2 * k + 1];
      // The reference is read as two interleaved channels, but never past
      // the samples it holds (one reference channel holds only f).
      for (uint32_t i = 2 * k; i < 2 * k + 2 && i < refSamples; ++i) sr += int64_t{ref[i]} * ref[i];
    }
    // These are roots of summed squares, not averages, so the limits below depend on the frame
    // length. At 16 kHz a value of 10000 over 154 samples is an RMS level of about 806.
    e1 = std::sqrt(static_cast<double>(s1));
    e2 = std::sqrt(static_cast<double>(s2));
    er = std::sqrt(static_cast<double>(sr));
  }
  // Without a loud reference and a loud second microphone the frame casts no vote, and choice and
  // count stay as they are.
  if (er > 5000.0 && e2 > 10000.0) {
    int32_t candidate = 0;
    // A factor of 2 between the roots is a factor of 4 in energy. With e1 = 12000 and e2 = 30000
    // the candidate is 1, the quieter first microphone; values closer than that cast no vote.
    if (e1 > 10000.0 && 2.0 * e1 < e2) {
      candidate = 1;
    } else if (e1 > 10000.0 && 2.0 * e2 < e1) {
      candidate = 2;
    }
    if (candidate != 0) {
      // Agreement adds 1, up to 500, and disagreement takes off 2; the choice changes only when
      // the count is below 3. From 500, it takes 249 opposing votes to get down to 2, and the
      // 250th changes the choice and restarts the count at 0.
      if (candidate == h->micChoice) {
        h->micChoiceCount = h->micChoiceCount >= 500 ? 500 : h->micChoiceCount + 1;
      } else if (h->micChoiceCount < 3) {
        h->micChoice = candidate;
        h->micChoiceCount = 0;
      } else {
        h->micChoiceCount -= 2;
      }
    }
  }
  // Applies the settled choice to every frame, also to those without a vote. A new choice needs
  // 201 agreeing votes, about two seconds of 10 ms frames, before it takes effect.
  if (h->micChoiceCount > 200) {
    const uint32_t pick = h->micChoice == 1 ? 0 : 1;
    for (uint32_t k = 0; k < f; ++k) {
      // The sample is read before either write because mic and output can be the same buffer.
      const int16_t v = mic[2 * k + pick];
      output[2 * k] = v;
      output[2 * k + 1] = v;
    }
  }
}

// Writes the caller's pointer only on success; after a failure it keeps its old value and
// everything built so far has been freed.
int32_t OXE_Vqe_CreateHandle(QZ_VQE_Handle** handle) {
  AudioVqeVoiceSetHowlingState(-1);
  VQE_LOG(kInfo, "OXE_Vqe_CreateHandle begin");
  if (handle == nullptr) return -100;
  QZ_VQE_Handle* h = new (std::nothrow) QZ_VQE_Handle();
  if (h == nullptr) return -46;
  const int32_t code = BuildInstance(h);
  if (code != 0) {
    FreeInstance(h);
    return code;
  }
  *handle = h;
  // Static, so the address handed to the notification callback stays valid after this function
  // returns.
  static int32_t created = -1;
  AudioVqeVoiceNotify(OXE_VQE_NOTIFY_CREATED, &created);
  VQE_LOG(kInfo, "OXE_Vqe_CreateHandle success");
  return 0;
}

// Keeps the caller's channel counts in the handle and tells the cores there is one channel. It
// allocates nothing, so it can be called again on the same handle for another rate or channel
// count.
int32_t OXE_Vqe_Init(QZ_VQE_Handle* h, uint32_t sampleRate, uint8_t micNum, uint8_t refNum) {
  VQE_LOG(kInfo, "OXE_Vqe_Init begin.");
  const int32_t check = InitParamCheck(h, sampleRate, micNum, refNum);
  if (check != 0) return check;
  h->micNum = micNum;
  h->micNum2 = micNum;
  h->refNum = refNum;
  // A vote collected with the earlier format must not decide for the new one.
  h->micChoice = 0;
  h->micChoiceCount = 0;
  h->sampleRate = sampleRate;
  // Opens OXE_Vqe_SetAIParams, which returns -68 while this is 0.
  h->initialised = 1;
  AudioVqeVoiceParam* up = h->upParam;
  up->upSampleRate = sampleRate;
  // OXE_Vqe_Apply mixes several channels down before the core sees them, so the core is set up for
  // one microphone and one reference. The true counts stay in h->micNum and h->refNum.
  up->micNum = 1;
  up->procMicNum = 1;
  up->refNum = 1;
  up->procRefNum = 1;
  h->downParam->downSampleRate = sampleRate;
  h->downParam->micNum = 1;
  h->downParam->procMicNum = 1;
  const int32_t code = InitCores(h, true);
  if (code != 0) return code;
  VQE_LOG(kInfo, "OXE_Vqe_Init success, sampleRate : %d", static_cast<int>(sampleRate));
  return 0;
}

// Initialises both cores again from the current records, so switches and parameters set since
// OXE_Vqe_Init are kept. The microphone vote is not reset here.
int32_t OXE_Vqe_Flush_Cache(QZ_VQE_Handle* h) {
  if (h == nullptr) return -1;
  VQE_LOG(kInfo, "OXE_Vqe_Flush_Cache begin");
  h->initialised = 1;
  const int32_t code = InitCores(h, false);
  if (code != 0) return code;
  VQE_LOG(kInfo, "OXE_Vqe_Flush_Cache success");
  return 0;
}

// Processes one 10 ms frame in place: choose a microphone, mix down to mono, split into the
// channel buffers, run the up core, and write the result over the caller's microphone buffer. The
// reference buffer is only read.
int32_t OXE_Vqe_Apply(QZ_VQE_Handle* h, const QZ_VQE_ApplyBuffers* buffers) {
  if (h == nullptr || buffers == nullptr) {
    VQE_LOG(kInfo, "OXE_Vqe_Apply pHandle is null");
    return -10;
  }
  int16_t* micBuff = buffers->micInBuff;
  int16_t* refBuff = buffers->refInBuff;
  if (micBuff == nullptr || refBuff == nullptr) {
    VQE_LOG(kInfo, "OXE_Vqe_Apply pMicBuff or pRefBuff is empty");
    return -11;
  }
  OXE_VqeDataTransit* t = h->dataTransit;
  // Samples per channel in a frame: 160 at 16 kHz, 480 at 48 kHz.
  const uint32_t n = h->sampleRate / 100;
  int16_t* micInput = micBuff;
  const int16_t* refInput = refBuff;
  // In scenario 3 the selection and the mixing are skipped, and DataProcess takes n samples from
  // the caller's buffers as they stand.
  if (t->scenarioType != 3) {
    if (h->micNum >= 2) {
      if (t->deviceType == 0) {
        // Must come before the mix, since it works by changing the interleaved buffer the mix
        // reads. The fourth argument is the number of reference samples over all channels and
        // bounds the reads there.
        SelectMicOrderData(h, micBuff, refBuff, n * h->refNum, micBuff, h->micNum);
      }
      QZ_MultiChannelToMono(micBuff, n, h->monoMic, h->micNum);
      micInput = h->monoMic;
    }
    if (h->refNum >= 2) {
      QZ_MultiChannelToMono(refBuff, n, h->monoRef, h->refNum);
      refInput = h->monoRef;
    }
  }

  const AudioVqeVoiceParam* up = h->upParam;
  const uint32_t refs = up->refNum;
  const uint32_t mics = up->micNum;
  const uint32_t outs = up->outChNum;
  int32_t code = -1;
  // The counts are checked before they index the frame buffers. If one is too large, code keeps
  // its -1 and the call ends with -13.
  if (refs <= kOxeVqeRefBuffers && mics <= kOxeVqeMicBuffers && outs <= kOxeVqeOutBuffers) {
    // Cleared for every frame so that no entry from a different channel count survives. Inputs
    // fill the list from 0, while outputs start at their own base index.
    std::memset(t->channel, 0, sizeof(t->channel));
    for (uint32_t i = 0; i < refs; ++i) t->channel[i] = h->frames->ref[i];
    for (uint32_t j = 0; j < mics; ++j) t->channel[refs + j] = h->frames->mic[j];
    for (uint32_t c = 0; c < outs; ++c) t->channel[OXE_VQE_OUTPUT_BASE + c] = h->frames->out[c];
    code = DataProcess(t, micInput, refInput, n, refs, mics);
  }
  if (code != 0) {
    VQE_LOG(kInfo, "OXE_Vqe_DataProcess error: %d", code);
    return -13;
  }
  t->refGain = 100;
  // The holders can get new blocks between frames, so the record is pointed at the current ones
  // before each run of the core.
  h->upParam->ainrBlock = h->upHolder->ainrBlock;
  h->upParam->vadBlock = h->upHolder->vadBlock;

  code = AudioVqeVoiceApply(h->upCore, h->upInfo, t, h->scratch, h->upSize->scratchBytes);
  if (code != 0) {
    VQE_LOG(kInfo, "AudioVqeVoiceApply error: %d", code);
    return code - 100;
  }
  const int16_t* result = h->frames->out[0];
  // With one microphone micInput is the caller's own buffer and this copy delivers the result.
  // After a downmix it is monoMic, and the loop below does the delivery.
  std::memcpy(micInput, result, n * sizeof(int16_t));
  if (h->micNum >= 2) {
    for (uint32_t k = 0; k < n; ++k) {
      // The mono result goes out as two equal interleaved channels, so 2 * n samples are written
      // for two microphones and for four.
      micBuff[2 * k] = result[k];
      micBuff[2 * k + 1] = result[k];
    }
  }
  return 0;
}

// Frees the instance with both cores and the installed parameter blocks. The handle is a dangling
// pointer afterwards, so the caller must not use or destroy it again.
int32_t OXE_Vqe_Destroy(QZ_VQE_Handle* h) {
  if (h == nullptr) return -65;
  VQE_LOG(kInfo, "OXE_Vqe_Destroy begin");
  FreeInstance(h);
  VQE_LOG(kInfo, "OXE_Vqe_Destroy end");
  return 0;
}

int32_t OXE_Vqe_GetVersion(char* version, uint32_t versionLen, char* buildTime,
                           uint32_t buildTimeLen) {
  // The fields are 64 bytes with zero padding, which ends the strings when they are copied whole.
  // The limit asks for one byte more than that, so a buffer of exactly 64 is refused.
  if (version == nullptr || buildTime == nullptr || versionLen < 65 || buildTimeLen < 65) {
    return -87;
  }
  int32_t code = memcpy_s(version, versionLen, kVersionField, sizeof(kVersionField));
  if (code != 0) return code;
  code = memcpy_s(buildTime, buildTimeLen, kBuildTimeField, sizeof(kBuildTimeField));
  if (code != 0) return code;
  VQE_LOG(kInfo, "versionInfo : %s\n", version);
  VQE_LOG(kInfo, "releaseTime : %s\n", buildTime);
  VQE_LOG(kInfo, "OXE_Vqe_GetVersion success");
  return 0;
}

// Null is refused, so a registered callback can be replaced here but not removed.
int32_t OXE_Vqe_RegNotifyCallback(OXE_VqeNotifyCallback callback) {
  if (callback == nullptr) return -30;
  AudioVqeVoiceSetNotifyCallback(callback);
  return 0;
}

int32_t OXE_Vqe_LogConfig(int32_t levelMask, OXE_VqeLogOutput output) {
  // Logged before the new settings are stored, so this message still follows the old mask and
  // output.
  VQE_LOG(kInfo, "OXE_Vqe_LogConfig success");
  AudioVqeVoiceLogSetConfig(levelMask, output);
  return 0;
}

int32_t OXE_Vqe_SetAECStatus(QZ_VQE_Handle* h, uint32_t status) {
  int32_t result = 0;
  if (!CheckSwitchSetter(h, status, -50, &result)) return result;
  // The record is changed first because both core calls below read the switch from it.
  h->upParam->aecSwitch = static_cast<uint8_t>(status);
  // The echo canceller takes its settings from the record only while its
  // switch is on; switched on after initialisation it would otherwise keep
  // its built-in settings (short filters, no residual echo suppression)
  // until the next flush. Switching it on applies the whole record.
  if (status == 1 && AudioVqeVoiceSetParam(h->upCore, h->upParam) == 0) {
    VQE_LOG(kInfo, "set aec status: %d", static_cast<int>(status));
    return 0;
  }
  // Reached when switching off, and also when the core refused the whole record; then only the
  // switches are passed on.
  AudioVqeVoiceSetSwitch(h->upCore, h->upParam);
  VQE_LOG(kInfo, "set aec status: %d", static_cast<int>(status));
  return 0;
}

int32_t OXE_Vqe_SetPMWFStatus(QZ_VQE_Handle* h, uint32_t status, uint32_t upChannel) {
  int32_t result = 0;
  if (!CheckSwitchSetter(h, status, -52, &result)) return result;
  // upChannel picks the core: 1 is the up side, 0 the down side. The two switches are independent,
  // so turning both off takes two calls.
  if (upChannel > 1) return -59;
  if (upChannel == 1) {
    h->upParam->pmwfSwitch = static_cast<uint8_t>(status);
    AudioVqeVoiceSetSwitch(h->upCore, h->upParam);
  } else {
    h->downParam->pmwfSwitch = static_cast<uint8_t>(status);
    AudioVqeVoiceDownSetSwitch(h->downCore, h->downParam);
  }
  VQE_LOG(kInfo, "set PMWFStatus upChannel:%d status: %d", static_cast<int>(upChannel),
          static_cast<int>(status));
  return 0;
}

int32_t OXE_Vqe_SetAINRStatus(QZ_VQE_Handle* h, uint8_t status) {
  int32_t result = 0;
  if (!CheckSwitchSetter(h, status, -50, &result)) return result;
  h->upParam->ainrSwitch = status;
  AudioVqeVoiceSetSwitch(h->upCore, h->upParam);
  VQE_LOG(kInfo, "set ainr status: %d", status);
  return 0;
}

int32_t OXE_Vqe_SetAiHowlingStatus(QZ_VQE_Handle* h, uint8_t status) {
  int32_t result = 0;
  if (!CheckSwitchSetter(h, status, -54, &result)) return result;
  h->upParam->aiHowlingSwitch = status;
  AudioVqeVoiceSetSwitch(h->upCore, h->upParam);
  VQE_LOG(kInfo, "set howling status: %d", status);
  return 0;
}

// Sets the flag the core receives with each frame and, for modes 0 and 1, the mdSwitch of the up
// core. Another mode leaves the switch alone but is still stored as the flag.
int32_t OXE_Vqe_SetMusicMode(QZ_VQE_Handle* h, uint32_t mode) {
  VQE_LOG(kInfo, "OXE_Vqe_SetMusicMode begin musicFlag :%d", static_cast<int>(mode));
  if (h == nullptr || h->dataTransit == nullptr) return -58;
  OXE_VqeDataTransit* t = h->dataTransit;
  VQE_LOG(kInfo, "OXE_Vqe_SetMusicMode dataTransit->musicFlag :%d", t->musicFlag);
  if (mode == 1) {
    // Music detection would fight the strongest speech protection.
    const bool protect = h->upParam->pmwfBlock[kAudioVqeVoicePmwfProtectionWord] == 2;
    // The protection word is read only at this moment. If it changes later, the switch keeps its
    // state until the mode is set again.
    h->upParam->mdSwitch = protect ? 0 : 1;
    AudioVqeVoiceSetSwitch(h->upCore, h->upParam);
  } else if (mode == 0) {
    h->upParam->mdSwitch = 0;
    AudioVqeVoiceSetSwitch(h->upCore, h->upParam);
  }
  if (mode != t->musicFlag) {
    t->musicFlag = static_cast<uint16_t>(mode);
    VQE_LOG(kInfo, "OXE_Vqe_SetMusicMode end");
  }
  return 0;
}

// Only stores the value. OXE_Vqe_Apply reads it on the next frame, where 0 turns on the microphone
// selection for input with several channels.
int32_t OXE_Vqe_SetRouteMode(QZ_VQE_Handle* h, uint32_t mode) {
  VQE_LOG(kInfo, "OXE_Vqe_SetRouteMode begin  deviceType :%d", static_cast<int>(mode));
  if (h == nullptr || h->dataTransit == nullptr) return -58;
  OXE_VqeDataTransit* t = h->dataTransit;
  VQE_LOG(kInfo, "OXE_Vqe_SetRouteMode dataTransit->deviceType :%d", t->deviceType);
  if (mode != t->deviceType) {
    t->deviceType = static_cast<uint16_t>(mode);
    VQE_LOG(kInfo, "OXE_Vqe_SetRouteMode end");
  }
  return 0;
}

// Loads the parameter sets of both directions for the scenario. Unlike the music and route setters
// it does so even when the type is unchanged, so a repeated call applies them again.
int32_t OXE_Vqe_SetScenarioType(QZ_VQE_Handle* h, uint32_t type) {
  VQE_LOG(kInfo, "OXE_Vqe_SetScenarioType begin  ScenarioType :%d", static_cast<int>(type));
  if (h == nullptr || h->dataTransit == nullptr) return -58;
  OXE_VqeDataTransit* t = h->dataTransit;
  VQE_LOG(kInfo, "OXE_Vqe_SetScenarioType dataTransit->scenarioType :%d", t->scenarioType);
  t->scenarioType = static_cast<uint16_t>(type);
  OXE_Vqe_SetParamByScenarioType(h, OXE_VqeScenarioUp(type));
  OXE_Vqe_SetDownParamByScenarioType(h, OXE_VqeScenarioDown(type));
  VQE_LOG(kInfo, "OXE_Vqe_SetScenarioType end");
  return 0;
}

// Only stored here; the value reaches the up core with the data record on the next OXE_Vqe_Apply.
int32_t OXE_Vqe_SetRecordFreq(QZ_VQE_Handle* h, uint32_t rate) {
  VQE_LOG(kInfo, "OXE_Vqe_SetRecordFreqRecordFreq %d", static_cast<int>(rate));
  if (h == nullptr || h->dataTransit == nullptr) return -58;
  h->dataTransit->recordFreq = rate;
  return 0;
}

// Checks what the parameter kinds have in common and passes the buffer on. Because the buffer is
// checked first, a null buffer gives -66 even with a null handle. An unknown type is ignored and
// returns 0.
int32_t OXE_Vqe_SetAIParams(QZ_VQE_Handle* h, int32_t type, const uint8_t* buffer,
                            int32_t length) {
  if (buffer == nullptr || length <= 0) return -66;
  if (h == nullptr) return -72;
  VQE_LOG(kInfo, "OXE_Vqe_SetAIParams %d", type);
  if (h->initialised == 0) return -68;
  switch (type) {
    case 1:
      return OXE_Set_Ainr_Param(h, buffer, length);
    case 2:
      return OXE_Set_Vad_Param(h, buffer, length);
    case 3:
      return OXE_Set_Howling_Param(h, buffer, length);
    default:
      return 0;
  }
}

// The 4 is the version word in front of the body. Type 2 returns 0 like an unknown type, because
// OXE_Set_Vad_Param sizes its block from the length it is given and has no fixed maximum.
uint32_t OXE_Vqe_AIParamsMaxLength(int32_t type) {
  switch (type) {
    case 1:
      return 4 + kOxeVqeAinrBlockBytes;
    case 3:
      return 4 + 2 * kOxeVqeHowlingBlockBytes;
    default:
      return 0;
  }
}

int32_t OXE_Set_Ainr_Param(QZ_VQE_Handle* h, const uint8_t* buffer, int32_t length) {
  if (h == nullptr || buffer == nullptr || length <= 0) return -72;
  // Without a whole version word there is nothing to check.
  if (length < 4) return -76;
  VQE_LOG(kInfo, "ainr version %d%d%d%d", buffer[0], buffer[1], buffer[2], buffer[3]);
  // Only the first version byte decides; the other three are just logged. The body starts after
  // all four.
  if (buffer[0] != 2) return -83;
  const uint32_t body = static_cast<uint32_t>(length) - 4;
  if (body > kOxeVqeAinrBlockBytes) return -85;
  OXE_VqeAIParamHolder* holder = h->upHolder;
  // Allocated once at full size and reused for later models, so the address the core was given
  // stays valid when a model is replaced.
  if (holder->ainrBlock == nullptr) {
    holder->ainrBlock = new (std::nothrow) uint8_t[kOxeVqeAinrBlockBytes];
    if (holder->ainrBlock == nullptr) {
      VQE_LOG(kInfo, "OXE_Set_Ainr_Param up err ");
      return -83;
    }
  }
  // A body that holds no numbers would silence every frame; it is refused
  // before it can replace a working model.
  const int32_t check = AudioVqeVoiceAinrModelCheck(buffer + 4, body);
  if (check != 0) return check;
  const int32_t copy = memcpy_s(holder->ainrBlock, kOxeVqeAinrBlockBytes, buffer + 4, body);
  if (copy != 0) return copy;
  // A shorter body leaves the rest of the model zero, not stale or unset.
  std::memset(holder->ainrBlock + body, 0, kOxeVqeAinrBlockBytes - body);
  // After the first installation the copy above is all that is needed, as the block is already
  // attached to the core.
  if (holder->ainrInstalled) return 0;
  h->upParam->ainrBlock = holder->ainrBlock;
  const int32_t code = AudioVqeVoiceAinrParamInit(h->upCore, h->upParam);
  if (code != 0) return code;
  // Set only after the core accepted the block, so a failed first installation is tried in full on
  // the next call.
  holder->ainrInstalled = 1;
  VQE_LOG(kInfo, "----vqe ainr param set success----.");
  return 0;
}

int32_t OXE_Set_Vad_Param(QZ_VQE_Handle* h, const uint8_t* buffer, int32_t length) {
  if (h == nullptr || buffer == nullptr || length <= 0) {
    VQE_LOG(kInfo, "OXE_Set_Vad_Param null ");
    return -72;
  }
  // Index 0 is the up core and index 1 the down core. Each takes the block once; when both have
  // it, a further call returns -69.
  OXE_VqeAIParamHolder* holders[2] = {h->upHolder, h->downHolder};
  if (holders[0]->vadInstalled && holders[1]->vadInstalled) {
    VQE_LOG(kInfo, "OXE_Set_Vad_Param status err ");
    return -69;
  }
  if (length < 4) return -76;
  // The body is length - 4 bytes, so the block has 14 bytes to spare: a length of 104 allocates
  // 114 and copies 100.
  const uint32_t blockBytes = static_cast<uint32_t>(length) + 10;
  // A block already installed stays where its record points; only the cores
  // still waiting get a fresh one.
  for (int c = 0; c < 2; ++c) {
    // Both allocations finish before anything is copied or installed, so running out of memory
    // here installs neither core. A block left by such a failure is released on the next attempt.
    if (holders[c]->vadInstalled) continue;
    delete[] holders[c]->vadBlock;
    holders[c]->vadBlock = new (std::nothrow) uint8_t[blockBytes];
    if (holders[c]->vadBlock == nullptr) {
      VQE_LOG(kInfo, c == 0 ? "OXE_Set_Vad_Param up err " : "OXE_Set_Vad_Param down err ");
      return -84;
    }
  }
  int32_t result = 0;
  for (int c = 0; c < 2; ++c) {
    if (holders[c]->vadInstalled) continue;
    result = memcpy_s(holders[c]->vadBlock, blockBytes, buffer + 4,
                      static_cast<uint32_t>(length) - 4);
    // Each core reads the block through its own record, so the pointer has to be in place before
    // the core's set-up call.
    if (c == 0) {
      h->upParam->vadBlock = holders[c]->vadBlock;
      AudioVqeVoiceVadParamInit(h->upCore);
      VQE_LOG(kInfo, "OXE_Set_Vad_Param Up success");
    } else {
      h->downParam->vadBlock = holders[c]->vadBlock;
      AudioVqeVoiceDownVadParamInit(h->downCore);
      VQE_LOG(kInfo, "OXE_Set_Vad_Param Down success");
    }
    // From here on the loops above skip this core, so its block is neither freed nor replaced
    // while the core uses it.
    holders[c]->vadInstalled = 1;
  }
  return result;
}

int32_t OXE_Set_Howling_Param(QZ_VQE_Handle* h, const uint8_t* buffer, int32_t length) {
  if (h == nullptr || buffer == nullptr || length <= 0) return -72;
  OXE_VqeAIParamHolder* holder = h->upHolder;
  // This check must come before the loop that frees the blocks: once installed, the core's record
  // points at them.
  if (holder->howlingInstalled) return -69;
  // Both network bodies must be there in full.
  if (static_cast<uint32_t>(length) < 4 + 2 * kOxeVqeHowlingBlockBytes) return -76;
  // Each block holds one body: a caller's longer buffer must not decide how
  // much is allocated.
  for (uint8_t*& block : holder->howlingBlock) {
    // Releases blocks left by an earlier attempt that ended after allocation, for example with -77
    // for a wrong version byte.
    delete[] block;
    block = new (std::nothrow) uint8_t[kOxeVqeHowlingBlockBytes];
    if (block == nullptr) return -86;
  }
  if (buffer[0] != 2) return -77;
  VQE_LOG(kInfo, "howling version %d%d%d%d", buffer[0], buffer[1], buffer[2], buffer[3]);
  const uint32_t size = kOxeVqeHowlingBlockBytes;
  // The buffer holds the 4 version bytes, then the first body, then the second, without gaps.
  // Bytes after the second body are ignored.
  int32_t copy = memcpy_s(holder->howlingBlock[0], size, buffer + 4, kOxeVqeHowlingBlockBytes);
  if (copy == 0) {
    copy = memcpy_s(holder->howlingBlock[1], size, buffer + 4 + kOxeVqeHowlingBlockBytes,
                    kOxeVqeHowlingBlockBytes);
  }
  if (copy != 0) return copy;
  // The record is given the same two addresses that are passed to the set-up call, so a later
  // initialisation from the record finds the same blocks.
  h->upParam->howlingBlock[0] = holder->howlingBlock[0];
  h->upParam->howlingBlock[1] = holder->howlingBlock[1];
  const int32_t code = AudioVqeVoiceHowlingParamInit(h->upCore, h->upParam,
                                                     holder->howlingBlock[0],
                                                     holder->howlingBlock[1]);
  holder->howlingInstalled = 1;
  return code;
}
