// The file layer: opening a file in one of its formats, and reading or
// writing it in 10 ms blocks at the caller's frame rate. Also the raw PCM
// format and the caller-function source, which are small enough to live here.
#include "audio_engine/file/oxe_file.h"

#include <string.h>

#include <new>

#include "audio_engine/file/oxe_file_format.h"
#include "audio_engine/file/oxe_file_stream.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_resampler.h"
#include "audio_engine/vqm/oxe_pcm_level.h"

// OXE_File_Create value-initialises this struct, so both resampler pointers, the pause flag and
// the seen rates start at zero.
struct OXE_File {
  int32_t iFormat;
  float fScale;
  // Gain reported by the last successful OXE_PCM_ApplyGain call, handed back in with the next
  // frame.
  float fPrevGain;
  int32_t iLoopCount;
  uint8_t ucPause;
  int32_t aiSeenRate[2];  // frame rate the resampler was made for
  void* apResampler[2];   // read or first write channel; second write channel
  int32_t iSourceKind;
  // Owned; released through its own destroy operation in OXE_File_Free.
  oxe_file::Format* pstFormat;
  // One block at the file's rate for each channel, so two converted channels can be passed to a
  // single write call.
  int16_t asScratch[2][OXE_FILE_BLOCK_MAX / 2];
};

