/*
 * Implements the codec operation table on top of libopus and hands it out through Get_OPUS_Addr. A
 * create operation makes a holder with library objects opened at 48000 Hz; the control operation's
 * re-initialise command then moves them to the descriptor's rate and channels. Encoding yields one
 * frame per call, packing joins up to three of them into one payload, and decoding takes such a
 * payload or conceals a lost one. A holder's library state changes with nearly every call and no
 * lock is taken, so calls on one handle must not overlap.
 */
#include "audio_engine/codec/oxe_codec_opus.h"

#include <string.h>

#include <new>

#include <opus/opus.h>

#include "audio_engine/utility/oxe_log.h"
#include "support/securec/securec.h"

namespace {

// Only the starting rate: the size of the library's state depends on the channel count, so a later
// re-initialisation at another rate fits the same memory.
constexpr opus_int32 kLibraryRate = 48000;
constexpr int32_t kMaxChannels = 2;

// One row per supported sample rate; any other rate is served as 16000.
struct RateDefaults {
  int32_t rate;
  int32_t frameSize;
  int32_t bitRate;
  int32_t rates[10];
};

const RateDefaults kRateDefaults[] = {
    {8000, 160, 12000, {6000, 6500, 7000, 7500, 8000, 8500, 9000, 10000, 11000, 12000}},
    {12000, 240, 15000, {6000, 7000, 8000, 9000, 10000, 11000, 12000, 13000, 14000, 15000}},
    {16000, 320, 30000, {7000, 10000, 12000, 15000, 18000, 20000, 23000, 25000, 28000, 30000}},
    {24000, 480, 31000, {22000, 23000, 24000, 25000, 26000, 27000, 28000, 29000, 30000, 31000}},
    {48000, 960, 64000, {32000, 35000, 38000, 41000, 44000, 48000, 52000, 56000, 60000, 64000}},
};
constexpr int32_t kRateNum = 10;
// Index of the 16000 Hz row; it must follow any change to the order of the rows.
constexpr size_t kDefault16k = 2;

// The frame-size lists the descriptors point at: one entry each.
const int32_t kFrameSizes[][1] = {{160}, {240}, {320}, {480}, {960}};

// The row of a supported rate, or null.
const RateDefaults* FindRate(int32_t rate) {
  for (const RateDefaults& row : kRateDefaults) {
    if (row.rate == rate) {
      return &row;
    }
  }
  return nullptr;
}

// What a handle points at: the library's objects, freed with the holder.
struct EncoderHolder {
  OpusEncoder* encoder;
  OpusRepacketizer* repacketizer;  // reused for every pack, so packing never allocates
  int32_t channels;                // the count the encoder's memory was sized for

  // Makes the library's objects for `count` channels; false when it cannot.
  bool Open(int32_t count) {
    int error = OPUS_OK;
    encoder = opus_encoder_create(kLibraryRate, count, OPUS_APPLICATION_VOIP, &error);
    repacketizer = opus_repacketizer_create();
    channels = count;
    // Both pointers are assigned before this test, so when it fails the destructor releases
    // whatever was made and gets null for the rest, which the library's destroy functions accept.
    return encoder != nullptr && error == OPUS_OK && repacketizer != nullptr;
  }
  ~EncoderHolder() {
    opus_encoder_destroy(encoder);
    opus_repacketizer_destroy(repacketizer);
  }
};

struct DecoderHolder {
  OpusDecoder* decoder;
  int32_t channels;

