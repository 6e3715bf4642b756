// CMediaManager: the process-wide registry of media sessions.
//
// It maps session ids to CMedia objects and hands out counted references:
// GetMedia takes one under the registry's read lock (so a session found in
// the map cannot be destroyed before its finder holds it), ReleaseMedia
// drops one and destroys the session, on the releasing thread and outside
// any registry lock, when it was the last. Deleting a session only removes
// it from the map and drops the registry's own reference; until its last
// reference is gone it is kept aside (no longer found by its id), so that
// work its own objects hand to a media queue can still hold it
// (HoldSessionOf) and the session's connections and SRTP holder outlive
// that work.
//
// Ids run 1, 2, ...; after 4,294,967,294 they start again at 1, and an id
// still held by a live session is skipped, so a new session never collides
// with an old one. 0 and 4,294,967,295 are never handed out; 0 stands for
// "no session" in every lookup.
//
// The session lock guards only the map and the id counter; it is held for
// map changes and lookups, never while a session's own work runs. Lookups
// and the visits allocate nothing.
#ifndef MEDIA_SESSION_RTC_MEDIA_MANAGER_H
#define MEDIA_SESSION_RTC_MEDIA_MANAGER_H

#include <cstdint>
#include <map>

#include "media/common/media_lock.h"
#include "media/session/rtc_media.h"

class CMediaAux;
class CMediaDataConf;
class CRTCVideoCapture;
struct RtcCurrentCameraInfo;

constexpr uint32_t kMediaIdNone = 0;
// The last id handed out before the counter wraps back to 1.
constexpr uint32_t kMediaIdLast = 0xFFFFFFFEu;

class CMediaManager {
 public:
  CMediaManager() = default;
  CMediaManager(const CMediaManager&) = delete;
  CMediaManager& operator=(const CMediaManager&) = delete;

  // Creates a session of `type`: its id, and the session through `out` (may
  // be null); 0 when it could not be made (the id is used up).
  uint32_t CreatMedia(CMedia** out, uint32_t type);
  // Removes the session and drops the registry's reference.
  void DeleteMedia(uint32_t id);
  // The session with one reference taken, or null ("MediaId is invalid" for
  // 0, "Media is null" for an absent id).
  CMedia* GetMedia(uint32_t id);
  // The session with the lowest id, with one reference taken, or null.
  CMedia* GetTheFirstMedia();
  // Drops one reference; at 0 destroys the session, except inside a call
  // out of the layer (a delivery to the application, an engine callback):
  // the session's teardown waits for its own threads' deliveries and may
  // end the thread it runs on, so there the last reference is handed to the
  // video queue, which destroys the session once it reaches it (or, while
  // the queue is being shut down, kept for ReleaseOrphans).
  void ReleaseMedia(CMedia* media);
  // Destroys the sessions whose last reference found no queue to take it.
  // Outside every call out (MEDIA_Uninit, once the queues have stopped).
  void ReleaseOrphans();
  // MEDIA_Uninit with sessions still there, outside every call out and
  // before the queues stop: stops the deliveries of every session (its
  // streams, capture, audio and their events, as their closes would) and
  // returns once those let through before on other threads have returned,
  // so that nothing of a session reaches the application once the
  // shutdown returned. The sessions stay; an open after the next start
  // lets one deliver again.
  void StopAllDeliveries();
  // The session `id` whose video or auxiliary object is `object`, also
  // after MEDIA_DeleteSession removed it while it still lives, with one
  // reference taken; null when it is gone (or being destroyed). For work
  // the object posts to a media queue: the reference keeps what the session
  // owns and the object uses until that work has run.
  CMedia* HoldSessionOf(uint32_t id, const void* object);

  // Calls `visit(media, user)` for every session in ascending id order,
  // each held for its visit and visited outside the registry's lock (a
  // session being destroyed is left out). `visit` may take the session's
  // own locks; it must not create or delete sessions.
  typedef void (*Visitor)(CMedia* media, void* user);
  void VisitAll(Visitor visit, void* user);

  uint32_t SessionCount();

  // True when the application closed the capture of every session whose
  // capture is on the camera with CRC id `cameraId` (a deleted session's
  // included), and there is at least one: that camera's notices are no
  // longer its news. Under the read lock; allocates nothing.
  bool CameraClosedByApplication(uint32_t cameraId);

  // Another session than `ownId` whose video capture currently uses the
  // camera of `request` (the camera ids compared as exact texts; the names
  // are not), with one reference taken (release it with ReleaseMedia); null
  // when there is none. Of several (three sessions or more on one camera),
  // the first in id order whose capture runs on an engine capture, else the
  // first: a session that joins the camera joins the engine capture that
  // runs it, not one still opening or stopped. A request without a camera
  // id (a picture or external capture) shares nothing. A null request logs
  // "reqCameraInfo is NULL!". Under the read lock; allocates nothing.
  CMedia* GetAnotherMediaObjectByCameraInfo(uint32_t ownId, const RtcCurrentCameraInfo* request);
  // Every other session than `ownId` on the camera of `request`, compared as
  // above, in id order: at most `max` of them go to `out`, each with one
  // reference taken. Answers how many. Under the read lock; allocates
  // nothing (a shared camera's pictures go to each of them).
  size_t GetOtherMediaObjectsByCameraInfo(uint32_t ownId, const RtcCurrentCameraInfo* request,
                                          CMedia** out, size_t max);