namespace oxe_file {
namespace {

constexpr int32_t kFlRawRate = 16000;
constexpr int32_t kFlRawBlock = 320;  // 10 ms of 16 kHz mono 16-bit
constexpr int32_t kFlBlocksPerSecond = 100;
constexpr int32_t kFlMinRate = 8000;
constexpr int32_t kFlMaxRate = 48000;
// A caller-function source without a rate delivers the engine's raw PCM rate.
constexpr int32_t kFlCallbackDefaultRate = 16000;

#define FL_LOG(level, ...) OXE_LOG(OXE_LOG_MEDIAENGINE, (level), __VA_ARGS__)

// Equals two bytes for each sample of FlBlockSamples: 16000 Hz gives 320 bytes and 160 samples.
int32_t FlBlockBytes(int32_t rate) { return rate / 50; }
int32_t FlBlockSamples(int32_t rate) { return rate / kFlBlocksPerSecond; }

// ---------------------------------------------------------- raw PCM ----

struct FlRaw {
  // Must stay the first member, because FlAsRaw casts a Format pointer straight to FlRaw.
  Format base;
  Stream stream;
  // Bytes per written block, doubled by PcmCreate for stereo; reads use kFlRawBlock instead.
  int32_t block = kFlRawBlock;
  int16_t interleaved[kFlRawBlock];  // 2 × 160 samples
};

FlRaw* FlAsRaw(Format* format) { return reinterpret_cast<FlRaw*>(format); }

// A tail shorter than a block counts as the end, not as a block: a 700-byte source gives two
// blocks, then the third read gets 60 bytes, rewinds and reports OXE_FILE_RES_END.
int32_t FlRawRead(Format* format, int16_t* out) {
  FlRaw* raw = FlAsRaw(format);
  if (StreamRead(&raw->stream, out, 1, kFlRawBlock) != kFlRawBlock) {
    return StreamSeek(&raw->stream, 0, kSeekSet) == kStreamOk ? OXE_FILE_RES_END : OXE_FILE_RES_IO;
  }
  return OXE_FILE_RES_OK;
}

// Mono output takes `first` alone and ignores `second`; stereo interleaves the two, left sample
// first.
int32_t FlRawWrite(Format* format, const int16_t* first, const int16_t* second) {
  FlRaw* raw = FlAsRaw(format);
  if (first == nullptr) return OXE_FILE_RES_IO;
  const void* data = first;
  if (raw->base.channels == 2) {
    const int32_t samples = FlBlockSamples(kFlRawRate);
    for (int32_t i = 0; i < samples; ++i) {
      raw->interleaved[2 * i] = first[i];
      // Without a second channel both sides carry the first, so the stereo layout stays intact.
      raw->interleaved[2 * i + 1] = second != nullptr ? second[i] : first[i];
    }
    data = raw->interleaved;
  }
  // Items are single bytes, so a memory target with less than a block of room returns a short
  // count, which becomes an input/output error.
  return StreamWrite(&raw->stream, data, 1, raw->block) == raw->block ? OXE_FILE_RES_OK
                                                                      : OXE_FILE_RES_IO;
}

void FlRawDestroy(Format* format) {
  FlRaw* raw = FlAsRaw(format);
  if (raw == nullptr) return;
  // Stream has no destructor, so deleting without this close would leak its buffer or FILE.
  StreamClose(&raw->stream);
  delete raw;
}

const FormatOps kFlRawOps = {
    .read = FlRawRead,
    .write = FlRawWrite,
    .destroy = FlRawDestroy,
};

// -------------------------------------------------- caller functions ----

struct FlCallback {
  // First member for the same reason as in FlRaw: FlAsCallback casts the base pointer.
  Format base;
  // Held untyped; the read operation casts it to OXE_FileReadFunc and the write operation to
  // OXE_FileWriteFunc, so it must match the direction the file is used in.
  void* fn = nullptr;
  void* user = nullptr;
};

FlCallback* FlAsCallback(Format* format) { return reinterpret_cast<FlCallback*>(format); }

// The byte count left by the caller's function decides the outcome; its return value is not used.
int32_t FlCallbackRead(Format* format, int16_t* out) {
  FlCallback* cb = FlAsCallback(format);
  const int32_t asked = FlBlockBytes(cb->base.rate);
  int32_t bytes = asked;
  reinterpret_cast<OXE_FileReadFunc>(cb->fn)(out, &bytes, cb->user);
  if (bytes <= 0) return OXE_FILE_RES_END;
  // The caller's count is not trusted beyond what was asked of it.
  if (bytes > asked) bytes = asked;
  // A short block is padded with silence and still counts as good: at 16000 Hz, 200 delivered
  // bytes leave 120 to clear.
  if (bytes < asked) memset(reinterpret_cast<uint8_t*>(out) + bytes, 0, asked - bytes);
  return OXE_FILE_RES_OK;
}

int32_t FlCallbackWrite(Format* format, const int16_t* first, const int16_t* second) {
  FlCallback* cb = FlAsCallback(format);
  int32_t bytes = FlBlockBytes(cb->base.rate);
  // The casts only drop const to fit the function type; `second` is passed on as it came, null
  // included.
  reinterpret_cast<OXE_FileWriteFunc>(cb->fn)(const_cast<int16_t*>(first),
                                             const_cast<int16_t*>(second), &bytes, cb->user);
  return OXE_FILE_RES_OK;
}

void FlCallbackDestroy(Format* format) { delete FlAsCallback(format); }

const FormatOps kFlCallbackOps = {
    .read = FlCallbackRead,
    .write = FlCallbackWrite,
    .destroy = FlCallbackDestroy,
};

// Multiples of 100 make a 10 ms block a whole number of samples: 44100 passes with 441, 22050 is
// refused. The lower bound also keeps the block size above zero, since callers divide by it.
bool FlFrameRateUsable(int32_t rate) {
  return rate >= kFlMinRate && rate <= kFlMaxRate && rate % kFlBlocksPerSecond == 0;
}

// Keeps resampler `slot` converting between `from` and `to` for frame rate
// `frameRate`: freed when the rates match, remade when the frame rate moved.
int32_t FlKeepResampler(OXE_File* file, int32_t slot, int32_t from, int32_t to,
                      int32_t frameRate) {
  // A null slot is how the read and write loops know that no conversion is needed.
  if (from == to) {
    pcm_resample_close(file->apResampler[slot]);
    file->apResampler[slot] = nullptr;
  } else if (frameRate != file->aiSeenRate[slot] || file->apResampler[slot] == nullptr) {
    pcm_resample_close(file->apResampler[slot]);
    // Cleared before the create call so that a failure does not leave the closed handle to be used
    // or closed again.
    file->apResampler[slot] = nullptr;
    // Sizes are samples per block on each side: a 16000 Hz file read at 48000 Hz converts 160 into
    // 480.
    const int32_t result = pcm_resample_create(from, to, FlBlockSamples(from), FlBlockSamples(to),
                                               &file->apResampler[slot]);
    if (result != PCM_RESAMPLE_OK) {
      FL_LOG(OXE_LOG_ERR, "pcm_resample_create err %d\n", result);
      return OXE_FILE_RES_NOMEM;
    }
  }
  // Reached only on success, so a failed creation is not recorded as done for this rate.
  file->aiSeenRate[slot] = frameRate;
  return OXE_FILE_RES_OK;
}

// One block into `out` (at the file's rate), looping as the file allows.
int32_t FlReadBlock(OXE_File* file, int16_t* out) {
  Format* format = file->pstFormat;
  int32_t result = format->ops->read(format, out);
  // At the end the format has already rewound its data, so the second read below starts from the
  // first block.
  if (result != OXE_FILE_RES_END) return result;
  // Caller functions cannot be rewound, so their end is final whatever the loop count.
  if (file->iSourceKind == OXE_FILE_SRC_CALLBACK || file->iLoopCount == 0) return OXE_FILE_RES_END;
  // Only positive counts go down: 2 gives three plays in all, while -1 is never changed and loops
  // endlessly.
  if (file->iLoopCount > 0) --file->iLoopCount;
  // A file with no whole block in it ends here rather than spinning.
  return format->ops->read(format, out);
}

}  // namespace

// Raw PCM has no header to describe it, so rate and sample size are fixed and the requested
// iSampleRate is not consulted. Two channels are possible for writing only.
int32_t PcmCreate(const OXE_FileOpenParams* params, int32_t direction, Format** format) {
  FlRaw* raw = new (std::nothrow) FlRaw();
  if (raw == nullptr) return OXE_FILE_RES_NOMEM;
  raw->base.ops = &kFlRawOps;
  raw->base.direction = direction;
  // A shallow copy: pData still points at the caller's memory, which may be gone once a reading
  // stream has made its own copy.
  raw->base.desc = params->stDesc;
  raw->base.rate = kFlRawRate;
  raw->base.bits = 16;
  raw->base.channels = 1;
  if (direction == OXE_FILE_DIR_WRITE && params->iChannels == 2) {
    raw->base.channels = 2;
    raw->block = 2 * kFlRawBlock;
  }
  const int32_t result = StreamOpen(&raw->stream, &params->stDesc, direction);
  if (result != kStreamOk) {
    // A plain delete is enough, as a failed StreamOpen holds no buffer or file.
    delete raw;
    return StreamOpenResultToFile(result);
  }
  *format = &raw->base;
  return OXE_FILE_RES_OK;
}

// The function and user pointers are copied out of the caller's pair, so the pair itself need not
// outlive this call.
int32_t CallbackCreate(const OXE_FileOpenParams* params, int32_t direction, Format** format) {
  const OXE_FileCallbacks* pair = static_cast<const OXE_FileCallbacks*>(params->stDesc.pData);
  if (pair == nullptr || pair->pfn == nullptr) return OXE_FILE_RES_PARAM;
  int32_t rate = params->iSampleRate == 0 ? kFlCallbackDefaultRate : params->iSampleRate;
  // Checked here because the read and write operations derive their byte count from this rate.
  if (!FlFrameRateUsable(rate)) return OXE_FILE_RES_PARAM;
  FlCallback* cb = new (std::nothrow) FlCallback();
  if (cb == nullptr) return OXE_FILE_RES_NOMEM;
  cb->base.ops = &kFlCallbackOps;
  cb->base.direction = direction;
  cb->base.desc = params->stDesc;
  cb->base.rate = rate;
  cb->base.channels = 1;
  cb->base.bits = 16;
  cb->fn = pair->pfn;
  cb->user = pair->pUser;
  *format = &cb->base;
  return OXE_FILE_RES_OK;
}

}  // namespace oxe_file

