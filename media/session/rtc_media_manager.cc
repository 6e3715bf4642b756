#include "media/session/rtc_media_manager.h"

#include <new>

#include <cstring>
#include <vector>

#include "media/audio/rtc_audio.h"
#include "media/common/media_log.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/rtc_media_dataconf.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_capture.h"
#include "platform/os/heap_return.h"
#include "support/thread/callback_slot.h"

namespace {

uint32_t NextId(uint32_t id) { return id >= kMediaIdLast ? 1u : id + 1u; }

}  // namespace

// Never destroyed: threads of the engines may still look sessions up while
// the process exits.
CMediaManager& MediaManager() {
  static CMediaManager* manager = new CMediaManager();
  return *manager;
}

CMedia* GetMediaObject(uint32_t id) { return MediaManager().GetMedia(id); }

void ReleaseMediaObject(CMedia* media) { MediaManager().ReleaseMedia(media); }

namespace {

// The camera `capture` is on now, the request of a search for the sessions
// sharing it. Per frame of every capture: one on no camera (a picture, an
// external source) shares it with nobody, and costs no lock to say so.
bool CurrentCameraRequest(const CRTCVideoCapture* capture, RtcCurrentCameraInfo* request) {
  return capture->HasCurrentCamera() && capture->GetCurrentCameraInfo(request) == 0;
}

// The capture of `media` when it is on the camera `request` names (the ids
// compared whole, bounded: a record filled elsewhere need not end its text).
const CRTCVideoCapture* CaptureOnCamera(const CMedia* media, const RtcCurrentCameraInfo& request) {
  const CRTCVideoCapture* capture = media->GetVideoCapture();
  RtcCurrentCameraInfo current;
  if (capture == nullptr || capture->GetCurrentCameraInfo(&current) != 0 ||
      strncmp(current.szCameraID, request.szCameraID, sizeof(current.szCameraID)) != 0) {
    return nullptr;
  }
  return capture;
}

}  // namespace

CMedia* GetAnotherMediaObjectByCameraInfo(uint32_t sessionId, CRTCVideoCapture* capture) {
  if (capture == nullptr) {
    MEDIA_LOG(kLogError, "reqCameraInfo is null.");
    return nullptr;
  }
  RtcCurrentCameraInfo request;
  if (!CurrentCameraRequest(capture, &request)) {
    return nullptr;
  }
  return MediaManager().GetAnotherMediaObjectByCameraInfo(sessionId, &request);
}

size_t GetOtherMediaObjectsByCameraInfo(uint32_t sessionId, CRTCVideoCapture* capture,
                                        CMedia** out, size_t max) {
  RtcCurrentCameraInfo request;
  if (capture == nullptr || out == nullptr || max == 0 || !CurrentCameraRequest(capture, &request)) {
    return 0;
  }
  return MediaManager().GetOtherMediaObjectsByCameraInfo(sessionId, &request, out, max);
}

bool CMediaManager::IdInUseLocked(uint32_t id) const {
  return m_sessions.count(id) != 0 || m_leaving.count(id) != 0 || m_auxSessions.count(id) != 0 ||
         m_dataConfSessions.count(id) != 0;
}

template <typename Map>
uint32_t CMediaManager::ReserveIdLocked(Map& reserveIn) {
  const size_t inUse = m_sessions.size() + m_auxSessions.size() + m_dataConfSessions.size();
  uint32_t candidate = NextId(m_uiLastId);
  for (size_t tried = 0; tried <= inUse && IdInUseLocked(candidate); ++tried) {
    candidate = NextId(candidate);
  }
  uint32_t id = kMediaIdNone;
  if (!IdInUseLocked(candidate)) {
    try {
      reserveIn.emplace(candidate, nullptr);
      id = candidate;
    } catch (const std::bad_alloc&) {
      id = kMediaIdNone;
    }
  }
  m_uiLastId = candidate;
  return id;
}

