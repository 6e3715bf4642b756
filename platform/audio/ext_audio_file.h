// The platform's extended audio file service, as the engine's compressed-file
// reader uses it: open a file by path, read its data format and length, set
// the client data format (16-bit signed mono PCM at a chosen rate), read
// frames in that format, seek back, dispose.
//
// The platform decodes MP3, AAC and friends in its own codecs; these machines
// have none, so this stand-in reads 16-bit PCM WAV files only (any rate, any
// channel count) and answers kAudioFileInvalidFileError for everything else.
// Channels are mixed down to the client's mono. The rate conversion is not
// done here: whoever needs one registers a resampler with
// ExtAudioFileSetResampler (the engine's file layer installs the engine's own
// before its first open), and a client rate that differs from the file's is
// refused with kExtAudioFileError_InvalidDataFormat while none is installed.
//
// The whole file is loaded at open and the conversion buffers are made when
// the client format is set; reading and seeking allocate nothing.
//
// Threads: one file reference is used by one thread at a time; different
// references may be used from different threads. The resampler registration
// may happen at any time; a file takes the registration in force when its
// client format is set.
#ifndef PLATFORM_AUDIO_EXT_AUDIO_FILE_H
#define PLATFORM_AUDIO_EXT_AUDIO_FILE_H

#include <cstdint>

#include "platform/audio/audio_unit.h"

namespace platform {
namespace audio {

// Properties: the file's own format (an AudioStreamBasicDescription), the
// format reads deliver (the same record, set by the client) and the file's
// length in frames at its own rate (an int64_t).
constexpr uint32_t kExtAudioFileProperty_FileDataFormat = FourCC('f', 'f', 'm', 't');
constexpr uint32_t kExtAudioFileProperty_ClientDataFormat = FourCC('c', 'f', 'm', 't');
constexpr uint32_t kExtAudioFileProperty_FileLengthFrames = FourCC('#', 'f', 'r', 'm');

// Results besides kNoErr and kAudio_ParamError.
constexpr OSStatus kAudioFileFileNotFoundError = -43;
constexpr OSStatus kAudioFileInvalidFileError = static_cast<OSStatus>(FourCC('d', 't', 'a', '?'));
constexpr OSStatus kExtAudioFileError_InvalidProperty = -66561;
constexpr OSStatus kExtAudioFileError_InvalidPropertySize = -66562;
constexpr OSStatus kExtAudioFileError_NonPCMClientFormat = -66563;
constexpr OSStatus kExtAudioFileError_InvalidOperationOrder = -66565;
constexpr OSStatus kExtAudioFileError_InvalidDataFormat = -66566;
constexpr OSStatus kExtAudioFileError_InvalidSeek = -66568;
// The stand-in could not get memory for the file or its buffers.
constexpr OSStatus kExtAudioFileError_NoMemory = -108;

// A sample-rate converter for 16-bit mono PCM, supplied by the caller.
// `create` makes one converting exactly `inFrames` samples at `fromRate` into
// exactly `outFrames` samples at `toRate` per `convert` (0 and *state, else
// non-zero); `reset` clears its history (a new stream starts); `destroy`
// frees it. `convert` and `reset` must not allocate.
struct ExtAudioResampler {
  int32_t (*create)(void* context, int32_t fromRate, int32_t toRate, int32_t inFrames,
                    int32_t outFrames, void** state);
  int32_t (*convert)(void* state, const int16_t* in, int16_t* out);
  void (*reset)(void* state);
  void (*destroy)(void* state);
};

// Installs (or, with null, removes) the converter files use from their next
// client-format change on. `resampler` is copied; `context` is handed to its
// `create`.
void ExtAudioFileSetResampler(const ExtAudioResampler* resampler, void* context);

struct VirtualExtAudioFile;
using ExtAudioFileRef = VirtualExtAudioFile*;

// Opens `path`: kNoErr and *out; kAudioFileFileNotFoundError when the file
// cannot be opened; kAudioFileInvalidFileError for a file that is not a
// well-formed RIFF/WAVE image of 16-bit PCM (a chunk running past the end,
// a missing format, another sample format); kAudio_ParamError for null
// arguments; kExtAudioFileError_NoMemory.
OSStatus ExtAudioFileOpenURL(const char* path, ExtAudioFileRef* out);
// Copies a property into `out`, whose size `*ioSize` must be the property's
// (then kNoErr); kExtAudioFileError_InvalidPropertySize or _InvalidProperty.
OSStatus ExtAudioFileGetProperty(ExtAudioFileRef file, uint32_t id, uint32_t* ioSize, void* out);
// Sets the client data format: 'lpcm', signed integer, 16 bits, 1 channel,
// 2 bytes per frame and packet, 1 frame per packet, 8000..48000 Hz. Other
// shapes answer kExtAudioFileError_NonPCMClientFormat or _InvalidDataFormat.
OSStatus ExtAudioFileSetProperty(ExtAudioFileRef file, uint32_t id, uint32_t size,
                                 const void* data);
// Reads up to *ioFrames client frames into the first buffer (never more than
// its mDataByteSize holds); *ioFrames and mDataByteSize then say how many were
// delivered, 0 at the end of the file. The last frames of a file whose
// conversion works in blocks come out as one shorter delivery.
// kExtAudioFileError_InvalidOperationOrder before the client format is set.
OSStatus ExtAudioFileRead(ExtAudioFileRef file, uint32_t* ioFrames, AudioBufferList* data);
// Moves to client frame `frameOffset` (0..the file's length in client
// frames): kNoErr or kExtAudioFileError_InvalidSeek.
OSStatus ExtAudioFileSeek(ExtAudioFileRef file, int64_t frameOffset);
// Closes the file and frees everything it holds. kAudio_ParamError for null.
OSStatus ExtAudioFileDispose(ExtAudioFileRef file);

}  // namespace audio
}  // namespace platform

#endif  // PLATFORM_AUDIO_EXT_AUDIO_FILE_H