  bool Open(int32_t count) {
    int error = OPUS_OK;
    decoder = opus_decoder_create(kLibraryRate, count, &error);
    channels = count;
    return decoder != nullptr && error == OPUS_OK;
  }
  ~DecoderHolder() { opus_decoder_destroy(decoder); }
};

// The create function of either direction: checks, then a holder whose Open
// made the library's objects.
template <typename Holder>
int32_t CreateHolder(void** handle, int32_t channels) {
  if (handle == nullptr) {
    return OXE_OPUS_ERR_NULL_HANDLE;
  }
  if (channels != 1 && channels != 2) {
    return OXE_OPUS_ERR_CHANNELS;
  }
  // The nothrow form turns an allocation failure into an error code, so no exception crosses the
  // C-style operation table.
  Holder* holder = new (std::nothrow) Holder();
  if (holder == nullptr) {
    return OXE_OPUS_ERR_CREATE;
  }
  // The caller's handle is written only after this succeeds, so a failed creation leaves it as it
  // was.
  if (!holder->Open(channels)) {
    delete holder;
    return OXE_OPUS_ERR_CREATE;
  }
  *handle = holder;
  return 0;
}

// A void pointer carries no type, so an encoder handle must go to the encoder's destroy operation
// and a decoder handle to the decoder's; a mix-up would run the wrong destructor.
template <typename Holder>
int32_t DestroyHolder(void* handle) {
  Holder* holder = static_cast<Holder*>(handle);
  if (holder == nullptr) {
    return OXE_OPUS_ERR_NULL_HANDLE;
  }
  delete holder;
  return 0;
}

// Levels 0, 1 and 2 become 1, 5 and 10 on the library's 0 to 10 scale; any other level is treated
// as 0. LevelFromLibraryComplexity is the reverse and must change with it.
int32_t ComplexityToLibrary(int32_t level) {
  switch (level) {
    case 1:
      return 5;
    case 2:
      return 10;
    default:
      return 1;
  }
}

// A switch byte as the library sees it: 255 arrives as -1, which the library
// refuses, so its current setting stays.
int32_t AsSignedByte(uint8_t value) { return static_cast<int8_t>(value); }

bool SwitchValid(uint8_t value) { return value == 0 || value == 1 || value == OXE_CODEC_LIB_DEFAULT; }

bool LossValid(uint8_t value) { return value <= 100 || value == OXE_CODEC_LIB_DEFAULT; }

// The checks both controls open with, on the direction's bit rate and frame
// size: a supported rate, a bit rate within its list, 20 or 10 ms frames.
int32_t CheckRateFields(const OXE_CodecDesc* desc, int32_t bitRate, int32_t frameSize) {
  const RateDefaults* row = FindRate(desc->usSampleFreq);
  if (row == nullptr) {
    return OXE_OPUS_ERR_SAMPLE_RATE;
  }
  // Any value between the ends passes, listed or not: 16000 Hz accepts 16000 bit/s, though
  // OXE_Codec_CheckEncParams would refuse it as unlisted.
  if (bitRate < row->rates[0] || bitRate > row->rates[kRateNum - 1]) {
    return OXE_OPUS_ERR_BIT_RATE;
  }
  // For 16000 Hz these are 320 and 160 samples. Longer packets are made by packing frames, not by
  // a longer frame.
  if (frameSize != row->rate / 50 && frameSize != row->rate / 100) {
    return OXE_OPUS_ERR_FRAME_SIZE;
  }
  return 0;
}

// The checks both controls make, in this order, on complexity, FEC and loss.
int32_t CheckQualityFields(const OXE_CodecDesc* desc) {
  if (desc->iComplexity < 0 || desc->iComplexity > 2) {
    return OXE_OPUS_ERR_COMPLEXITY;
  }
  if (!SwitchValid(desc->ucFec)) {
    return OXE_OPUS_ERR_FEC;
  }
  if (!LossValid(desc->ucLossPerc)) {
    return OXE_OPUS_ERR_LOSS;
  }
  return 0;
}

// The checks commands 1 and 2 of the encoder control share.
int32_t CheckEncoderDesc(const OXE_CodecDesc* desc) {
  int32_t result = CheckRateFields(desc, desc->iEncRate, desc->iEncFrameSize);
  if (result != 0) {
    return result;
  }
  if (!SwitchValid(desc->ucDtx)) {
    return OXE_OPUS_ERR_DTX;
  }
  result = CheckQualityFields(desc);
  if (result != 0) {
    return result;
  }
  if (desc->iChannels != 1 && desc->iChannels != 2) {
    return OXE_OPUS_ERR_CHANNELS;
  }
  return 0;
}

int32_t OpusSetDefaults(OXE_CodecDesc* desc) {
  if (desc == nullptr) {
    return OXE_OPUS_ERR_NULL_ARG;
  }
  // An unknown rate, including the 0 of a cleared descriptor, keeps this index and so gets the
  // 16000 Hz row.
  size_t index = kDefault16k;
  for (size_t i = 0; i < sizeof(kRateDefaults) / sizeof(kRateDefaults[0]); ++i) {
    if (kRateDefaults[i].rate == desc->usSampleFreq) {
      index = i;
    }
  }
  const RateDefaults& row = kRateDefaults[index];
  // The wanted rate was read above because this wipes it. Application and signal stay 0, which
  // EncoderReinit maps to VoIP and automatic.
  memset_s(desc, sizeof(*desc), 0, sizeof(*desc));
  desc->iState = 2;
  strcpy_s(desc->acCodecName, sizeof(desc->acCodecName), "opus");
  desc->ucDefaultPt = OXE_OPUS_DEFAULT_PT;
  desc->usSampleFreq = static_cast<uint16_t>(row.rate);
  desc->iChannels = 1;
  desc->ucFrameSizeNum = 1;
  // The descriptor borrows this list and the rates below; both are static, so copies of the
  // descriptor may share them.
  desc->piFrameSizes = kFrameSizes[index];
  desc->ucRateNum = kRateNum;
  desc->piRates = row.rates;
  desc->iEncRate = row.bitRate;
  desc->iEncFrameSize = row.frameSize;
  desc->ucDtx = 0;
  desc->ucMode2 = OXE_CODEC_LIB_DEFAULT;
  desc->iDecRate = row.bitRate;
  desc->iDecFrameSize = row.frameSize;
  desc->iComplexity = 0;
  desc->ucFec = 0;
  desc->ucLossPerc = 0;
  desc->ucPlcMode = 0;
  return 0;
}

// Refuses each request without touching the output, so a caller must check the result before
// reading the value.
int32_t OpusGetConstant(int32_t, int32_t*) { return OXE_OPUS_ERR_CONSTANT; }

int32_t OpusGetVersion(char* buffer, uint32_t size) {
  if (buffer == nullptr) {
    return OXE_OPUS_ERR_NULL_ARG;
  }
  // sizeof counts the terminator, so a buffer that passes holds the whole text; a shorter one is
  // refused rather than given a truncated string.
  if (size < sizeof(OXE_OPUS_VERSION_TEXT)) {
    return OXE_OPUS_ERR_VERSION_BUF;
  }
  return strcpy_s(buffer, size, OXE_OPUS_VERSION_TEXT) == 0 ? 0 : OXE_OPUS_ERR_VERSION_BUF;
}

int32_t OpusCreateEncoderCh(void** handle, int32_t channels) {
  return CreateHolder<EncoderHolder>(handle, channels);
}

// Memory is sized for one channel, so a later re-initialisation to stereo is refused; a stereo
// stream needs OpusCreateEncoderCh.
int32_t OpusCreateEncoder(void** handle) { return OpusCreateEncoderCh(handle, 1); }

int32_t OpusDestroyEncoder(void* handle) { return DestroyHolder<EncoderHolder>(handle); }

int32_t OpusCreateDecoderCh(void** handle, int32_t channels) {
  return CreateHolder<DecoderHolder>(handle, channels);
}

int32_t OpusCreateDecoder(void** handle) { return OpusCreateDecoderCh(handle, 1); }

int32_t OpusDestroyDecoder(void* handle) { return DestroyHolder<DecoderHolder>(handle); }

// A library value other than 10 or 5 reads back as level 0.
int32_t LevelFromLibraryComplexity(opus_int32 complexity) {
  if (complexity == 10) {
    return 2;
  }
  return complexity == 5 ? 1 : 0;
}

int32_t EncoderQuery(EncoderHolder* holder, OXE_CodecDesc* desc) {
  OpusEncoder* encoder = holder->encoder;
  opus_int32 rate = 0;
  opus_int32 dtx = 0;
  opus_int32 complexity = 0;
  opus_int32 fec = 0;
  opus_int32 loss = 0;
  opus_encoder_ctl(encoder, OPUS_GET_SAMPLE_RATE(&rate));
  opus_encoder_ctl(encoder, OPUS_GET_DTX(&dtx));
  opus_encoder_ctl(encoder, OPUS_GET_COMPLEXITY(&complexity));
  opus_encoder_ctl(encoder, OPUS_GET_INBAND_FEC(&fec));
  opus_encoder_ctl(encoder, OPUS_GET_PACKET_LOSS_PERC(&loss));
  // The rate selects the row in the next call, which clears the descriptor; the values read from
  // the library must therefore be stored after it. Frame size and decoder fields remain the row's
  // defaults.
  desc->usSampleFreq = static_cast<uint16_t>(rate);
  OpusSetDefaults(desc);
  desc->iChannels = holder->channels;
  desc->ucDtx = static_cast<uint8_t>(dtx);
  desc->iComplexity = LevelFromLibraryComplexity(complexity);
  desc->ucFec = static_cast<uint8_t>(fec);
  desc->ucLossPerc = static_cast<uint8_t>(loss);
  opus_int32 bitRate = 0;
  opus_int32 signal = 0;
  opus_int32 application = 0;
  opus_encoder_ctl(encoder, OPUS_GET_BITRATE(&bitRate));
  opus_encoder_ctl(encoder, OPUS_GET_SIGNAL(&signal));
  opus_encoder_ctl(encoder, OPUS_GET_APPLICATION(&application));
  desc->iEncRate = bitRate;
  // A signal that is neither music nor voice, such as the library's automatic setting, is reported
  // as automatic.
  desc->iSignal = signal == OPUS_SIGNAL_MUSIC   ? OXE_OPUS_SIGNAL_MUSIC
                  : signal == OPUS_SIGNAL_VOICE ? OXE_OPUS_SIGNAL_VOICE
                                                : OXE_OPUS_SIGNAL_AUTO;
  desc->iApplication = application == OPUS_APPLICATION_RESTRICTED_LOWDELAY ? OXE_OPUS_APP_LOWDELAY
                       : application == OPUS_APPLICATION_AUDIO             ? OXE_OPUS_APP_AUDIO
                                                                           : OXE_OPUS_APP_VOIP;
  desc->iState = 0;
  return 0;
}

// Changes a running encoder without resetting it; rate, channels, application and signal are left
// alone and need a re-initialisation. Results of the calls are ignored because a 255 is meant to
// be refused and leave the current setting in force.
void EncoderApply(OpusEncoder* encoder, const OXE_CodecDesc* desc) {
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(desc->iEncRate));
  opus_encoder_ctl(encoder, OPUS_SET_DTX(AsSignedByte(desc->ucDtx)));
  opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(ComplexityToLibrary(desc->iComplexity)));
  opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(AsSignedByte(desc->ucFec)));
  opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(AsSignedByte(desc->ucLossPerc)));
}