uint32_t CMediaManager::CreatMedia(CMedia** out, uint32_t type) {
  if (out != nullptr) {
    *out = nullptr;
  }
  // The id is chosen and reserved (an empty entry) under the lock, so two
  // creations never pick the same id and an id still in use after the
  // counter wrapped is skipped instead of being handed out twice.
  m_sessionLock.WriteLock();
  const uint32_t id = ReserveIdLocked(m_sessions);
  m_sessionLock.WriteUnlock();
  if (id == kMediaIdNone) {
    MEDIA_LOG(kLogError, "new media object failed");
    return kMediaIdNone;
  }

  CMedia* media = new (std::nothrow) CMedia(id, type);
  m_sessionLock.WriteLock();
  if (media == nullptr) {
    m_sessions.erase(id);
  } else {
    m_sessions[id] = media;  // the reserved entry exists: no allocation
  }
  m_sessionLock.WriteUnlock();
  if (media == nullptr) {
    MEDIA_LOG(kLogError, "new media object failed");
    return kMediaIdNone;
  }
  if (out != nullptr) {
    *out = media;
  }
  return id;
}

void CMediaManager::DeleteMedia(uint32_t id) {
  m_sessionLock.WriteLock();
  auto it = m_sessions.find(id);
  if (it == m_sessions.end() || it->second == nullptr) {
    m_sessionLock.WriteUnlock();
    MEDIA_LOG(kLogError, "Media Id[%u] is not in map do not need delete!", id);
    return;
  }
  CMedia* media = it->second;
  // Its teardown runs when its last reference goes, maybe much later on the
  // media thread; the application hears nothing of it from here on.
  media->EndDeliveries();
  // Moved aside with its own node: deleting allocates nothing.
  auto node = m_sessions.extract(it);
  m_leaving.insert(std::move(node));
  if (m_sessions.empty()) {
    MEDIA_LOG(kLogInfo, "all media objs have deleted, stop max spokesman timer!");
  }
  m_sessionLock.WriteUnlock();
  ReleaseMedia(media);
}

CMedia* CMediaManager::GetMedia(uint32_t id) {
  if (id == kMediaIdNone) {
    MEDIA_LOG(kLogError, "MediaId is invalid");
    return nullptr;
  }
  CMedia* media = nullptr;
  m_sessionLock.ReadLock();
  auto it = m_sessions.find(id);
  if (it != m_sessions.end() && it->second != nullptr) {
    media = it->second;
    media->IncRef();
  }
  m_sessionLock.ReadUnlock();
  if (media == nullptr) {
    MEDIA_LOG(kLogError, "Media is null");
  }
  return media;
}

CMedia* CMediaManager::GetTheFirstMedia() {
  CMedia* media = nullptr;
  m_sessionLock.ReadLock();
  for (const auto& entry : m_sessions) {
    if (entry.second != nullptr) {
      media = entry.second;
      media->IncRef();
      break;
    }
  }
  m_sessionLock.ReadUnlock();
  if (media == nullptr) {
    MEDIA_LOG(kLogError, "Media is null!");
  }
  return media;
}

void CMediaManager::ReleaseMedia(CMedia* media) {
  if (media == nullptr) {
    return;
  }
  if (media->DecRef() > 0) {
    return;
  }
  if (rtc_thread::InsideCallOut() && HandOverLastRelease(media)) {
    return;
  }
  DestroyMedia(media);
}

void CMediaManager::DestroyMedia(CMedia* media) {
  m_sessionLock.WriteLock();
  auto it = m_leaving.find(media->GetSessionId());
  if (it != m_leaving.end() && it->second == media) {
    m_leaving.erase(it);
  }
  m_sessionLock.WriteUnlock();
  // The application may free what the session's callbacks used once it is
  // gone: nothing it let through is still running.
  media->WaitForDeliveries();
  if (media->m_pVideo != nullptr) {
    media->m_pVideo->CloseStreamsOfEndingSession();
  }
  if (media->m_pAux != nullptr) {
    media->m_pAux->CloseStreamsOfEndingSession();
  }
  // Its receive and active-speaker threads hold the audio object until a
  // close ends them: without one the object and its threads would stay to
  // the process's end.
  if (media->m_pAudio != nullptr) {
    media->m_pAudio->CloseStreamsOfEndingSession();
  }
  media->DeleteTROXConnection();
  delete media;
  // What the session's call held is freed now: back to the system, or each
  // call would leave its share resident in the arenas of its threads.
  platform::os::ReturnFreedHeap();
}

