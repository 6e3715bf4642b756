// The extended audio file stand-in: a WAV file loaded whole at open, mixed
// down to mono and converted in fixed blocks by the registered resampler.
#include "platform/audio/ext_audio_file.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>

#include "platform/audio/audio_io.h"

namespace platform {
namespace audio {

namespace {

constexpr int32_t kEfMinRate = 8000;
constexpr int32_t kEfMaxRate = 48000;
constexpr int32_t kEfBlocksPerSecond = 100;
// The longest block handed to the converter: 120 ms at 48 kHz.
constexpr int32_t kEfMaxBlock = 5760;

// The lock guards all three other members. ExtAudioFileSetResampler keeps them consistent:
// `installed` is true only with all four callbacks present, and otherwise the callbacks and the
// context are null.
struct EfRegistration {
  std::mutex lock;
  bool installed = false;
  ExtAudioResampler ops{};
  void* context = nullptr;
};

// A function-local static is built on first use, and C++ makes that first use thread-safe, so a
// registration made from another static's constructor works too.
EfRegistration& Registration() {
  static EfRegistration registration;
  return registration;
}

}  // namespace

// One open file. It owns the samples, both block buffers and the converter state. Two time scales
// meet here: `position` and `lengthFrames` count file frames, while `outHead` and `outCount` count
// client frames, so a value must be scaled by the rates before it crosses over.
struct VirtualExtAudioFile {
  WavData wav;
  int64_t lengthFrames = 0;  // at the file's rate
  bool clientSet = false;
  AudioStreamBasicDescription client{};
  // Conversion: blocks of `inBlock` file frames give `outBlock` client frames.
  ExtAudioResampler ops{};
  // Null while the client rate equals the file's; EfFill takes that as the sign to copy instead of
  // convert.
  void* resampler = nullptr;
  int32_t inBlock = 0;
  int32_t outBlock = 0;
  int16_t* in = nullptr;   // inBlock mono samples
  int16_t* out = nullptr;  // outBlock converted samples
  int32_t outHead = 0;     // next undelivered sample of `out`
  int32_t outCount = 0;    // valid samples in `out`
  int64_t position = 0;    // next file frame to convert

  ~VirtualExtAudioFile() { DropConversion(); }

  // Returns the file to the state before a client format was set, so reads and seeks are refused
  // until a new one succeeds. It serves the destructor, a format change and a failed set-up alike,
  // and nulling the pointers makes a repeated call harmless. `ops` must still be the table that
  // created `resampler` when this runs.
  void DropConversion() {
    if (resampler != nullptr && ops.destroy != nullptr) ops.destroy(resampler);
    resampler = nullptr;
    delete[] in;
    delete[] out;
    in = nullptr;
    out = nullptr;
    clientSet = false;
  }