using oxe_file::Format;

int32_t OXE_File_Create(OXE_File** out, const OXE_FileOpenParams* params, int32_t direction) {
  FL_LOG(OXE_LOG_API, "in");
  if (out == nullptr || params == nullptr) return OXE_FILE_RES_PARAM;
  if (direction != OXE_FILE_DIR_READ && direction != OXE_FILE_DIR_WRITE) {
    return OXE_FILE_RES_PARAM;
  }
  const int32_t kind = params->stDesc.iType;
  const int32_t format = params->iFormat;
  // A caller-function source skips the format check, since its kind alone selects the creator
  // below.
  if (kind != OXE_FILE_SRC_CALLBACK && format != OXE_FILE_FMT_PCM &&
      format != OXE_FILE_FMT_WAV && format != OXE_FILE_FMT_COMPRESSED) {
    return OXE_FILE_RES_PARAM;
  }
  if (direction == OXE_FILE_DIR_READ && params->iLoopCount < -1) return OXE_FILE_RES_PARAM;
  OXE_File* file = new (std::nothrow) OXE_File();
  if (file == nullptr) return OXE_FILE_RES_NOMEM;
  file->iFormat = format;
  file->fScale = params->fScale;
  // The first frame starts from unity gain, whatever fScale asks for.
  file->fPrevGain = 1.0f;
  file->iLoopCount = params->iLoopCount;
  file->iSourceKind = kind;
  int32_t result;
  if (kind == OXE_FILE_SRC_CALLBACK) {
    result = oxe_file::CallbackCreate(params, direction, &file->pstFormat);
  } else if (format == OXE_FILE_FMT_PCM) {
    result = oxe_file::PcmCreate(params, direction, &file->pstFormat);
  } else if (format == OXE_FILE_FMT_WAV) {
    result = oxe_file::WavCreate(params, direction, &file->pstFormat);
  } else {
    // Compressed files need the platform's decoder, which this build lacks.
    result = OXE_FILE_RES_IO;
  }
  if (result != OXE_FILE_RES_OK) {
    // The creators clean up after themselves on failure, so only the outer object is left to
    // delete.
    delete file;
    return result;
  }
  *out = file;
  FL_LOG(OXE_LOG_API, "out");
  return OXE_FILE_RES_OK;
}

