// What the two network-adaptation fronts share: the scope of one front
// operation (its mutex, its entry and exit log lines) and a counter that
// lets a per-packet failure reach the log only now and then.
#ifndef NETATE_VARN_NETATE_FRONT_H
#define NETATE_VARN_NETATE_FRONT_H

#include <stdint.h>

#include <atomic>

#include "netate/log/netate_log_file.h"
#include "netate/osbase/oxe_string.h"
#include "netate/varn_netate.h"

namespace varn_netate {

// Holds `mutex` for the scope and writes "---> name" on entry; Ok() writes
// "<--- name" and answers VARN_NETATE_OK.
class OpScope {
 public:
  OpScope(NetATE_Mutex* mutex, const char* name) : m_mutex(mutex), m_name(name) {
    NetATE_MutexLock(m_mutex);
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 2, "---> %s", m_name);
  }
  ~OpScope() { NetATE_MutexUnlock(m_mutex); }
  OpScope(const OpScope&) = delete;
  OpScope& operator=(const OpScope&) = delete;
  int32_t Ok() const {
    NETATE_LOG(NETATE_MOD_MEDIAENGINE, 2, "<--- %s", m_name);
    return VARN_NETATE_OK;
  }

 private:
  NetATE_Mutex* m_mutex;
  const char* m_name;
};

// Holds a mutex for the scope, without log lines.
class Locked {
 public:
  explicit Locked(NetATE_Mutex* mutex) : m_mutex(mutex) { NetATE_MutexLock(m_mutex); }
  ~Locked() { NetATE_MutexUnlock(m_mutex); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  NetATE_Mutex* m_mutex;
};

// A failure repeated per packet is logged on its 1st, 101st, 201st, ...
// occurrence. Any thread.
class EveryHundred {
 public:
  bool Due() { return m_count.fetch_add(1, std::memory_order_relaxed) % 100u == 0; }
  uint32_t Count() const { return m_count.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> m_count{0};
};

}  // namespace varn_netate

#endif  // NETATE_VARN_NETATE_FRONT_H
