// RIFF WAVE files on a storage stream. Reading accepts 8/16-bit PCM (mixed
// down to mono, the rate cut to a multiple of 100 Hz so every 10 ms block is
// a whole number of samples) and the header shapes of A-law, mu-law and the
// G.729 family; writing produces a 44-byte header that is brought up to date
// after every block, so a recording cut short is still a valid file.
//
// Coded data (A-law, mu-law, G.729) needs a codec of that name in the codec
// table; only Opus is registered, so such files are refused at open with
// OXE_FILE_RES_NOMEM rather than played as noise.
//
// Everything read from the file is untrusted: every size from the header is
// checked before it decides a copy, and a block never exceeds the
// OXE_FILE_BLOCK_MAX scratch.
#include <string.h>

#include <new>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/file/oxe_file_format.h"
#include "audio_engine/file/oxe_file_stream.h"

namespace oxe_file {
namespace {

constexpr int32_t kWfHeaderBytes = 44;
constexpr int32_t kWfRiffPrefixBytes = 36;  // up to the first chunk after "fmt "
constexpr int32_t kWfFmtMinBytes = 16;
constexpr int32_t kWfRiffSizeOffset = 4;
constexpr int32_t kWfDataSizeOffset = 40;
constexpr int32_t kWfRiffSizeExtra = 36;
constexpr int32_t kWfMinReadRate = 8000;
constexpr int32_t kWfMaxReadRate = 48000;
constexpr int32_t kWfCodedRate = 8000;
constexpr int32_t kWfBlocksPerSecond = 100;
constexpr int32_t kWfG729BlockAlign = 10;
constexpr int32_t kWfG729ByteRate = 1000;
constexpr int32_t kWfTagG722Variant = 68;

bool WfIsG729Tag(int32_t tag) {
  return tag == OXE_WAV_TAG_G729 || tag == 140 || tag == 162 || tag == 307 || tag == 308;
}

uint16_t WfLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t WfLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void WfPutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void WfPutLe32(uint8_t* p, uint32_t v) {
  WfPutLe16(p, v);
  WfPutLe16(p + 2, v >> 16);
}

struct WfWav {
  Format base;
  Stream stream;
  int32_t tag = 0;
  int32_t byteRate = 0;
  int32_t blockAlign = 0;
  int64_t dataSize = 0;
  int64_t dataStart = 0;
  int64_t done = 0;   // bytes read or written so far
  int32_t block = 0;  // bytes per 10 ms
  uint8_t scratch[OXE_FILE_BLOCK_MAX];
};

WfWav* WfAsWav(Format* format) { return reinterpret_cast<WfWav*>(format); }

void WfWavDestroy(Format* format) {
  WfWav* wav = WfAsWav(format);
  if (wav == nullptr) return;
  StreamClose(&wav->stream);
  delete wav;
}

// Rewinds to the data start; the next read plays the file again.
int32_t WfWavRewind(WfWav* wav) {
  wav->done = 0;
  return StreamSeek(&wav->stream, wav->dataStart, kSeekSet) == kStreamOk ? OXE_FILE_RES_END
                                                                          : OXE_FILE_RES_IO;
}

int32_t WfWavRead(Format* format, int16_t* out) {
  WfWav* wav = WfAsWav(format);
  const int32_t block = wav->block;
  if (wav->done + block > wav->dataSize ||
      StreamRead(&wav->stream, wav->scratch, 1, block) != block) {
    return WfWavRewind(wav);
  }
  wav->done += block;
  const int32_t samples = wav->base.rate / kWfBlocksPerSecond;
  const uint8_t* in = wav->scratch;
  const bool eight = wav->base.bits == 8;
  const int32_t stride = eight ? 1 : 2;
  for (int32_t i = 0; i < samples; ++i) {
    int32_t value;
    const uint8_t* at = in + i * stride * wav->base.channels;
    if (eight) {
      value = static_cast<int16_t>((at[0] << 8) ^ 0x8000);
    } else {
      value = static_cast<int16_t>(WfLe16(at));
    }
    if (wav->base.channels == 2) {
      int32_t right;
      if (eight) {
        right = static_cast<int16_t>((at[1] << 8) ^ 0x8000);
      } else {
        right = static_cast<int16_t>(WfLe16(at + 2));
      }
      value = (value + right) >> 1;
    }
    out[i] = static_cast<int16_t>(value);
  }
  return OXE_FILE_RES_OK;
}

int32_t WfUpdateSizes(WfWav* wav) {
  int64_t here = 0;
  if (StreamTell(&wav->stream, &here) != kStreamOk) return OXE_FILE_RES_IO;
  uint8_t field[4];
  WfPutLe32(field, static_cast<uint32_t>(wav->done + kWfRiffSizeExtra));
  if (StreamSeek(&wav->stream, kWfRiffSizeOffset, kSeekSet) != kStreamOk ||
      StreamWrite(&wav->stream, field, 4, 1) != 1) {
    return OXE_FILE_RES_IO;
  }
  WfPutLe32(field, static_cast<uint32_t>(wav->done));
  if (StreamSeek(&wav->stream, kWfDataSizeOffset, kSeekSet) != kStreamOk ||
      StreamWrite(&wav->stream, field, 4, 1) != 1 ||
      StreamSeek(&wav->stream, here, kSeekSet) != kStreamOk) {
    return OXE_FILE_RES_IO;
  }
  return OXE_FILE_RES_OK;
}

int32_t WfWavWrite(Format* format, const int16_t* first, const int16_t* second) {
  WfWav* wav = WfAsWav(format);
  if (first == nullptr) return OXE_FILE_RES_IO;
  const int32_t bytesPerSample = wav->base.bits / 8;
  const int32_t samples = wav->block / bytesPerSample;
  const bool stereo = wav->base.channels == 2;
  uint8_t* out = wav->scratch;
  for (int32_t i = 0; i < samples; ++i) {
    // Interleaved left/right. A stereo file given one channel gets it on
    // both sides: the caller's buffer holds one channel's samples only.
    int16_t value;
    if (stereo) {
      value = ((i & 1) && second != nullptr) ? second[i / 2] : first[i / 2];
    } else {
      value = first[i];
    }
    if (bytesPerSample == 1) {
      out[i] = static_cast<uint8_t>(value / 256 - 128);
    } else {
      WfPutLe16(out + 2 * i, static_cast<uint16_t>(value));
    }
  }
  if (StreamWrite(&wav->stream, out, 1, wav->block) != wav->block) return OXE_FILE_RES_IO;
  wav->done += wav->block;
  return WfUpdateSizes(wav);
}

const FormatOps kWfWavOps = {
    .read = WfWavRead,
    .write = WfWavWrite,
    .destroy = WfWavDestroy,
};

// The "fmt " fields and the block size they give; OXE_FILE_RES_IO for a
// header this reader cannot play.
int32_t WfParseFmt(WfWav* wav, const uint8_t* fmt) {
  const int32_t tag = WfLe16(fmt);
  const int32_t channels = WfLe16(fmt + 2);
  const int64_t rate = WfLe32(fmt + 4);
  const int64_t byteRate = WfLe32(fmt + 8);
  const int32_t blockAlign = WfLe16(fmt + 12);
  const int32_t bits = WfLe16(fmt + 14);
  if (channels < 1 || channels > 2) return OXE_FILE_RES_IO;
  int64_t block;
  int64_t playRate = rate;
  if (tag == OXE_WAV_TAG_PCM) {
    if ((bits != 8 && bits != 16) || rate < kWfMinReadRate || rate > kWfMaxReadRate) {
      return OXE_FILE_RES_IO;
    }
    playRate = kWfBlocksPerSecond * (rate / kWfBlocksPerSecond);
    block = (playRate / kWfBlocksPerSecond) * channels * (bits / 8);
  } else if (tag == OXE_WAV_TAG_ALAW || tag == OXE_WAV_TAG_MULAW) {
    if (rate != kWfCodedRate || blockAlign != channels || bits != 8) return OXE_FILE_RES_IO;
    block = byteRate / kWfBlocksPerSecond;
  } else if (tag == kWfTagG722Variant || WfIsG729Tag(tag)) {
    block = byteRate / kWfBlocksPerSecond;
    playRate = kWfCodedRate;
  } else {
    return OXE_FILE_RES_IO;
  }
  // A header that claims blocks beyond the scratch (or none at all) would
  // overrun it or never advance.
  if (block < 1 || block > OXE_FILE_BLOCK_MAX) return OXE_FILE_RES_IO;
  wav->tag = tag;
  wav->base.wavTag = tag;
  wav->base.channels = channels;
  wav->base.rate = static_cast<int32_t>(playRate);
  wav->base.bits = bits;
  wav->byteRate = static_cast<int32_t>(byteRate);
  wav->blockAlign = blockAlign;
  wav->block = static_cast<int32_t>(block);
  return OXE_FILE_RES_OK;
}

// Skips chunks up to "data" and remembers where it starts and how long it is.
int32_t WfFindData(WfWav* wav) {
  for (;;) {
    uint8_t chunk[8];
    if (StreamRead(&wav->stream, chunk, 1, 8) != 8) return OXE_FILE_RES_IO;
    const uint32_t size = WfLe32(chunk + 4);
    if (memcmp(chunk, "data", 4) == 0) {
      wav->dataSize = size;
      return StreamTell(&wav->stream, &wav->dataStart) == kStreamOk ? OXE_FILE_RES_OK
                                                                    : OXE_FILE_RES_IO;
    }
    if (StreamSeek(&wav->stream, size, kSeekCur) != kStreamOk) return OXE_FILE_RES_IO;
  }
}

const char* WfCodecNameOf(int32_t tag) {
  if (tag == OXE_WAV_TAG_ALAW) return "PCMA";
  if (tag == OXE_WAV_TAG_MULAW) return "PCMU";
  return "G729";
}

// Coded files need a codec of the tag's name; none but Opus is registered, so
// this answers OXE_FILE_RES_NOMEM today, exactly as a failed codec set-up.
int32_t WfTakeCodec(int32_t tag) {
  OXE_CodecObject* object = nullptr;
  if (oxe_engine::OXE_Codec_GetCodecOps(WfCodecNameOf(tag), &object) != 0) {
    return OXE_FILE_RES_NOMEM;
  }
  oxe_engine::OXE_Codec_FreeObject(object);
  return OXE_FILE_RES_NOMEM;
}

int32_t WfOpenForReading(WfWav* wav) {
  uint8_t head[kWfRiffPrefixBytes];
  if (StreamRead(&wav->stream, head, 1, kWfRiffPrefixBytes) != kWfRiffPrefixBytes) {
    return OXE_FILE_RES_IO;
  }
  if (memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0 ||
      memcmp(head + 12, "fmt ", 4) != 0) {
    return OXE_FILE_RES_IO;
  }
  const uint32_t fmtSize = WfLe32(head + 16);
  if (fmtSize < static_cast<uint32_t>(kWfFmtMinBytes)) return OXE_FILE_RES_IO;
  int32_t result = WfParseFmt(wav, head + 20);
  if (result != OXE_FILE_RES_OK) return result;
  if (fmtSize > static_cast<uint32_t>(kWfFmtMinBytes) &&
      StreamSeek(&wav->stream, fmtSize - kWfFmtMinBytes, kSeekCur) != kStreamOk) {
    return OXE_FILE_RES_IO;
  }
  result = WfFindData(wav);
  if (result != OXE_FILE_RES_OK) return result;
  if (wav->tag != OXE_WAV_TAG_PCM) return WfTakeCodec(wav->tag);
  return OXE_FILE_RES_OK;
}

int32_t WfFillWriteHeader(WfWav* wav, const OXE_FileOpenParams* params, uint8_t* head) {
  const int32_t channels = params->iChannels;
  if (channels != 1 && channels != 2) return OXE_FILE_RES_PARAM;
  int32_t tag = params->iWavTag;
  int32_t rate;
  int32_t bits;
  int32_t blockAlign;
  int32_t byteRate;
  if (tag == OXE_WAV_TAG_PCM) {
    bits = params->iBitsPerSample;
    rate = params->iSampleRate;
    if (bits != 8 && bits != 16) return OXE_FILE_RES_PARAM;
    if (rate != 8000 && rate != 16000 && rate != 24000 && rate != 48000) {
      return OXE_FILE_RES_PARAM;
    }
    blockAlign = channels * bits / 8;
    byteRate = rate * blockAlign;
  } else if (tag == OXE_WAV_TAG_ALAW || tag == OXE_WAV_TAG_MULAW) {
    bits = 8;
    rate = kWfCodedRate;
    blockAlign = channels;
    byteRate = channels * kWfCodedRate;
  } else if (tag == OXE_WAV_TAG_G729) {
    bits = 8;
    rate = kWfCodedRate;
    blockAlign = channels * kWfG729BlockAlign;
    byteRate = channels * kWfG729ByteRate;
  } else {
    return OXE_FILE_RES_PARAM;
  }
  memcpy(head, "RIFF", 4);
  WfPutLe32(head + 4, 0);
  memcpy(head + 8, "WAVEfmt ", 8);
  WfPutLe32(head + 16, kWfFmtMinBytes);
  WfPutLe16(head + 20, static_cast<uint32_t>(tag));
  WfPutLe16(head + 22, static_cast<uint32_t>(channels));
  WfPutLe32(head + 24, static_cast<uint32_t>(rate));
  WfPutLe32(head + 28, static_cast<uint32_t>(byteRate));
  WfPutLe16(head + 32, static_cast<uint32_t>(blockAlign));
  WfPutLe16(head + 34, static_cast<uint32_t>(bits));
  memcpy(head + 36, "data", 4);
  WfPutLe32(head + 40, 0);
  wav->tag = tag;
  wav->base.wavTag = tag;
  wav->base.rate = rate;
  wav->base.channels = channels;
  wav->base.bits = bits;
  wav->byteRate = byteRate;
  wav->blockAlign = blockAlign;
  wav->block = byteRate / kWfBlocksPerSecond;
  return OXE_FILE_RES_OK;
}

int32_t WfOpenForWriting(WfWav* wav, const OXE_FileOpenParams* params) {
  uint8_t head[kWfHeaderBytes];
  const int32_t result = WfFillWriteHeader(wav, params, head);
  if (result != OXE_FILE_RES_OK) return result;
  if (StreamWrite(&wav->stream, head, 1, kWfHeaderBytes) != kWfHeaderBytes) return OXE_FILE_RES_IO;
  if (wav->tag != OXE_WAV_TAG_PCM) return WfTakeCodec(wav->tag);
  return OXE_FILE_RES_OK;
}

}  // namespace

int32_t WavCreate(const OXE_FileOpenParams* params, int32_t direction, Format** format) {
  if (params == nullptr || format == nullptr) return OXE_FILE_RES_PARAM;
  WfWav* wav = new (std::nothrow) WfWav();
  if (wav == nullptr) return OXE_FILE_RES_NOMEM;
  wav->base.ops = &kWfWavOps;
  wav->base.direction = direction;
  wav->base.desc = params->stDesc;
  int32_t result = StreamOpen(&wav->stream, &params->stDesc, direction);
  if (result != kStreamOk) {
    delete wav;
    return StreamOpenResultToFile(result);
  }
  result = direction == OXE_FILE_DIR_READ ? WfOpenForReading(wav) : WfOpenForWriting(wav, params);
  if (result != OXE_FILE_RES_OK) {
    WfWavDestroy(&wav->base);
    return result;
  }
  *format = &wav->base;
  return OXE_FILE_RES_OK;
}

}  // namespace oxe_file