int32_t EncoderReinit(OpusEncoder* encoder, const OXE_CodecDesc* desc) {
  // Application and signal words are not validated beforehand, so an unknown or zero word falls to
  // VoIP here and to automatic below.
  int application = desc->iApplication == OXE_OPUS_APP_LOWDELAY ? OPUS_APPLICATION_RESTRICTED_LOWDELAY
                    : desc->iApplication == OXE_OPUS_APP_AUDIO  ? OPUS_APPLICATION_AUDIO
                                                                : OPUS_APPLICATION_VOIP;
  // Initialisation resets the whole encoder, so each setting must follow it. A 255 switch
  // therefore means the library's default here, whereas in EncoderApply it means the value set
  // last.
  if (opus_encoder_init(encoder, desc->usSampleFreq, desc->iChannels, application) != OPUS_OK) {
    return OXE_OPUS_ERR_INIT;
  }
  int signal = desc->iSignal == OXE_OPUS_SIGNAL_VOICE   ? OPUS_SIGNAL_VOICE
               : desc->iSignal == OXE_OPUS_SIGNAL_MUSIC ? OPUS_SIGNAL_MUSIC
                                                        : OPUS_AUTO;
  opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(signal));
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(desc->iEncRate));
  if (application != OPUS_APPLICATION_VOIP) {
    opus_encoder_ctl(encoder, OPUS_SET_BANDWIDTH(OPUS_AUTO));
  }
  opus_encoder_ctl(encoder, OPUS_SET_VBR(1));
  // Unconstrained variable bit rate lets single frames exceed the average, so the output limit
  // passed in OpusEncode is what bounds their size.
  opus_encoder_ctl(encoder, OPUS_SET_VBR_CONSTRAINT(0));
  opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(ComplexityToLibrary(desc->iComplexity)));
  opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(AsSignedByte(desc->ucFec)));
  opus_encoder_ctl(encoder, OPUS_SET_DTX(AsSignedByte(desc->ucDtx)));
  opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(AsSignedByte(desc->ucLossPerc)));
  opus_encoder_ctl(encoder, OPUS_SET_LSB_DEPTH(16));
  // The frame duration follows the sample count given to each opus_encode call, so 10 and 20 ms
  // frames work without another control call.
  opus_encoder_ctl(encoder, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_ARG));
  return 0;
}