int32_t OXE_File_Read(OXE_File* file, OXE_AudioFrame* frame) {
  if (file == nullptr || frame == nullptr || frame->psData == nullptr || frame->iLength < 0) {
    return OXE_FILE_RES_PARAM;
  }
  // Cleared up front so that a paused file yields silence and blocks not reached before an early
  // return are silent too.
  memset(frame->psData, 0, static_cast<size_t>(frame->iLength));
  // Nothing is read while paused, so playback resumes at the same position.
  if (file->ucPause != 0) return OXE_FILE_RES_OK;
  Format* format = file->pstFormat;
  if (format == nullptr || format->ops->read == nullptr) return OXE_FILE_RES_IO;
  const int32_t rate = frame->iSampleRate;
  if (!oxe_file::FlFrameRateUsable(rate)) return OXE_FILE_RES_PARAM;
  int32_t result = oxe_file::FlKeepResampler(file, 0, format->rate, rate, rate);
  if (result != OXE_FILE_RES_OK) return result;
  const int32_t outBytes = oxe_file::FlBlockBytes(rate);
  // Whole blocks only: at 48000 Hz a block is 960 bytes, so a 2000-byte frame gets two and its
  // last 80 bytes stay silent.
  const int32_t blocks = frame->iLength / outBytes;
  void* resampler = file->apResampler[0];
  for (int32_t b = 0; b < blocks; ++b) {
    int16_t* dest = frame->psData + b * (outBytes / 2);
    // With equal rates the block lands directly in the frame; otherwise it goes through scratch,
    // as its length differs from the frame's.
    result = oxe_file::FlReadBlock(file, resampler != nullptr ? file->asScratch[0] : dest);
    if (result != OXE_FILE_RES_OK) return result;
    if (resampler != nullptr) pcm_resample_apply(file->asScratch[0], dest, resampler);
  }
  const int32_t samples = frame->iLength / 2;
  float applied = file->fPrevGain;
  if (OXE_PCM_ApplyGain(frame->psData, samples, &applied, file->fScale, file->fPrevGain) == 0) {
    // Kept only when the call returned 0, so after a failure the next frame starts from the same
    // previous gain.
    file->fPrevGain = applied;
  }
  return OXE_FILE_RES_OK;
}