bool CMediaManager::HandOverLastRelease(CMedia* media) {
  CRTCVideo* video = media->m_pVideo;
  if (video == nullptr) {
    return false;
  }
  media->TakeLastRefBack();
  // The message takes a reference of its own (the session is still found
  // aside); once posted, ours goes and the message's is the last.
  if (video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_RELEASE_SESSION, 0, 0, nullptr, 0) == 0) {
    MEDIA_LOG(kLogInfo, "Media Id[%u] is destroyed on the video thread", media->GetSessionId());
    ReleaseMedia(media);
    return true;
  }
  MEDIA_LOG(kLogInfo, "Media Id[%u] is destroyed at shutdown", media->GetSessionId());
  m_sessionLock.WriteLock();
  media->m_pNextOrphan = m_orphans;
  m_orphans = media;
  m_sessionLock.WriteUnlock();
  return true;
}

void CMediaManager::ReleaseOrphans() {
  m_sessionLock.WriteLock();
  CMedia* orphan = m_orphans;
  m_orphans = nullptr;
  m_sessionLock.WriteUnlock();
  while (orphan != nullptr) {
    CMedia* next = orphan->m_pNextOrphan;
    orphan->m_pNextOrphan = nullptr;
    ReleaseMedia(orphan);
    orphan = next;
  }
}

void CMediaManager::StopAllDeliveries() {
  // Held, so that a deletion made meanwhile (inside one of the deliveries
  // waited for) frees none of them under the wait; the wait itself runs
  // with no registry lock, as such a deletion takes it.
  std::vector<CMedia*> held;
  m_sessionLock.ReadLock();
  held.reserve(m_sessions.size());
  for (const auto& entry : m_sessions) {
    if (entry.second != nullptr) {
      entry.second->IncRef();
      held.push_back(entry.second);
    }
  }
  m_sessionLock.ReadUnlock();
  // A delivery waited for may open what it belongs to (or another
  // session's stream or capture) again: stopped once more, until a wait
  // ends with every session still stopped.
  bool resumed = true;
  while (resumed) {
    for (CMedia* media : held) {
      media->StopDeliveries();
    }
    for (CMedia* media : held) {
      media->WaitForDeliveries();
    }
    resumed = false;
    for (CMedia* media : held) {
      resumed = resumed || media->AnyDelivers();
    }
  }
  for (CMedia* media : held) {
    ReleaseMedia(media);
  }
}

CMedia* CMediaManager::HoldSessionOf(uint32_t id, const void* object) {
  if (id == kMediaIdNone || object == nullptr) {
    return nullptr;
  }
  CMedia* held = nullptr;
  m_sessionLock.ReadLock();
  for (const std::map<uint32_t, CMedia*>* sessions : {&m_sessions, &m_leaving}) {
    auto it = sessions->find(id);
    if (it == sessions->end() || it->second == nullptr) {
      continue;
    }
    CMedia* media = it->second;
    const bool owns = static_cast<const void*>(media->m_pVideo) == object ||
                      static_cast<const void*>(media->m_pAux) == object;
    if (owns && media->TryIncRef()) {
      held = media;
    }
    break;
  }
  m_sessionLock.ReadUnlock();
  return held;
}

