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

constexpr int32_t kHeaderBytes = 44;
constexpr int32_t kRiffPrefixBytes = 36;  // up to the first chunk after "fmt "
constexpr int32_t kFmtMinBytes = 16;
constexpr int32_t kRiffSizeOffset = 4;
constexpr int32_t kDataSizeOffset = 40;
constexpr int32_t kRiffSizeExtra = 36;
constexpr int32_t kMinReadRate = 8000;
constexpr int32_t kMaxReadRate = 48000;
constexpr int32_t kCodedRate = 8000;
constexpr int32_t kBlocksPerSecond = 100;
constexpr int32_t kG729BlockAlign = 10;
constexpr int32_t kG729ByteRate = 1000;
constexpr int32_t kTagG722Variant = 68;

bool IsG729Tag(int32_t tag) {
  return tag == OXE_WAV_TAG_G729 || tag == 140 || tag == 162 || tag == 307 || tag == 308;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

struct Wav {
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

Wav* AsWav(Format* format) { return reinterpret_cast<Wav*>(format); }

void WavDestroy(Format* format) {
  Wav* wav = AsWav(format);
  if (wav == nullptr) return;
  StreamClose(&wav->stream);
  delete wav;
}

// Rewinds to the data start; the next read plays the file again.
int32_t WavRewind(Wav* wav) {
  wav->done = 0;
  return StreamSeek(&wav->stream, wav->dataStart, kSeekSet) == kStreamOk ? OXE_FILE_RES_END
                                                                          : OXE_FILE_RES_IO;
}

int32_t WavRead(Format* format, int16_t* out) {
  Wav* wav = AsWav(format);
  const int32_t block = wav->block;
  if (wav->done + block > wav->dataSize ||
      StreamRead(&wav->stream, wav->scratch, 1, block) != block) {
    return WavRewind(wav);
  }
  wav->done += block;
  const int32_t samples = wav->base.rate / kBlocksPerSecond;
  const uint8_t* in = wav->scratch;
  const bool eight = wav->base.bits == 8;
  const int32_t stride = eight ? 1 : 2;
  for (int32_t i = 0; i < samples; ++i) {
    int32_t value;
    const uint8_t* at = in + i * stride * wav->base.channels;
    if (eight) {
      value = static_cast<int16_t>((at[0] << 8) ^ 0x8000);
    } else {
      value = static_cast<int16_t>(Le16(at));
    }
    if (wav->base.channels == 2) {
      int32_t right;
      if (eight) {
        right = static_cast<int16_t>((at[1] << 8) ^ 0x8000);
      } else {
        right = static_cast<int16_t>(Le16(at + 2));
      }
      value = (value + right) >> 1;
    }
    out[i] = static_cast<int16_t>(value);
  }
  return OXE_FILE_RES_OK;
}

int32_t UpdateSizes(Wav* wav) {
  int64_t here = 0;
  if (StreamTell(&wav->stream, &here) != kStreamOk) return OXE_FILE_RES_IO;
  uint8_t field[4];
  PutLe32(field, static_cast<uint32_t>(wav->done + kRiffSizeExtra));
  if (StreamSeek(&wav->stream, kRiffSizeOffset, kSeekSet) != kStreamOk ||
      StreamWrite(&wav->stream, field, 4, 1) != 1) {
    return OXE_FILE_RES_IO;
  }
  PutLe32(field, static_cast<uint32_t>(wav->done));
  if (StreamSeek(&wav->stream, kDataSizeOffset, kSeekSet) != kStreamOk ||
      StreamWrite(&wav->stream, field, 4, 1) != 1 ||
      StreamSeek(&wav->stream, here, kSeekSet) != kStreamOk) {
    return OXE_FILE_RES_IO;
  }
  return OXE_FILE_RES_OK;
}

int32_t WavWrite(Format* format, const int16_t* first, const int16_t* second) {
  Wav* wav = AsWav(format);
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
      PutLe16(out + 2 * i, static_cast<uint16_t>(value));
    }
  }
  if (StreamWrite(&wav->stream, out, 1, wav->block) != wav->block) return OXE_FILE_RES_IO;
  wav->done += wav->block;
  return UpdateSizes(wav);
}

const FormatOps kWavOps = {
    .read = WavRead,
    .write = WavWrite,
    .destroy = WavDestroy,
};