int32_t OXE_File_Write_PreProcess(OXE_File* file, const OXE_AudioFrame* frame,
                                  const int16_t* second) {
  if (file == nullptr || frame == nullptr || frame->psData == nullptr || frame->iLength < 0) {
    return OXE_FILE_RES_PARAM;
  }
  // Frames arriving during a pause are dropped and reported as success, so the recording has no
  // gap for them.
  if (file->ucPause != 0) return OXE_FILE_RES_OK;
  Format* format = file->pstFormat;
  if (format == nullptr || format->ops->write == nullptr) return OXE_FILE_RES_IO;
  const int32_t rate = frame->iSampleRate;
  if (!oxe_file::FlFrameRateUsable(rate)) return OXE_FILE_RES_PARAM;
  // Source and target are swapped compared with reading: the frame's rate is converted to the
  // file's.
  int32_t result = oxe_file::FlKeepResampler(file, 0, rate, format->rate, rate);
  if (result == OXE_FILE_RES_OK && second != nullptr) {
    result = oxe_file::FlKeepResampler(file, 1, rate, format->rate, rate);
  }
  if (result != OXE_FILE_RES_OK) return result;
  const int32_t inSamples = oxe_file::FlBlockSamples(rate);
  const int32_t blocks = frame->iLength / oxe_file::FlBlockBytes(rate);
  for (int32_t b = 0; b < blocks; ++b) {
    const int16_t* first = frame->psData + b * inSamples;
    const int16_t* other = second != nullptr ? second + b * inSamples : nullptr;
    if (file->apResampler[0] != nullptr) {
      pcm_resample_apply(first, file->asScratch[0], file->apResampler[0]);
      first = file->asScratch[0];
    }
    if (other != nullptr && file->apResampler[1] != nullptr) {
      pcm_resample_apply(other, file->asScratch[1], file->apResampler[1]);
      other = file->asScratch[1];
    }
    result = format->ops->write(format, first, other);
    // Blocks written before the failing one stay in the file.
    if (result != OXE_FILE_RES_OK) return result;
  }
  return OXE_FILE_RES_OK;
}

void OXE_File_Free(OXE_File* file) {
  if (file == nullptr) return;
  if (file->pstFormat != nullptr) file->pstFormat->ops->destroy(file->pstFormat);
  // The resamplers belong to this object, not to the format, so destroy does not release them.
  pcm_resample_close(file->apResampler[0]);
  pcm_resample_close(file->apResampler[1]);
  delete file;
}

// Takes effect at the next read; fPrevGain is left alone so that read still knows the gain it
// comes from.
int32_t OXE_File_SetScale(OXE_File* file, float scale) {
  if (file != nullptr) file->fScale = scale;
  return 0;
}

int32_t OXE_File_SetPause(OXE_File* file, uint8_t paused) {
  if (file != nullptr) file->ucPause = paused;
  return 0;
}

// A raw PCM file reports 16000 whatever rate was requested at open.
int32_t OXE_File_GetRate(const OXE_File* file) {
  return file != nullptr && file->pstFormat != nullptr ? file->pstFormat->rate : 0;
}

void OXE_PcmToFloat(const int16_t* samples, int32_t count, float* out, int32_t outCount) {
  if (samples == nullptr || out == nullptr || count < 1 || outCount < 1) return;
  const int32_t n = count < outCount ? count : outCount;
  // Results lie in [-1, 1): -32768 becomes -1.0 and 16384 becomes 0.5.
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<float>(samples[i]) * (1.0f / 32768.0f);
}

#undef FL_LOG
