/*
 * Turns still pictures into video frames and video frames into still pictures for capturers and
 * renderers. A capture snapshot hangs a stack object on the capturer as a frame callback, sleeps
 * until the delivering thread has copied one frame into it, then converts that frame into a
 * malloc'ed picture. In the other direction, a caller's JPEG or raw I420 bytes are copied into a
 * local frame, which is passed to the capturer or renderer. Operations that name an error store it
 * in one atomic slot shared by the whole facet, so a later failure overwrites an earlier one and a
 * success leaves the old value standing.
 */
#include "video_engine/video_engine/vie_file_impl.h"

#include <cstdlib>
#include <cstring>

#include "platform/os/step_clock.h"
#include "support/securec/securec.h"
#include "video_engine/common_video/jpeg/jpeg.h"
#include "video_engine/system/codec_memory.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/encoded_image.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_input_manager.h"

namespace oxe_engine {

// ---- conversions --------------------------------------------------------

int32_t ConvertJPEGToVideoFrame(int32_t traceId, const ViEPicture& picture, VideoFrame& frame) {
  if (picture.data == nullptr || picture.size == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "could decode file  from jpeg format");
    return -1;
  }
  EncodedImage encoded(picture.data, picture.size, picture.size);
  // The decoder's output buffer has to go back through CodecAlignedFree, on the failed decode as
  // well as after the copy.
  ImageBuffer decoded;
  JpegDecoder decoder;
  if (decoder.Decode(encoded, decoded) != kJpegOk) {
    CodecAlignedFree(decoded.buffer);
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "could decode file  from jpeg format");
    return -1;
  }
  // CopyBuffer gives the frame its own bytes, so the decoder's buffer is released before the
  // result is looked at and neither exit leaks it.
  const int32_t copied = frame.CopyBuffer(decoded.buffer, decoded.length);
  CodecAlignedFree(decoded.buffer);
  if (copied != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId,
               " could not convert jpeg's data to i420 format");
    return -1;
  }
  frame.width = decoded.width;
  frame.height = decoded.height;
  frame.rawType = kRawTypeI420;
  return 0;
}

// Serves raw pictures only and does not look at picture.type. With both sides multiples of 8 the
// chroma planes have whole sides and the 3/2 factor is exact: 8x8 gives 64 + 16 + 16 = 96 bytes.
int32_t ConvertPictureToVideoFrame(int32_t traceId, const ViEPicture& picture, VideoFrame& frame) {
  // A side of 0 passes both remainder tests; the bytes == 0 test further down refuses it.
  if (picture.width % 8 != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "image width can not be divided by 8!");
    return -1;
  }
  if (picture.height % 8 != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "image height can not be divided by 8!");
    return -1;
  }
  // Computed in 64 bits so that the comparison with picture.size sees the true need. For
  // 65536x32768 that is 3221225472 bytes; a 32-bit product would wrap and give 1073741824, letting
  // a picture with a third of the data through.
  const uint64_t bytes = static_cast<uint64_t>(picture.width) * picture.height * 3 / 2;
  // The picture must hold what is read from it.
  if (picture.data == nullptr || bytes == 0 || bytes > picture.size ||
      frame.CopyBuffer(picture.data, static_cast<uint32_t>(bytes)) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId,
               "could not copy frame ipicture.data to videoFrame ");
    return -1;
  }
  frame.width = picture.width;
  frame.height = picture.height;
  frame.rawType = kRawTypeI420;
  // A non-zero flag yields a frame that keeps its sides and type but reports no data. The size
  // checks have run by then, so even such a picture must carry its full I420 bytes.
  if (picture.flag != 0) frame.SetLength(0);
  return 0;
}

// ---- snapshot observer ---------------------------------------------------

bool ViECaptureSnapshot::GetSnapshot(VideoFrame& frame, int64_t timeoutMs) {
  // The mutex guards waiting_, arrived_ and pending_ between this waiter and the capturer's
  // delivering thread.
  std::unique_lock<std::mutex> hold(mutex_);
  const int64_t deadline = platform::os::ClockNowMs() + timeoutMs;
  // Testing arrived_ rather than relying on the wake-up alone covers a frame that came between
  // registration and this wait: its notify found nobody waiting.
  const bool got = platform::os::ClockWaitUntilMs(hold, wake_, deadline, [this] { return arrived_; });
  // Cleared on success and time-out alike, still under the mutex, so a delivery that comes late
  // returns without copying anything.
  waiting_ = false;
  if (!got) return false;
  // The swap avoids a second copy of the picture. Whatever buffer the caller's frame held before
  // is now in pending_, and the next line frees it.
  pending_.SwapFrame(frame);
  pending_.FreeBuffer();
  return true;
}

