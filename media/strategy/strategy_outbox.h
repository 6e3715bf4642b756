// The lock of a strategy and the decisions it sends to the session, which
// reach the session's callback only after that lock is released.
//
// The strategies decide under their own recursive lock, from several
// threads, and their public operations call each other. The session's
// callback reaches the video object, which takes its stream-table lock and
// calls into the network layer; the video thread in turn calls into the
// strategies while holding that lock. Delivering under the strategy's lock
// would take the two locks in both orders. So each public operation holds a
// StrategyLockScope instead of a plain lock: a decision posted under it is
// copied into the outbox, and when the outermost scope on the thread ends,
// the lock is released and the outbox delivered, in the order posted.
//
// One thread delivers at a time: a scope that ends while another thread (or
// an enclosing callback on this thread) is delivering leaves its decisions
// to that delivery, which takes them in order after the current one. So a
// decision is never delivered before one posted earlier, and a callback that
// calls back into the strategy sees its nested decisions delivered after it
// returns.
#ifndef MEDIA_STRATEGY_STRATEGY_OUTBOX_H
#define MEDIA_STRATEGY_STRATEGY_OUTBOX_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/common/media_lock.h"
#include "media/strategy/strategy_types.h"

// The largest record a decision carries (a strategy checks its records
// against it at compile time).
constexpr size_t kStrategyRecordMax = 4096;

class StrategyOutbox {
 public:
  StrategyOutbox();
  StrategyOutbox(const StrategyOutbox&) = delete;
  StrategyOutbox& operator=(const StrategyOutbox&) = delete;

  // Under the lock (Lock()/Unlock() or a scope).
  void SetCallback(void* user, StrategyCallbackFunc callback);
  // Copies `size` bytes of `record` (null: the decision carries none). A
  // record over kStrategyRecordMax is refused with an error line.
  void Post(uint32_t type, uint32_t value0, uint32_t value1, const void* record, size_t size);
  // A decision for a process-wide hook instead of the session's callback:
  // `notice(a, b, c)` runs in the same order as the other decisions.
  using Notice = void (*)(uint32_t a, uint32_t b, uint32_t c);
  void PostNotice(Notice notice, uint32_t a, uint32_t b, uint32_t c);

  CRTCMutex* Lock() { return &m_lock; }

 private:
  friend class StrategyLockScope;
  struct Decision {
    // Left uninitialised: only the header and `size` bytes of the record
    // are ever written and read.
    Decision() {}
    Notice notice;  // null: for the session's callback
    uint32_t type;
    uint32_t value0;
    uint32_t value1;
    uint32_t size;  // 0: no record
    alignas(8) uint8_t record[kStrategyRecordMax];
  };

  void Enter();
  // Ends one scope; the outermost delivers what is pending, lock released.
  void Leave();

  CRTCMutex m_lock;
  void* m_user = nullptr;
  StrategyCallbackFunc m_callback = nullptr;
  uint32_t m_depth = 0;  // scopes open on the thread holding the lock
  bool m_delivering = false;
  std::vector<Decision> m_pending;
  size_t m_next = 0;  // first pending decision not yet taken
};

// Holds the strategy's lock for one public operation (scopes nest).
class StrategyLockScope {
 public:
  explicit StrategyLockScope(StrategyOutbox* outbox) : m_outbox(outbox) { m_outbox->Enter(); }
  ~StrategyLockScope() { m_outbox->Leave(); }
  StrategyLockScope(const StrategyLockScope&) = delete;
  StrategyLockScope& operator=(const StrategyLockScope&) = delete;

 private:
  StrategyOutbox* m_outbox;
};

#endif  // MEDIA_STRATEGY_STRATEGY_OUTBOX_H
