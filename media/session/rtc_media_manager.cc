#include "media/session/rtc_media_manager.h"

#include <new>

#include "media/common/media_log.h"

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

uint32_t CMediaManager::CreatMedia(CMedia** out, uint32_t type) {
  if (out != nullptr) {
    *out = nullptr;
  }
  // The id is chosen and reserved (an empty entry) under the lock, so two
  // creations never pick the same id and an id still in use after the
  // counter wrapped is skipped instead of being handed out twice.
  uint32_t id = kMediaIdNone;
  m_sessionLock.WriteLock();
  uint32_t candidate = NextId(m_uiLastId);
  for (size_t tried = 0; tried <= m_sessions.size() && m_sessions.count(candidate) != 0; ++tried) {
    candidate = NextId(candidate);
  }
  if (m_sessions.count(candidate) == 0) {
    try {
      m_sessions.emplace(candidate, nullptr);
      id = candidate;
    } catch (const std::bad_alloc&) {
      id = kMediaIdNone;
    }
  }
  m_uiLastId = candidate;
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
  m_sessions.erase(it);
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
  media->DeleteTROXConnection();
  delete media;
}

void CMediaManager::VisitAll(Visitor visit, void* user) {
  if (visit == nullptr) {
    return;
  }
  m_sessionLock.ReadLock();
  for (const auto& entry : m_sessions) {
    if (entry.second != nullptr) {
      visit(entry.second, user);
    }
  }
  m_sessionLock.ReadUnlock();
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
