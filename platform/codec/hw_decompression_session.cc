/*
 * Puts reference counting, argument checks and a one-way invalidated flag in front of a table of
 * backend functions that does the decoding. Creation picks the table once, and the session keeps
 * it for life. A sample goes through DecodeFrame to the backend, which hands pictures back through
 * EmitOutput to the creator's callback. No lock is taken here: the session fields that change
 * after creation are atomics.
 */
#include "platform/codec/hw_decompression_session.h"

#include <atomic>
#include <new>

#include "platform/codec/hw_session_internal.h"

namespace platform {
namespace codec {

struct HwDecompressionSession {
  std::atomic<int32_t> references{1};
  const HwSessionBackend* backend = nullptr;
  // Belongs to the backend: set by its create, passed back to its other calls and given up in its
  // destroy. It may stay null, as it does with the fake.
  void* state = nullptr;
  HwFormatDescription* format = nullptr;
  uint32_t pixel_format = 0;
  HwDecompressionOutputCallback callback = nullptr;
  void* output_reference = nullptr;
  std::atomic<bool> invalidated{false};
};

namespace {
std::atomic<int32_t> g_live_decompression{0};
}  // namespace

int32_t HwDecompressionSessionCreate(HwFormatDescription* format, uint32_t pixel_format,
                                     HwDecompressionOutputCallback callback,
                                     void* output_reference, HwDecompressionSession** out) {
  if (out == nullptr || format == nullptr) return kHwStatusBadArgument;
  *out = nullptr;
  const HwSessionBackend* backend = HwChosenBackend();
  if (backend == nullptr) return kHwStatusNoHardware;
  auto* session = new (std::nothrow) HwDecompressionSession;
  if (session == nullptr) return kHwStatusNoMemory;
  session->backend = backend;
  session->pixel_format = pixel_format;
  session->callback = callback;
  session->output_reference = output_reference;
  // The session's format is still null during this call, so the backend gets it as an argument. On
  // failure its destroy is not called, so it must leave nothing behind in state.
  const int32_t status =
      backend->decompression_create(session, format, pixel_format, &session->state);
  if (status != kHwStatusOk) {
    delete session;
    return status;
  }
  // Retained only after the backend has accepted, which lets the failure path above delete the
  // session without releasing a format.
  HwFormatDescriptionRetain(format);
  session->format = format;
  g_live_decompression.fetch_add(1);
  *out = session;
  return kHwStatusOk;
}

void HwDecompressionSessionRetain(HwDecompressionSession* session) {
  if (session != nullptr) session->references.fetch_add(1);
}

void HwDecompressionSessionRelease(HwDecompressionSession* session) {
  // fetch_sub answers the count before the subtraction: with two references the first release sees
  // 2 and returns, the second sees 1 and tears down.
  if (session == nullptr || session->references.fetch_sub(1) != 1) return;
  HwDecompressionSessionInvalidate(session);
  // Comes before the format's release, so the session still holds its format reference while the
  // backend tears down.
  session->backend->decompression_destroy(session->state);
  HwFormatDescriptionRelease(session->format);
  delete session;
  g_live_decompression.fetch_sub(1);
}

int32_t HwDecompressionSessionSetProperty(HwDecompressionSession* session, HwPropertyKey key,
                                          const HwPropertyValue& value) {
  // The range check matters to backends that use the key as an index, as the fake does with
  // property_status.
  if (session == nullptr || key < 0 || key >= kHwPropertyCount) return kHwStatusBadArgument;
  if (session->invalidated.load()) return kHwStatusInvalidSession;
  return session->backend->decompression_set_property(session->state, key, value);
}

int32_t HwDecompressionSessionDecodeFrame(HwDecompressionSession* session,
                                          HwSampleBuffer* sample, uint32_t /*flags*/,
                                          void* frame_reference, uint32_t* info_flags_out) {
  uint32_t flags = 0;
  if (info_flags_out != nullptr) *info_flags_out = 0;
  if (session == nullptr || sample == nullptr) return kHwStatusBadArgument;
  if (session->invalidated.load()) return kHwStatusInvalidSession;
  const int32_t status =
      session->backend->decompression_decode(session, session->state, sample, frame_reference,
                                             &flags);
  if (info_flags_out != nullptr) *info_flags_out = flags;
  return status;
}

void HwDecompressionSessionInvalidate(HwDecompressionSession* session) {
  // The exchange lets one caller through, so the backend is invalidated once even if calls race or
  // the last release follows an explicit call.
  if (session != nullptr && !session->invalidated.exchange(true)) {
    session->backend->decompression_invalidate(session->state);
  }
}

HwFormatDescription* HwDecompressionSessionGetFormat(const HwDecompressionSession* session) {
  return session != nullptr ? session->format : nullptr;
}

uint32_t HwDecompressionSessionGetPixelFormat(const HwDecompressionSession* session) {
  return session != nullptr ? session->pixel_format : 0;
}

// Backends call this to deliver a picture; the caller keeps its own reference to the image.
// Without a callback the picture is ignored, and the duration is reported as invalid.
void HwDecompressionSessionEmitOutput(HwDecompressionSession* session, void* frame_reference,
                                      int32_t status, uint32_t info_flags,
                                      graphics::PixelBuffer* image, HwTime presentation) {
  if (session != nullptr && session->callback != nullptr) {
    session->callback(session->output_reference, frame_reference, status, info_flags, image,
                      presentation, kHwTimeInvalid);
  }
}

int32_t HwCodecLiveDecompressionSessions() { return g_live_decompression.load(); }

}  // namespace codec
}  // namespace platform