int32_t OpusEncoderControl(void* handle, int32_t command, OXE_CodecDesc* desc) {
  EncoderHolder* holder = static_cast<EncoderHolder*>(handle);
  if (holder == nullptr) {
    return OXE_OPUS_ERR_NULL_HANDLE;
  }
  if (desc == nullptr) {
    return OXE_OPUS_ERR_NULL_ARG;
  }
  if (command < OXE_CODEC_CTL_QUERY || command > OXE_CODEC_CTL_REINIT) {
    return OXE_OPUS_ERR_COMMAND;
  }
  // A query goes ahead of the checks because its descriptor is output only and may arrive
  // unfilled.
  if (command == OXE_CODEC_CTL_QUERY) {
    return EncoderQuery(holder, desc);
  }
  int32_t result = CheckEncoderDesc(desc);
  if (result != 0) {
    return result;
  }
  // The encoder's memory holds as many channels as it was created for; a
  // re-initialisation with more would write past it.
  if (desc->iChannels > holder->channels) {
    return OXE_OPUS_ERR_CHANNELS;
  }
  if (command == OXE_CODEC_CTL_SET) {
    EncoderApply(holder->encoder, desc);
    return 0;
  }
  return EncoderReinit(holder->encoder, desc);
}

int32_t OpusPack(void* encoder, const OXE_CodecFrame* frames, int32_t count, uint8_t* out,
                 int32_t outSize, int32_t* outLen) {
  EncoderHolder* holder = static_cast<EncoderHolder*>(encoder);
  if (holder == nullptr) {
    return OXE_OPUS_ERR_NULL_HANDLE;
  }
  if (frames == nullptr) {
    return OXE_OPUS_ERR_NULL_FRAMES;
  }
  if (out == nullptr || outSize <= 0) {
    return OXE_OPUS_ERR_NULL_PACK_OUT;
  }
  if (outLen == nullptr) {
    return OXE_OPUS_ERR_NULL_LEN_OUT;
  }
  // Three 20 ms frames make 60 ms, the longest packet OXE_Codec_CheckEncParams accepts for Opus.
  if (count < 1 || count > 3) {
    return OXE_OPUS_ERR_FRAME_COUNT;
  }
  // Starting over drops frames left from the previous pack, including one that failed halfway.
  OpusRepacketizer* repacketizer = opus_repacketizer_init(holder->repacketizer);
  for (int32_t i = 0; i < count; ++i) {
    // The repacketizer keeps pointers rather than copies, so the frame data must stay unchanged
    // until the output call below. Frames encoded with differing configurations cannot be joined
    // and end in the pack error.
    if (frames[i].pucData == nullptr || frames[i].iLen <= 0 ||
        opus_repacketizer_cat(repacketizer, frames[i].pucData, frames[i].iLen) != OPUS_OK) {
      return OXE_OPUS_ERR_PACK;
    }
  }
  opus_int32 limit = outSize < OXE_OPUS_MAX_PAYLOAD ? outSize : OXE_OPUS_MAX_PAYLOAD;
  opus_int32 written = opus_repacketizer_out(repacketizer, out, limit);
  // A buffer too small for the joined packet gives a negative result; outLen is then left
  // untouched.
  if (written <= 0) {
    return OXE_OPUS_ERR_PACK;
  }
  *outLen = written;
  return 0;
}