// Runs on the capturer's delivering side and keeps the first frame only; later ones are dropped
// until the callback is deregistered. The copy is needed because the waiter reads the frame after
// this call has returned.
void ViECaptureSnapshot::DeliverFrame(int32_t providerId, VideoFrame& frame, VideoFrame& extra,
                                      int32_t sources, int32_t reserved, int32_t* motion) {
  (void)providerId;
  (void)extra;
  (void)sources;
  (void)reserved;
  (void)motion;
  std::lock_guard<std::mutex> hold(mutex_);
  if (!waiting_ || arrived_) return;
  // An empty frame is not copied but still counts as the arrival. The waiter then wakes at once
  // and GetNextCapturedFrame reports failure instead of sitting out the rest of its time.
  if (frame.Length() != 0 && pending_.CopyFrame(frame) != 0) {
    // No room for a copy: the waiter wakes and finds no frame.
    pending_.SetLength(0);
  }
  arrived_ = true;
  wake_.notify_all();
}

// ---- facet --------------------------------------------------------------

ViEFileImpl::ViEFileImpl(int32_t instanceId, ViEInputManager* inputManager,
                         ViEFileRenderers* renderers)
    : instanceId_(instanceId), inputManager_(inputManager), renderers_(renderers) {}

int32_t ViEFileImpl::TraceId() const { return ViETraceId(instanceId_); }

// The exchange reads and clears in one atomic step, so an error stored by another thread at that
// moment is either returned or kept for the next call, not lost.
int32_t ViEFileImpl::LastError() { return lastError_.exchange(0); }

// Blocks the caller until a frame arrives or the wait runs out. The input manager scope stays open
// throughout, because the capturer pointer is used again after the wait to deregister. Failure is
// reported by -1 alone; no last error is stored.
int32_t ViEFileImpl::GetNextCapturedFrame(int32_t captureId, VideoFrame& frame) {
  ViEInputManagerScoped scoped(*inputManager_);
  ViECapturer* capturer = scoped.Capture(captureId);
  if (capturer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, TraceId(), "videoChannel: %d Invalid", captureId);
    return -1;
  }
  ViECaptureSnapshot snapshot;
  capturer->RegisterFrameCallback(-1, &snapshot);
  // GetSnapshot also returns true for an empty arrival, hence the separate length test.
  const bool got = snapshot.GetSnapshot(frame, kViESnapshotWaitMs) && frame.Length() != 0;
  // Deregistering comes before WaitForDeliveries: first no new delivery can pick up the snapshot,
  // then those already under way are waited out. In the reverse order one could start between the
  // two calls. Both are done after a time-out as well.
  capturer->DeregisterFrameCallback(&snapshot);
  // The snapshot lives on this stack: no fan-out may be inside it when it
  // goes, whatever scope the caller opened.
  capturer->WaitForDeliveries();
  const int32_t traceId = ViETraceId(instanceId_, captureId);
  if (!got) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, traceId, "videoChannel: %dGetNextCapturedFrame failed!",
               captureId);
    return -1;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceWarning, traceId,
             "videoChannel: %dGetNextCapturedFrame successful!", captureId);
  return 0;
}

int32_t ViEFileImpl::PictureFromFrame(VideoFrame& frame, ViEPicture& picture, bool jpeg) {
  return ViEPictureFromI420Frame(instanceId_, frame, picture, jpeg);
}

// picture.data is overwritten without being freed, so the caller must have released an earlier
// picture held in the same record. picture.type is left as the caller set it.
int32_t ViEPictureFromI420Frame(int32_t traceId, VideoFrame& frame, ViEPicture& picture,
                                bool jpeg) {
  // 64 bits: a frame's three planes of a large picture must not wrap to a
  // small copy size.
  const uint64_t triple = static_cast<uint64_t>(frame.width) * frame.height * 3;
  // The product is 0 when either side is 0 and at least 3 otherwise, so this refuses exactly the
  // frames without an area.
  if (triple < 2) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "size 0 to malloc ");
    return -1;
  }
  // The stated sides must be backed by real data: 640x480 needs 921600 / 2 = 460800 bytes in the
  // frame, or the copy below would read past them.
  if (triple / 2 > frame.Length()) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "memcpy_s error");
    return -1;
  }
  const uint32_t rawSize = static_cast<uint32_t>(triple / 2);
  // Allocated with malloc because ReleasePictureData gives it back with free. For a JPEG this
  // raw-sized block is also the upper bound of the stream.
  picture.data = static_cast<uint8_t*>(std::malloc(rawSize));
  if (picture.data == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "Could not gain picture.data malloc ");
    return -1;
  }
  picture.width = frame.width;
  picture.height = frame.height;
  if (memcpy_s(picture.data, rawSize, frame.Buffer(), rawSize) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "memcpy_s error");
  }
  picture.size = rawSize;
  if (!jpeg) return 0;
  ImageBuffer image;
  image.width = frame.width;
  image.height = frame.height;
  // The encoder works on the frame's own memory: length is the raw data going in and size the room
  // available. After the call, size is read as the length of the JPEG stream.
  image.buffer = frame.Buffer();
  image.length = frame.Length();
  image.size = frame.Size();
  JpegEncoder encoder;
  // The encoder writes within the frame's buffer and refuses a stream that
  // would not fit the picture; the copy below is bounded by the picture.
  const int32_t encoded = encoder.EncodeYuv(image);
  // A stream must be strictly smaller than the raw picture. For 640x480, 460799 bytes are accepted
  // and 460800 are refused.
  if (encoded < 0 || image.size >= rawSize ||
      memcpy_s(picture.data, rawSize, image.buffer, image.size) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "Could not encode i420 -> jpeg!");
    // A failed call hands the caller nothing to release.
    std::free(picture.data);
    picture.data = nullptr;
    picture.size = 0;
    return -1;
  }
  // Only the valid byte count shrinks; the allocation keeps its raw size.
  picture.size = image.size;
  return 0;
}