void CMediaManager::VisitAll(Visitor visit, void* user) {
  if (visit == nullptr) {
    return;
  }
  // The visits run outside the registry's lock: a visitor takes a
  // session's own locks (its video's message lock, its audio's), and the
  // session's threads take those before they look a session up here, so
  // visiting under the lock would order the two both ways. Each session
  // is held for its visit instead; one being destroyed is left out. A
  // call has few sessions, so the holds fit on the stack.
  constexpr size_t kInline = 32;
  CMedia* inlineHeld[kInline];
  std::vector<CMedia*> moreHeld;
  size_t count = 0;
  m_sessionLock.ReadLock();
  for (const auto& entry : m_sessions) {
    CMedia* media = entry.second;
    if (media == nullptr || !media->TryIncRef()) {
      continue;
    }
    if (count < kInline) {
      inlineHeld[count] = media;
    } else {
      moreHeld.push_back(media);
    }
    ++count;
  }
  m_sessionLock.ReadUnlock();
  for (size_t i = 0; i < count; ++i) {
    CMedia* media = i < kInline ? inlineHeld[i] : moreHeld[i - kInline];
    visit(media, user);
    ReleaseMedia(media);
  }
}

CMedia* CMediaManager::GetAnotherMediaObjectByCameraInfo(uint32_t ownId,
                                                         const RtcCurrentCameraInfo* request) {
  if (request == nullptr) {
    MEDIA_LOG(kLogError, "reqCameraInfo is NULL!");
    return nullptr;
  }
  if (request->szCameraID[0] == '\0') {
    return nullptr;
  }
  CMedia* found = nullptr;
  m_sessionLock.ReadLock();
  for (const auto& entry : m_sessions) {
    if (entry.second == nullptr || entry.first == ownId) {
      continue;
    }
    const CRTCVideoCapture* capture = CaptureOnCamera(entry.second, *request);
    if (capture == nullptr) {
      continue;
    }
    const bool running = capture->IsCaptureStarted() != 0 && capture->GetHandle() != nullptr;
    if (found == nullptr || running) {
      found = entry.second;
    }
    if (running) {
      break;
    }
  }
  if (found != nullptr) {
    found->IncRef();
  }
  m_sessionLock.ReadUnlock();
  return found;
}

size_t CMediaManager::GetOtherMediaObjectsByCameraInfo(uint32_t ownId,
                                                       const RtcCurrentCameraInfo* request,
                                                       CMedia** out, size_t max) {
  if (request == nullptr || out == nullptr || request->szCameraID[0] == '\0') {
    return 0;
  }
  size_t count = 0;
  m_sessionLock.ReadLock();
  for (const auto& entry : m_sessions) {
    if (count == max) {
      break;
    }
    if (entry.second == nullptr || entry.first == ownId ||
        CaptureOnCamera(entry.second, *request) == nullptr) {
      continue;
    }
    entry.second->IncRef();
    out[count++] = entry.second;
  }
  m_sessionLock.ReadUnlock();
  return count;
}

bool CMediaManager::CameraClosedByApplication(uint32_t cameraId) {
  bool closed = false;
  bool open = false;
  RtcCurrentCameraInfo current;
  m_sessionLock.ReadLock();
  for (const std::map<uint32_t, CMedia*>* sessions : {&m_sessions, &m_leaving}) {
    for (const auto& entry : *sessions) {
      const CMedia* media = entry.second;
      if (media == nullptr || media->m_pVideo == nullptr) {
        continue;
      }
      const CRTCVideoCapture* capture = media->m_pVideo->GetCapture();
      if (capture == nullptr || capture->GetCurrentCameraInfo(&current) != 0 ||
          current.szCameraID[0] == '\0') {
        continue;
      }
      current.szCameraID[sizeof(current.szCameraID) - 1] = '\0';
      if (RtcCameraCrcId(current.szCameraID) != cameraId) {
        continue;
      }
      if (media->m_pVideo->CaptureDeliveries().Delivers()) {
        open = true;
      } else {
        closed = true;
      }
    }
  }
  m_sessionLock.ReadUnlock();
  return closed && !open;
}

uint32_t CMediaManager::SessionCount() {
  uint32_t count = 0;
  m_sessionLock.ReadLock();
  for (const auto& entry : m_sessions) {
    if (entry.second != nullptr) {
      ++count;
    }
  }
  m_sessionLock.ReadUnlock();
  return count;
}

void CMediaManager::SetLastIdForTesting(uint32_t lastId) {
  m_sessionLock.WriteLock();
  m_uiLastId = lastId;
  m_sessionLock.WriteUnlock();
}