int32_t OpusEncode(void* handle, OXE_CodecEncArgs* args) {
  EncoderHolder* holder = static_cast<EncoderHolder*>(handle);
  if (holder == nullptr) {
    return OXE_OPUS_ERR_NULL_HANDLE;
  }
  if (args == nullptr) {
    return OXE_OPUS_ERR_NULL_ARG;
  }
  if (args->psIn == nullptr) {
    return OXE_OPUS_ERR_NULL_INPUT;
  }
  if (args->pucOut == nullptr || args->iOutSize <= 0) {
    return OXE_OPUS_ERR_NULL_OUTPUT;
  }
  // These are the 20 ms sizes of the five rates. The encoder's current rate is not consulted, so
  // 160 samples at 48000 Hz pass here and are refused by the library, giving the encode error.
  switch (args->iSamples) {
    case 160:
    case 240:
    case 320:
    case 480:
    case 960:
      break;
    default:
      return OXE_OPUS_ERR_FRAME_SIZE;
  }
  opus_int32 limit = args->iOutSize < OXE_OPUS_MAX_PAYLOAD ? args->iOutSize : OXE_OPUS_MAX_PAYLOAD;
  // The sample count is per channel, so a stereo encoder reads twice as many interleaved values
  // from psIn.
  opus_int32 written = opus_encode(holder->encoder, args->psIn, args->iSamples, args->pucOut, limit);
  if (written <= 0) {
    return OXE_OPUS_ERR_ENCODE;
  }
  args->iOutLen = written;
  return 0;
}

