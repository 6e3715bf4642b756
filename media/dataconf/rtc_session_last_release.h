// Where a data-conference side session (CMediaAux, CMediaDataConf) is
// destroyed once its last reference has gone.
//
// The destruction closes the session's streams, which waits for their calls
// out in flight on other threads, and deletes its two transport
// connections, which stops their threads. It must not run inside a call
// out: the application may drop the last reference from inside a send
// function that one of those connections' threads is calling (a down
// stream's receiver reports go out so, and no delivery holds the session
// there). That call out returns into the stream the destruction would free,
// on a thread whose connection it would delete from its own loop.
//
// Inside a call out the destruction therefore goes to the session's queue
// thread, by a message that holds the reference the count went to 0 from;
// the queue's procedure gives it back between messages, outside every call
// out, and the session is destroyed there. While the queue is down (or
// refuses the message) the session waits on a list, destroyed by the next
// destruction, initialisation or shutdown of its conference made outside a
// call out.
//
// A session type provides `PostLastRelease()` (0 once its queue took the
// message), `DestroyNow()` and a `Session* m_nextOrphan`.
#ifndef MEDIA_DATACONF_RTC_SESSION_LAST_RELEASE_H
#define MEDIA_DATACONF_RTC_SESSION_LAST_RELEASE_H

#include <mutex>

#include "support/thread/callback_slot.h"

template <typename Session>
class SessionLastRelease {
 public:
  // `session`'s count has reached 0 and no registry holds it.
  static void Destroy(Session* session) {
    if (rtc_thread::InsideCallOut()) {
      // Once posted, the session is the queue thread's: it may be gone
      // before the post returns.
      if (session->PostLastRelease() == 0) {
        return;
      }
      Orphans& orphans = TheOrphans();
      std::lock_guard<std::mutex> hold(orphans.lock);
      session->m_nextOrphan = orphans.head;
      orphans.head = session;
      return;
    }
    session->DestroyNow();
    ReleaseOrphans();
  }

  // Destroys the sessions left waiting, unless called inside a call out.
  static void ReleaseOrphans() {
    if (rtc_thread::InsideCallOut()) {
      return;
    }
    Session* orphan = nullptr;
    {
      Orphans& orphans = TheOrphans();
      std::lock_guard<std::mutex> hold(orphans.lock);
      orphan = orphans.head;
      orphans.head = nullptr;
    }
    while (orphan != nullptr) {
      Session* next = orphan->m_nextOrphan;
      orphan->DestroyNow();
      orphan = next;
    }
  }

 private:
  struct Orphans {
    std::mutex lock;
    Session* head = nullptr;
  };
  // Never destroyed: a session may be handed over while the process exits.
  static Orphans& TheOrphans() {
    static Orphans* orphans = new Orphans;
    return *orphans;
  }
};

#endif  // MEDIA_DATACONF_RTC_SESSION_LAST_RELEASE_H