// picture.type is an input here: kViEPictureJpeg asks for a JPEG, and any other value gives raw
// I420.
int32_t ViEFileImpl::GetCaptureDeviceSnapshot(int32_t captureId, ViEPicture& picture) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "GetCaptureDeviceSnapshot %d ", captureId);
  {
    // An early check in a scope of its own, closed before the blocking call. GetNextCapturedFrame
    // looks the capturer up again, so one that vanishes in between still ends in -1.
    ViEInputManagerScoped scoped(*inputManager_);
    if (scoped.Capture(captureId) == nullptr) return -1;
  }
  VideoFrame frame;
  if (GetNextCapturedFrame(captureId, frame) == -1) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, instanceId_,
               "Could not gain acces to capture device %d video frame ", captureId);
    return -1;
  }
  const int32_t result = PictureFromFrame(frame, picture, picture.type == kViEPictureJpeg);
  frame.FreeBuffer();
  return result;
}

// The checks run from cheap to costly, each with its own last error: picture type, capturer,
// conversion, hand-over. The multiple-of-8 rule applies to raw pictures only, since the JPEG path
// does not test the sides.
int32_t ViEFileImpl::SetCaptureDeviceImage(int32_t captureId, const ViEPicture& picture) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "(captureId: %d)", captureId);
  if (picture.type != kViEPictureI420 && picture.type != kViEPictureJpeg) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "(captureId: %d) Not a valid picture type(%d).",
               captureId, picture.type);
    SetLastError(kViEFileBadPicture);
    return -1;
  }
  // Stays open until the return, so that the capturer found here is still covered by it when the
  // converted frame is handed over.
  ViEInputManagerScoped scoped(*inputManager_);
  ViECapturer* capturer = scoped.Capture(captureId);
  if (capturer == nullptr) {
    SetLastError(kViEFileInvalidCapture);
    return -1;
  }
  VideoFrame frame;
  if (picture.type == kViEPictureJpeg) {
    if (ConvertJPEGToVideoFrame(TraceId(), picture, frame) != 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "(captureId: %d) Failed to open file.",
                 captureId);
      SetLastError(kViEFileConvertFailed);
      return -1;
    }
  } else if (ConvertPictureToVideoFrame(TraceId(), picture, frame) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "(captureId: %d) Failed to use picture.",
               captureId);
    SetLastError(kViEFileConvertFailed);
    return -1;
  }
  if (capturer->SetCaptureDeviceImage(frame) != 0) {
    SetLastError(kViEFileSetImageFailed);
    return -1;
  }
  return 0;
}

// Expects data that came from malloc, as the snapshot calls provide. A second release does no
// harm, since free accepts null. The type is reset too, so it must be set again before the record
// is used to request another snapshot.
int32_t ViEFileImpl::ReleasePictureData(ViEPicture& picture) {
  std::free(picture.data);
  picture.data = nullptr;
  picture.size = 0;
  picture.width = 0;
  picture.height = 0;
  picture.type = kViEPictureNone;
  return 0;
}