int32_t OpusDecoderControl(void* handle, int32_t command, OXE_CodecDesc* desc) {
  DecoderHolder* holder = static_cast<DecoderHolder*>(handle);
  if (holder == nullptr) {
    return OXE_OPUS_ERR_NULL_HANDLE;
  }
  if (desc == nullptr) {
    return OXE_OPUS_ERR_NULL_ARG;
  }
  // Logged ahead of the command and range checks, so refused requests show up in the log too.
  OXE_LOG(OXE_LOG_STREAM, OXE_LOG_INFO,
          "set OXE Opus Decode Params: enCmd=%d, usSamplingFreq=%u, iChannels=%d, cFecFlag=%d, "
          "ucPlcMode=%u",
          command, static_cast<unsigned>(desc->usSampleFreq), desc->iChannels,
          AsSignedByte(desc->ucFec), static_cast<unsigned>(desc->ucPlcMode));
  if (command < OXE_CODEC_CTL_QUERY || command > OXE_CODEC_CTL_REINIT) {
    return OXE_OPUS_ERR_COMMAND;
  }
  int32_t result = CheckRateFields(desc, desc->iDecRate, desc->iDecFrameSize);
  if (result != 0) {
    return result;
  }
  result = CheckQualityFields(desc);
  if (result != 0) {
    return result;
  }
  if (!SwitchValid(desc->ucPlcMode)) {
    return OXE_OPUS_ERR_PLC_MODE;
  }
  if (desc->iChannels != 1 && desc->iChannels != 2) {
    return OXE_OPUS_ERR_CHANNELS;
  }
  // Query and set end here with the descriptor validated and the decoder unchanged; only
  // re-initialisation reaches the library.
  if (command != OXE_CODEC_CTL_REINIT) {
    return 0;
  }
  // The decoder's memory was sized for the holder's channel count, so a larger one would write
  // past it.
  if (desc->iChannels > holder->channels) {
    return OXE_OPUS_ERR_CHANNELS;
  }
  if (opus_decoder_init(holder->decoder, desc->usSampleFreq, desc->iChannels) != OPUS_OK) {
    return OXE_OPUS_ERR_INIT;
  }
  // OpusDecode divides the output capacity by this count, so it must match what the decoder was
  // just initialised with.
  holder->channels = desc->iChannels;
  return 0;
}