// ---- aux and data-conference media sessions ----
// Both kinds live in maps of their own and share the id counter; the
// templates below serve either map.

template <typename Session>
uint32_t CMediaManager::CreateCounted(std::map<uint32_t, Session*>& sessions, Session** out) {
  if (out != nullptr) {
    *out = nullptr;
  }
  m_sessionLock.WriteLock();
  const uint32_t id = ReserveIdLocked(sessions);
  m_sessionLock.WriteUnlock();
  if (id == kMediaIdNone) {
    MEDIA_LOG(kLogError, "new media dataconf object failed");
    return kMediaIdNone;
  }
  // Made outside the lock: the session's construction starts its network
  // connection, which must not wait on the registry.
  Session* session = Session::Make(id);
  m_sessionLock.WriteLock();
  if (session == nullptr) {
    sessions.erase(id);
  } else {
    sessions[id] = session;
  }
  m_sessionLock.WriteUnlock();
  if (session == nullptr) {
    MEDIA_LOG(kLogError, "new media dataconf object failed");
    return kMediaIdNone;
  }
  if (out != nullptr) {
    *out = session;
  }
  return id;
}

template <typename Session>
void CMediaManager::DeleteCounted(std::map<uint32_t, Session*>& sessions, uint32_t id) {
  m_sessionLock.WriteLock();
  auto it = sessions.find(id);
  if (it == sessions.end() || it->second == nullptr) {
    m_sessionLock.WriteUnlock();
    MEDIA_LOG(kLogError, "Media Id[%u] is not in map do not need delete!", id);
    return;
  }
  Session* session = it->second;
  sessions.erase(it);
  m_sessionLock.WriteUnlock();
  if (session->m_useCount.DecRef() != 0) {
    MEDIA_LOG(kLogInfo, "Media Id[%u] ref is not zero", id);
    return;
  }
  SessionLastRelease<Session>::Destroy(session);
}

template <typename Session>
Session* CMediaManager::GetCounted(std::map<uint32_t, Session*>& sessions, uint32_t id) {
  if (id == kMediaIdNone) {
    MEDIA_LOG(kLogError, "MediaId is invalid");
    return nullptr;
  }
  Session* session = nullptr;
  m_sessionLock.ReadLock();
  auto it = sessions.find(id);
  if (it != sessions.end() && it->second != nullptr) {
    session = it->second;
    session->IncRef();
  }
  m_sessionLock.ReadUnlock();
  if (session == nullptr) {
    MEDIA_LOG(kLogError, "Media is null");
  }
  return session;
}

template <typename Session>
bool CMediaManager::HoldsCounted(std::map<uint32_t, Session*>& sessions, uint32_t id, const Session* session) {
  m_sessionLock.ReadLock();
  auto it = sessions.find(id);
  const bool holds = it != sessions.end() && it->second == session;
  m_sessionLock.ReadUnlock();
  return holds;
}

uint32_t CMediaManager::CreateMediaAux(CMediaAux** out) { return CreateCounted(m_auxSessions, out); }
void CMediaManager::DeleteMediaAux(uint32_t id) { DeleteCounted(m_auxSessions, id); }
CMediaAux* CMediaManager::GetMediaAux(uint32_t id) { return GetCounted(m_auxSessions, id); }
bool CMediaManager::HoldsMediaAux(uint32_t id, const CMediaAux* session) {
  return HoldsCounted(m_auxSessions, id, session);
}

uint32_t CMediaManager::CreateMediaDataConf(CMediaDataConf** out) { return CreateCounted(m_dataConfSessions, out); }
void CMediaManager::DeleteMediaDataConf(uint32_t id) { DeleteCounted(m_dataConfSessions, id); }
CMediaDataConf* CMediaManager::GetMediaDataConf(uint32_t id) { return GetCounted(m_dataConfSessions, id); }
bool CMediaManager::HoldsMediaDataConf(uint32_t id, const CMediaDataConf* session) {
  return HoldsCounted(m_dataConfSessions, id, session);
}