// The caller provides the output memory, with decoded.size as its capacity; nothing is allocated
// for it here.
int32_t ViEFileImpl::DecodeJpgFile(const ViEPicture& jpeg, ViEPicture& decoded) {
  VideoFrame frame;
  if (ConvertJPEGToVideoFrame(TraceId(), jpeg, frame) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), " Failed to ConvertJPEGToVideoFrame.");
    SetLastError(kViEFileConvertFailed);
    return -1;
  }
  int32_t result = 0;
  // A buffer of exactly the decoded length is enough.
  if (decoded.data == nullptr || decoded.size < frame.Length()) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(),
               "jpg decodedPicture.size :%d <= startImage.Size():%d error",
               static_cast<int32_t>(decoded.size), static_cast<int32_t>(frame.Length()));
    SetLastError(kViEFileBadPicture);
    result = -1;
  } else {
    memcpy_s(decoded.data, decoded.size, frame.Buffer(), frame.Length());
    decoded.width = frame.width;
    decoded.height = frame.height;
    // The capacity is replaced by the number of bytes written. After a 320x240 picture of 115200
    // bytes, a 460800-byte buffer counts as 115200, so the caller must restore size before
    // decoding a larger picture into it.
    decoded.size = frame.Length();
  }
  frame.FreeBuffer();
  return result;
}

// Converts the last picture the window's renderer has shown for the channel, without waiting for a
// new one. Failures return -1 and store no last error.
int32_t ViEFileImpl::GetRenderSnapshot(int32_t channel, void* window, ViEPicture& picture) {
  ViEFileRenderTarget* renderer =
      renderers_ != nullptr ? renderers_->RendererForWindow(window) : nullptr;
  if (renderer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(),
               "the relation between videochannel=%d and window=0x%08llx is wrong!", channel,
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    return -1;
  }
  VideoFrame frame;
  if (renderer->GetLastRenderedFrame(channel, frame) == -1) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(),
               "GetLastRenderedFrame() failed, videoChannel=%d!", channel);
    return -1;
  }
  int32_t result = -1;
  // The renderer can answer successfully and still have no picture; result then keeps its initial
  // -1.
  if (frame.Length() == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, instanceId_, "There are no picture currently!");
  } else {
    // The default differs from the capture snapshot: here every type except kViEPictureI420
    // produces a JPEG.
    result = PictureFromFrame(frame, picture, picture.type != kViEPictureI420);
  }
  frame.FreeBuffer();
  return result;
}

// The picture must be raw I420 with sides that are multiples of 8. A window without a renderer is
// reported as kViEFileBadPicture, and a failed conversion as kViEFileSetImageFailed, not the
// kViEFileConvertFailed that SetCaptureDeviceImage uses.
int32_t ViEFileImpl::SetRenderStartImage(void* window, const ViEPicture& picture) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "SetRenderStartImage");
  ViEFileRenderTarget* renderer =
      renderers_ != nullptr ? renderers_->RendererForWindow(window) : nullptr;
  if (renderer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "the relation between  window=0x%08llx is wrong!",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    SetLastError(kViEFileBadPicture);
    return -1;
  }
  VideoFrame frame;
  if (ConvertPictureToVideoFrame(TraceId(), picture, frame) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), " Failed to use picture.");
    SetLastError(kViEFileSetImageFailed);
    return -1;
  }
  if (renderer->SetRenderStartImage(frame) != 0) {
    SetLastError(kViEFileRenderFailed);
    return -1;
  }
  return 0;
}

int32_t ViEFileImpl::SetRenderTimeoutImage(void* window, const ViEPicture& picture,
                                           int32_t timeoutMs) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "videoChannel");
  if (picture.type != kViEPictureI420) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), " Not a valid picture type.");
    SetLastError(kViEFileBadPicture);
    return -1;
  }
  ViEFileRenderTarget* renderer =
      renderers_ != nullptr ? renderers_->RendererForWindow(window) : nullptr;
  if (renderer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "the relation between window=0x%08llx is wrong!",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    SetLastError(kViEFileBadPicture);
    return -1;
  }
  VideoFrame frame;
  if (ConvertPictureToVideoFrame(TraceId(), picture, frame) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "Failed to use picture.");
    SetLastError(kViEFileSetImageFailed);
    return -1;
  }
  // An out-of-range time-out is corrected and traced, not refused: 10 becomes 33, 20000 becomes
  // 10000, and the call can still return 0. The caller learns of the change only from the trace.
  int32_t timeout = timeoutMs;
  if (timeout < kViETimeoutImageMinMs) {
    timeout = kViETimeoutImageMinMs;
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, TraceId(), " Invalid timeoutMs, using %d.", timeout);
  } else if (timeout > kViETimeoutImageMaxMs) {
    timeout = kViETimeoutImageMaxMs;
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, TraceId(), " Invalid timeoutMs, using %d.", timeout);
  }
  if (renderer->SetTimeoutImage(frame, timeout) != 0) {
    SetLastError(kViEFileTimeoutImageFailed);
    return -1;
  }
  return 0;
}

}  // namespace oxe_engine
