/*
 * Queues a strategy's decisions as copies and hands them to the callback or a hook with the lock
 * released. Post and PostNotice append under the lock and deliver nothing themselves; delivery
 * happens in Leave, when the last open scope ends. There one thread walks the queue and drops the
 * lock around each call, so the queue may grow during the walk.
 */
#include "media/strategy/strategy_outbox.h"

#include <cstring>

#include "media/common/media_log.h"

namespace strategy_outbox {
namespace {

// Decisions one operation posts at most (the receive strategy's watch list,
// data share and per-window rates); the outbox grows beyond it only while a
// delivery is slow and other threads decide meanwhile.
constexpr size_t kStrategyOutboxReserve = 4;

}  // namespace
}  // namespace strategy_outbox

StrategyOutbox::StrategyOutbox() { m_pending.reserve(strategy_outbox::kStrategyOutboxReserve); }

void StrategyOutbox::SetCallback(void* user, StrategyCallbackFunc callback) {
  CRTCAutoLock hold(&m_lock);
  m_user = user;
  m_callback = callback;
}

void StrategyOutbox::Post(uint32_t type, uint32_t value0, uint32_t value1, const void* record,
                          size_t size) {
  if (record == nullptr) {
    size = 0;
  }
  if (size > kStrategyRecordMax) {
    MEDIA_LOG(kLogError, "strategy decision %u refused: its record of %zu bytes is over %zu", type,
              size, kStrategyRecordMax);
    return;
  }
  CRTCAutoLock hold(&m_lock);
  m_pending.emplace_back();
  Decision& decision = m_pending.back();
  decision.notice = nullptr;
  decision.type = type;
  decision.value0 = value0;
  decision.value1 = value1;
  decision.size = static_cast<uint32_t>(size);
  if (size != 0) {
    memcpy(decision.record, record, size);
  }
}

void StrategyOutbox::PostNotice(Notice notice, uint32_t a, uint32_t b, uint32_t c) {
  if (notice == nullptr) {
    return;
  }
  CRTCAutoLock hold(&m_lock);
  m_pending.emplace_back();
  Decision& decision = m_pending.back();
  decision.notice = notice;
  decision.type = a;
  decision.value0 = b;
  decision.value1 = c;
  decision.size = 0;
}

void StrategyOutbox::Enter() {
  // Locked before counting, because m_depth is guarded by this lock; Leave releases it.
  m_lock.Lock();
  ++m_depth;
}

void StrategyOutbox::Leave() {
  --m_depth;
  // Nothing to deliver here if an outer scope is still open, if a running delivery will reach the
  // new entries, or if nothing is pending.
  if (m_depth != 0 || m_delivering || m_next == m_pending.size()) {
    m_lock.Unlock();
    return;
  }
  m_delivering = true;
  Decision current;
  while (m_next < m_pending.size()) {
    // Copied out while locked: a callback may post, which can reallocate m_pending and leave
    // `next` dangling.
    const Decision& next = m_pending[m_next++];
    current.notice = next.notice;
    current.type = next.type;
    current.value0 = next.value0;
    current.value1 = next.value1;
    current.size = next.size;
    memcpy(current.record, next.record, next.size);
    void* user = m_user;
    StrategyCallbackFunc callback = m_callback;
    m_lock.Unlock();
    if (current.notice != nullptr) {
      current.notice(current.type, current.value0, current.value1);
    } else if (callback != nullptr) {
      StrategyCallbackPayload payload{current.value0, current.value1,
                                      current.size != 0 ? current.record : nullptr};
      callback(user, current.type, &payload);
    }
    m_lock.Lock();
  }
  // Cleared only once drained, so m_next stays valid during the walk; the vector keeps its
  // capacity for later posts.
  m_pending.clear();
  m_next = 0;
  m_delivering = false;
  m_lock.Unlock();
}
