// Seams of the aux session's receive side (rtc_aux_downstream_pending.h).
//
// What does not run yet: remote shares are not received. A slot never
// takes a share, so the session's down-stream list steering closes nothing
// and every description it tries to add is refused by its slot.
#include "media/dataconf/rtc_aux_downstream_pending.h"

#include <atomic>
#include <new>

#include "media/common/media_log.h"

namespace {

std::atomic<CRTCAuxDownStream::Factory> g_auxDownStreamFactory{nullptr};
std::atomic<bool> g_auxDownStreamNoted{false};

void NoteDownStreamMissing() {
  if (!g_auxDownStreamNoted.exchange(true)) {
    MEDIA_LOG(kLogWarning, "the aux down stream (remote shares) is not available in this build");
  }
}

}  // namespace

void CRTCAuxDownStream::SetFactoryForTesting(Factory factory) { g_auxDownStreamFactory.store(factory); }

CRTCAuxDownStream* CRTCAuxDownStream::Make(CMediaAux* owner) {
  const Factory factory = g_auxDownStreamFactory.load();
  if (factory != nullptr) {
    return factory(owner);
  }
  return new (std::nothrow) CRTCAuxDownStream(owner);
}

int32_t CRTCAuxDownStream::OpenDownStreamAux(const AuxDownStreamDesc&) {
  NoteDownStreamMissing();
  return -1;
}

void CRTCAuxDownStream::CloseDownStreamAux(uint32_t) {
  m_auxOpened.store(0);
  m_userNo.store(0);
}

int32_t CRTCAuxDownStream::OpenDownStreamTrox(const AuxDownStreamParams&) {
  NoteDownStreamMissing();
  return -1;
}

void CRTCAuxDownStream::CloseDownStreamTrox() {
  m_isStarted.store(0);
  m_ssrc.store(0);
}

void CRTCAuxDownStream::UpdateDownStream(const AuxDownStreamDesc&) {}