  int32_t FileRate() const { return wav.rate; }
  int32_t ClientRate() const { return static_cast<int32_t>(client.mSampleRate); }
};

namespace {

// Describes the samples as they lie in memory, before the mix to mono: a stereo file gives 4 bytes
// per frame and per packet.
void EfFileFormat(const VirtualExtAudioFile* f, AudioStreamBasicDescription* d) {
  *d = AudioStreamBasicDescription{};
  d->mSampleRate = f->wav.rate;
  d->mFormatID = kAudioFormatLinearPCM;
  d->mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
  d->mChannelsPerFrame = static_cast<uint32_t>(f->wav.channels);
  d->mBytesPerFrame = 2 * d->mChannelsPerFrame;
  d->mBytesPerPacket = d->mBytesPerFrame;
  d->mFramesPerPacket = 1;
  d->mBitsPerChannel = 16;
}

// Block sizes that keep the rates' ratio exact: a whole number of rate cycles
// of at least 10 ms at the file's rate.
bool EfBlocks(int32_t from, int32_t to, int32_t* inBlock, int32_t* outBlock) {
  // Going from 44100 to 48000, g is 300, so a cycle is 147 frames in and 160 out. 10 ms is 441
  // frames, which takes 3 cycles: blocks of 441 and 480.
  const int32_t g = std::gcd(from, to);
  const int64_t cycleIn = from / g;
  const int64_t cycleOut = to / g;
  const int64_t wanted = from / kEfBlocksPerSecond;
  const int64_t cycles = (wanted + cycleIn - 1) / cycleIn;
  // Rates with little in common have long cycles: 44101 to 48000 has g = 1 and would need 44101
  // frames in one block, so the pair is refused.
  if (cycleIn * cycles > kEfMaxBlock || cycleOut * cycles > kEfMaxBlock) return false;
  *inBlock = static_cast<int32_t>(cycleIn * cycles);
  *outBlock = static_cast<int32_t>(cycleOut * cycles);
  return true;
}

// Checks the whole description before touching the file, so a bad format leaves the current one in
// force. Once DropConversion has run, any later failure leaves the file with no client format at
// all.
OSStatus EfSetClient(VirtualExtAudioFile* f, const AudioStreamBasicDescription& d) {
  if (d.mFormatID != kAudioFormatLinearPCM ||
      (d.mFormatFlags & kAudioFormatFlagIsSignedInteger) == 0 || d.mBitsPerChannel != 16) {
    return kExtAudioFileError_NonPCMClientFormat;
  }
  // The rate is checked as a double first: a NaN or huge value must not
  // reach the integer conversion.
  if (d.mChannelsPerFrame != 1 || d.mBytesPerFrame != 2 || d.mBytesPerPacket != 2 ||
      d.mFramesPerPacket != 1 || !(d.mSampleRate >= kEfMinRate && d.mSampleRate <= kEfMaxRate)) {
    return kExtAudioFileError_InvalidDataFormat;
  }
  const int32_t rate = static_cast<int32_t>(d.mSampleRate);
  // Only whole rates pass: 44100.5 is cut to 44100, no longer equals the original and is refused.
  if (static_cast<double>(rate) != d.mSampleRate) return kExtAudioFileError_InvalidDataFormat;
  f->DropConversion();
  int32_t inBlock = 0;
  int32_t outBlock = 0;
  const int32_t from = f->FileRate();
  if (from == rate) {
    // Equal rates need no converter and work with none registered. The block is then just a
    // copying unit of 10 ms, 441 frames at 44100.
    inBlock = outBlock = rate / kEfBlocksPerSecond;
  } else if (!EfBlocks(from, rate, &inBlock, &outBlock)) {
    return kExtAudioFileError_InvalidDataFormat;
  }
  f->in = new (std::nothrow) int16_t[inBlock];
  f->out = new (std::nothrow) int16_t[outBlock];
  if (f->in == nullptr || f->out == nullptr) {
    f->DropConversion();
    return kExtAudioFileError_NoMemory;
  }
  if (from != rate) {
    EfRegistration& reg = Registration();
    // Held through `create`, so the callbacks and the context it uses belong to one registration.
    // The mutex is not recursive, so `create` must not call ExtAudioFileSetResampler.
    std::lock_guard<std::mutex> hold(reg.lock);
    if (!reg.installed ||
        reg.ops.create(reg.context, from, rate, inBlock, outBlock, &f->resampler) != 0 ||
        f->resampler == nullptr) {
      // `f->ops` has not been set for this converter yet, so DropConversion must not see a state
      // pointer that a failed `create` may have left behind.
      f->resampler = nullptr;
      f->DropConversion();
      return kExtAudioFileError_InvalidDataFormat;
    }
    // The file keeps its own copy, so its state is converted, reset and destroyed by the callbacks
    // that made it, even after another resampler is registered.
    f->ops = reg.ops;
  }
  f->inBlock = inBlock;
  f->outBlock = outBlock;
  f->client = d;
  f->clientSet = true;
  // Empty `out` and position 0: setting a client format also rewinds the file to its start.
  f->outHead = f->outCount = 0;
  f->position = 0;
  return kNoErr;
}

// Converts the next block of the file into `out`; false at the end. A last
// partial block is padded with silence and delivers its share of frames.
bool EfFill(VirtualExtAudioFile* f) {
  const int64_t left = f->lengthFrames - f->position;
  if (left <= 0) return false;
  const int32_t frames = left < f->inBlock ? static_cast<int32_t>(left) : f->inBlock;
  const int32_t channels = f->wav.channels;
  const int16_t* src = f->wav.samples.data() + f->position * channels;
  for (int32_t i = 0; i < frames; ++i) {
    // The channels are summed in 32 bits and then averaged, so loud channels do not wrap: 30000
    // and 20000 give 25000.
    int32_t sum = 0;
    for (int32_t c = 0; c < channels; ++c) sum += src[i * channels + c];
    f->in[i] = static_cast<int16_t>(sum / channels);
  }
  // `convert` takes exactly `inBlock` samples, so the rest of a short block must not hold samples
  // of the block before.
  for (int32_t i = frames; i < f->inBlock; ++i) f->in[i] = 0;
  f->position += frames;
  if (f->resampler == nullptr) {
    memcpy(f->out, f->in, static_cast<size_t>(frames) * sizeof(int16_t));
    f->outCount = frames;
  } else {
    f->ops.convert(f->resampler, f->in, f->out);
    // A short block yields its proportion of the output, rounded to nearest. With blocks of 441
    // and 480, 100 remaining frames give (48000 + 220) / 441 = 109; the output after those stems
    // from the padding and is not delivered.
    f->outCount =
        frames == f->inBlock
            ? f->outBlock
            : static_cast<int32_t>((static_cast<int64_t>(frames) * f->outBlock + f->inBlock / 2) /
                                   f->inBlock);
  }
  f->outHead = 0;
  return true;
}

}  // namespace

void ExtAudioFileSetResampler(const ExtAudioResampler* resampler, void* context) {
  EfRegistration& reg = Registration();
  std::lock_guard<std::mutex> hold(reg.lock);
  // A table lacking any callback counts as a removal, so the code that uses `ops` need not check
  // each pointer.
  reg.installed = resampler != nullptr && resampler->create != nullptr &&
                  resampler->convert != nullptr && resampler->reset != nullptr &&
                  resampler->destroy != nullptr;
  reg.ops = reg.installed ? *resampler : ExtAudioResampler{};
  reg.context = reg.installed ? context : nullptr;
}

OSStatus ExtAudioFileOpenURL(const char* path, ExtAudioFileRef* out) {
  if (path == nullptr || out == nullptr) return kAudio_ParamError;
  // ReadWav answers only yes or no; opening the file here first tells a file that cannot be opened
  // from one with the wrong contents.
  FILE* probe = fopen(path, "rb");
  if (probe == nullptr) return kAudioFileFileNotFoundError;
  fclose(probe);
  VirtualExtAudioFile* f = new (std::nothrow) VirtualExtAudioFile();
  if (f == nullptr) return kExtAudioFileError_NoMemory;
  if (!ReadWav(path, &f->wav) || f->wav.channels < 1 || f->wav.rate < 1) {
    delete f;
    return kAudioFileInvalidFileError;
  }
  // A data chunk that ends inside a frame keeps its whole frames only.
  f->lengthFrames = static_cast<int64_t>(f->wav.samples.size()) / f->wav.channels;
  *out = f;
  return kNoErr;
}

OSStatus ExtAudioFileGetProperty(ExtAudioFileRef file, uint32_t id, uint32_t* ioSize, void* out) {
  if (file == nullptr || ioSize == nullptr || out == nullptr) return kAudio_ParamError;
  if (id == kExtAudioFileProperty_FileDataFormat || id == kExtAudioFileProperty_ClientDataFormat) {
    if (*ioSize != sizeof(AudioStreamBasicDescription))
      return kExtAudioFileError_InvalidPropertySize;
    AudioStreamBasicDescription d;
    if (id == kExtAudioFileProperty_FileDataFormat) {
      EfFileFormat(file, &d);
    } else {
      // There is no default client format to report; one must have been set successfully.
      if (!file->clientSet) return kExtAudioFileError_InvalidOperationOrder;
      d = file->client;
    }
    memcpy(out, &d, sizeof(d));
    return kNoErr;
  }
  if (id == kExtAudioFileProperty_FileLengthFrames) {
    if (*ioSize != sizeof(int64_t)) return kExtAudioFileError_InvalidPropertySize;
    memcpy(out, &file->lengthFrames, sizeof(int64_t));
    return kNoErr;
  }
  return kExtAudioFileError_InvalidProperty;
}

OSStatus ExtAudioFileSetProperty(ExtAudioFileRef file, uint32_t id, uint32_t size,
                                 const void* data) {
  if (file == nullptr || data == nullptr) return kAudio_ParamError;
  if (id != kExtAudioFileProperty_ClientDataFormat) return kExtAudioFileError_InvalidProperty;
  if (size != sizeof(AudioStreamBasicDescription)) return kExtAudioFileError_InvalidPropertySize;
  AudioStreamBasicDescription d;
  // Copied into a local record, so `data` needs no particular alignment.
  memcpy(&d, data, sizeof(d));
  return EfSetClient(file, d);
}

// Drains what is left in `out` before converting another block, so requests need not match the
// block size; the surplus waits for the next call.
OSStatus ExtAudioFileRead(ExtAudioFileRef file, uint32_t* ioFrames, AudioBufferList* data) {
  if (file == nullptr || ioFrames == nullptr || data == nullptr || data->mNumberBuffers < 1 ||
      data->mBuffers[0].mData == nullptr) {
    return kAudio_ParamError;
  }
  if (!file->clientSet) return kExtAudioFileError_InvalidOperationOrder;
  // Room in whole 16-bit samples; an odd last byte is left unused.
  uint32_t room = data->mBuffers[0].mDataByteSize / 2;
  const uint32_t wanted = *ioFrames < room ? *ioFrames : room;
  int16_t* dest = static_cast<int16_t*>(data->mBuffers[0].mData);
  uint32_t done = 0;
  while (done < wanted) {
    // A short last block can round to 0 client frames. The loop then copies nothing, comes back
    // here, and EfFill reports the end.
    if (file->outHead >= file->outCount && !EfFill(file)) break;
    const uint32_t have = static_cast<uint32_t>(file->outCount - file->outHead);
    const uint32_t n = have < wanted - done ? have : wanted - done;
    memcpy(dest + done, file->out + file->outHead, n * sizeof(int16_t));
    file->outHead += static_cast<int32_t>(n);
    done += n;
  }
  *ioFrames = done;
  data->mBuffers[0].mDataByteSize = done * 2;
  return kNoErr;
}

OSStatus ExtAudioFileSeek(ExtAudioFileRef file, int64_t frameOffset) {
  if (file == nullptr) return kAudio_ParamError;
  if (!file->clientSet) return kExtAudioFileError_InvalidOperationOrder;
  const int64_t from = file->FileRate();
  const int64_t to = file->ClientRate();
  // The length is scaled to client frames: 44100 file frames at a 48000 client rate allow offsets
  // 0 to 48000. The end itself is valid, and the next read delivers 0 frames.
  if (frameOffset < 0 || frameOffset > file->lengthFrames * to / from) {
    return kExtAudioFileError_InvalidSeek;
  }
  // Rounds down to a file frame: with those rates, client frame 1 lands on file frame 0.
  file->position = frameOffset * from / to;
  // Samples already converted belong to the old place and must not be delivered after the move;
  // the converter's history is cleared for the same reason.
  file->outHead = file->outCount = 0;
  if (file->resampler != nullptr) file->ops.reset(file->resampler);
  return kNoErr;
}

OSStatus ExtAudioFileDispose(ExtAudioFileRef file) {
  if (file == nullptr) return kAudio_ParamError;
  // The destructor frees the converter and buffers through DropConversion; the reference is
  // invalid from here on.
  delete file;
  return kNoErr;
}

}  // namespace audio
}  // namespace platform