int32_t OpusDecode(void* handle, OXE_CodecDecArgs* args) {
  DecoderHolder* holder = static_cast<DecoderHolder*>(handle);
  if (holder == nullptr) {
    return OXE_OPUS_ERR_NULL_HANDLE;
  }
  if (args == nullptr) {
    return OXE_OPUS_ERR_NULL_ARG;
  }
  if (args->psOut == nullptr || args->iOutCapacity <= 0) {
    return OXE_OPUS_ERR_NULL_OUTPUT;
  }
  opus_int32 rate = 0;
  // The holder does not store the rate, and a re-initialisation may have changed it, so the
  // decoder is asked.
  opus_decoder_ctl(holder->decoder, OPUS_GET_SAMPLE_RATE(&rate));
  // Never ask for more samples than the caller's buffer holds.
  int32_t room = args->iOutCapacity / holder->channels;
  int decoded = 0;
  if (args->pucIn != nullptr && args->iInLen > 0 && args->iLost == 0) {
    // Room for 60 ms, the longest payload OpusPack makes from 20 ms frames: 2880 samples at 48000
    // Hz. With a stereo buffer of 1920 values, room is 960 and becomes the limit; a longer packet
    // then fails instead of overrunning.
    int32_t frame = rate / 50 * 3;
    decoded = opus_decode(holder->decoder, args->pucIn, args->iInLen, args->psOut,
                          frame < room ? frame : room, 0);
  } else {
    opus_int32 duration = 0;
    // Concealing as much as the last packet held keeps the timeline steady: after a 40 ms packet
    // at 16000 Hz, 640 samples are produced.
    opus_decoder_ctl(holder->decoder, OPUS_GET_LAST_PACKET_DURATION(&duration));
    if (duration <= 0) {
      // Nothing decoded yet: conceal one 20 ms frame rather than ask for none.
      duration = rate / 50;
    }
    decoded = opus_decode(holder->decoder, nullptr, 0, args->psOut,
                          duration < room ? duration : room, 1);
  }
  // The library reports each failure as a negative value, so a corrupt payload and a buffer that
  // is too small both end in this one code.
  if (decoded < 0) {
    return OXE_OPUS_ERR_FRAME_SIZE;
  }
  // Counted per channel: 960 in stereo means 1920 values were written to psOut.
  args->iOutSamples = decoded;
  return 0;
}

// The entries are positional and several share a signature, so swapping, say, the two create
// functions would still compile. Callers must not call the two null slots.
const OXE_CodecOps kOpusOps = {
    OpusSetDefaults,     OpusGetConstant,     OpusGetVersion,     OpusCreateEncoder,
    OpusDestroyEncoder,  OpusCreateDecoder,   OpusDestroyDecoder, OpusEncoderControl,
    OpusPack,            OpusEncode,          OpusDecoderControl, nullptr,
    OpusDecode,          nullptr,             OpusCreateEncoderCh, OpusCreateDecoderCh,
};

}  // namespace

// The cast only fits the table through the untyped out parameter; the object itself is constant,
// so a receiver must treat it as read-only, as the codec table does.
void Get_OPUS_Addr(void** table) {
  if (table != nullptr) {
    *table = const_cast<OXE_CodecOps*>(&kOpusOps);
  }
}