// The "fmt " fields and the block size they give; OXE_FILE_RES_IO for a
// header this reader cannot play.
int32_t ParseFmt(Wav* wav, const uint8_t* fmt) {
  const int32_t tag = Le16(fmt);
  const int32_t channels = Le16(fmt + 2);
  const int64_t rate = Le32(fmt + 4);
  const int64_t byteRate = Le32(fmt + 8);
  const int32_t blockAlign = Le16(fmt + 12);
  const int32_t bits = Le16(fmt + 14);
  if (channels < 1 || channels > 2) return OXE_FILE_RES_IO;
  int64_t block;
  int64_t playRate = rate;
  if (tag == OXE_WAV_TAG_PCM) {
    if ((bits != 8 && bits != 16) || rate < kMinReadRate || rate > kMaxReadRate) {
      return OXE_FILE_RES_IO;
    }
    playRate = kBlocksPerSecond * (rate / kBlocksPerSecond);
    block = (playRate / kBlocksPerSecond) * channels * (bits / 8);
  } else if (tag == OXE_WAV_TAG_ALAW || tag == OXE_WAV_TAG_MULAW) {
    if (rate != kCodedRate || blockAlign != channels || bits != 8) return OXE_FILE_RES_IO;
    block = byteRate / kBlocksPerSecond;
  } else if (tag == kTagG722Variant || IsG729Tag(tag)) {
    block = byteRate / kBlocksPerSecond;
    playRate = kCodedRate;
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
int32_t FindData(Wav* wav) {
  for (;;) {
    uint8_t chunk[8];
    if (StreamRead(&wav->stream, chunk, 1, 8) != 8) return OXE_FILE_RES_IO;
    const uint32_t size = Le32(chunk + 4);
    if (memcmp(chunk, "data", 4) == 0) {
      wav->dataSize = size;
      return StreamTell(&wav->stream, &wav->dataStart) == kStreamOk ? OXE_FILE_RES_OK
                                                                    : OXE_FILE_RES_IO;
    }
    if (StreamSeek(&wav->stream, size, kSeekCur) != kStreamOk) return OXE_FILE_RES_IO;
  }
}

const char* CodecNameOf(int32_t tag) {
  if (tag == OXE_WAV_TAG_ALAW) return "PCMA";
  if (tag == OXE_WAV_TAG_MULAW) return "PCMU";
  return "G729";
}

// Coded files need a codec of the tag's name; none but Opus is registered, so
// this answers OXE_FILE_RES_NOMEM today, exactly as a failed codec set-up.
int32_t TakeCodec(int32_t tag) {
  OXE_CodecObject* object = nullptr;
  if (oxe_engine::OXE_Codec_GetCodecOps(CodecNameOf(tag), &object) != 0) {
    return OXE_FILE_RES_NOMEM;
  }
  oxe_engine::OXE_Codec_FreeObject(object);
  return OXE_FILE_RES_NOMEM;
}

int32_t OpenForReading(Wav* wav) {
  uint8_t head[kRiffPrefixBytes];
  if (StreamRead(&wav->stream, head, 1, kRiffPrefixBytes) != kRiffPrefixBytes) {
    return OXE_FILE_RES_IO;
  }
  if (memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0 ||
      memcmp(head + 12, "fmt ", 4) != 0) {
    return OXE_FILE_RES_IO;
  }
  const uint32_t fmtSize = Le32(head + 16);
  if (fmtSize < static_cast<uint32_t>(kFmtMinBytes)) return OXE_FILE_RES_IO;
  int32_t result = ParseFmt(wav, head + 20);
  if (result != OXE_FILE_RES_OK) return result;
  if (fmtSize > static_cast<uint32_t>(kFmtMinBytes) &&
      StreamSeek(&wav->stream, fmtSize - kFmtMinBytes, kSeekCur) != kStreamOk) {
    return OXE_FILE_RES_IO;
  }
  result = FindData(wav);
  if (result != OXE_FILE_RES_OK) return result;
  if (wav->tag != OXE_WAV_TAG_PCM) return TakeCodec(wav->tag);
  return OXE_FILE_RES_OK;
}

int32_t FillWriteHeader(Wav* wav, const OXE_FileOpenParams* params, uint8_t* head) {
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
    rate = kCodedRate;
    blockAlign = channels;
    byteRate = channels * kCodedRate;
  } else if (tag == OXE_WAV_TAG_G729) {
    bits = 8;
    rate = kCodedRate;
    blockAlign = channels * kG729BlockAlign;
    byteRate = channels * kG729ByteRate;
  } else {
    return OXE_FILE_RES_PARAM;
  }
  memcpy(head, "RIFF", 4);
  PutLe32(head + 4, 0);
  memcpy(head + 8, "WAVEfmt ", 8);
  PutLe32(head + 16, kFmtMinBytes);
  PutLe16(head + 20, static_cast<uint32_t>(tag));
  PutLe16(head + 22, static_cast<uint32_t>(channels));
  PutLe32(head + 24, static_cast<uint32_t>(rate));
  PutLe32(head + 28, static_cast<uint32_t>(byteRate));
  PutLe16(head + 32, static_cast<uint32_t>(blockAlign));
  PutLe16(head + 34, static_cast<uint32_t>(bits));
  memcpy(head + 36, "data", 4);
  PutLe32(head + 40, 0);
  wav->tag = tag;
  wav->base.wavTag = tag;
  wav->base.rate = rate;
  wav->base.channels = channels;
  wav->base.bits = bits;
  wav->byteRate = byteRate;
  wav->blockAlign = blockAlign;
  wav->block = byteRate / kBlocksPerSecond;
  return OXE_FILE_RES_OK;
}

int32_t OpenForWriting(Wav* wav, const OXE_FileOpenParams* params) {
  uint8_t head[kHeaderBytes];
  const int32_t result = FillWriteHeader(wav, params, head);
  if (result != OXE_FILE_RES_OK) return result;
  if (StreamWrite(&wav->stream, head, 1, kHeaderBytes) != kHeaderBytes) return OXE_FILE_RES_IO;
  if (wav->tag != OXE_WAV_TAG_PCM) return TakeCodec(wav->tag);
  return OXE_FILE_RES_OK;
}

}  // namespace

int32_t WavCreate(const OXE_FileOpenParams* params, int32_t direction, Format** format) {
  if (params == nullptr || format == nullptr) return OXE_FILE_RES_PARAM;
  Wav* wav = new (std::nothrow) Wav();
  if (wav == nullptr) return OXE_FILE_RES_NOMEM;
  wav->base.ops = &kWavOps;
  wav->base.direction = direction;
  wav->base.desc = params->stDesc;
  int32_t result = StreamOpen(&wav->stream, &params->stDesc, direction);
  if (result != kStreamOk) {
    delete wav;
    return StreamOpenResultToFile(result);
  }
  result = direction == OXE_FILE_DIR_READ ? OpenForReading(wav) : OpenForWriting(wav, params);
  if (result != OXE_FILE_RES_OK) {
    WavDestroy(&wav->base);
    return result;
  }
  *format = &wav->base;
  return OXE_FILE_RES_OK;
}

}  // namespace oxe_file