  // ---- aux media sessions (media/dataconf/rtc_media_aux.h) ----
  // Their ids come from the same counter as the sessions above, so an id
  // names one session of either kind.
  // Makes an aux session under a new id: the id, and the session through
  // `out` (may be null); 0 when none was made ("new media dataconf object
  // failed").
  uint32_t CreateMediaAux(CMediaAux** out);
  // Removes the entry and drops the registry's reference: at 0 the session
  // is deleted here, otherwise by its last holder.
  void DeleteMediaAux(uint32_t id);
  // The aux session with one use reference taken (its DecRef when done),
  // or null ("MediaId is invalid" for 0, "Media is null" when absent).
  CMediaAux* GetMediaAux(uint32_t id);
  // Whether the registry still holds `session` under `id` (no reference
  // taken).
  bool HoldsMediaAux(uint32_t id, const CMediaAux* session);

  // ---- data-conference media sessions (media/dataconf/rtc_media_dataconf.h) ----
  // The same four operations, with the same contracts, for the sessions of
  // the MEDIA_DataConf_ functions.
  uint32_t CreateMediaDataConf(CMediaDataConf** out);
  void DeleteMediaDataConf(uint32_t id);
  CMediaDataConf* GetMediaDataConf(uint32_t id);
  bool HoldsMediaDataConf(uint32_t id, const CMediaDataConf* session);

  // Test control: the id counter's last value.
  void SetLastIdForTesting(uint32_t lastId);

 private:
  // Picks an id free in every map and reserves it in `reserveIn` (a null
  // entry); kMediaIdNone when none could be reserved. Under the write lock.
  template <typename Map>
  uint32_t ReserveIdLocked(Map& reserveIn);
  bool IdInUseLocked(uint32_t id) const;
  // Hands the last reference of `media` (its count at 0) to the video
  // queue or the orphans; false when the session has no video object.
  bool HandOverLastRelease(CMedia* media);
  void DestroyMedia(CMedia* media);
  // The counted-session operations over the map of one kind.
  template <typename Session>
  uint32_t CreateCounted(std::map<uint32_t, Session*>& sessions, Session** out);
  template <typename Session>
  void DeleteCounted(std::map<uint32_t, Session*>& sessions, uint32_t id);
  template <typename Session>
  Session* GetCounted(std::map<uint32_t, Session*>& sessions, uint32_t id);
  template <typename Session>
  bool HoldsCounted(std::map<uint32_t, Session*>& sessions, uint32_t id, const Session* session);

  std::map<uint32_t, CMedia*> m_sessions;  // a null entry is an id being created
  // Deleted sessions that still live (a reference is held), by id.
  std::map<uint32_t, CMedia*> m_leaving;
  CMedia* m_orphans = nullptr;                   // linked through m_pNextOrphan
  std::map<uint32_t, CMediaAux*> m_auxSessions;  // likewise
  std::map<uint32_t, CMediaDataConf*> m_dataConfSessions;  // likewise
  uint32_t m_uiLastId = 0;
  CRTCRWLock m_sessionLock;
};

// The one registry.
CMediaManager& MediaManager();

// Process-wide wrappers every subsystem uses.
CMedia* GetMediaObject(uint32_t id);
void ReleaseMediaObject(CMedia* media);
// The registry's camera search for the current camera of `capture`: another
// session than `sessionId` on the same camera, with one reference taken
// (ReleaseMediaObject when done), or null. A null capture logs
// "reqCameraInfo is null.". Used when two sessions open one camera, so the
// second shares the first one's engine capture.
CMedia* GetAnotherMediaObjectByCameraInfo(uint32_t sessionId, CRTCVideoCapture* capture);
// The same search for every other session on the camera (see
// CMediaManager::GetOtherMediaObjectsByCameraInfo).
size_t GetOtherMediaObjectsByCameraInfo(uint32_t sessionId, CRTCVideoCapture* capture,
                                        CMedia** out, size_t max);

// Holds a session reference for a scope.
class CMediaHold {
 public:
  explicit CMediaHold(uint32_t id) : m_media(GetMediaObject(id)) {}
  ~CMediaHold() {
    if (m_media != nullptr) {
      ReleaseMediaObject(m_media);
    }
  }
  CMediaHold(const CMediaHold&) = delete;
  CMediaHold& operator=(const CMediaHold&) = delete;
  CMedia* get() const { return m_media; }
  CMedia* operator->() const { return m_media; }
  explicit operator bool() const { return m_media != nullptr; }

 private:
  CMedia* m_media;
};

#endif  // MEDIA_SESSION_RTC_MEDIA_MANAGER_H
