/*
 * Runs the message queues and timers of named engines, each driving MC_Object actors on one
 * thread. Posting or scheduling takes a reference on the actor, and delivery, expiry or cancelling
 * gives it back, so queued work keeps its actor alive. A cycle stores the current tick, delivers
 * messages, then fires due timers: the attached engine does this whenever its host calls
 * heartbeat, the detached one loops on its own thread and also polls sockets. Engines enter a
 * process-wide name table on construction, which the MC_Svr_ functions search. Messages, timers
 * and pollers have separate locks, and actor callbacks run with none of these held.
 */
#include "dataconf/mcs/mc_server_engine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "support/securec/securec.h"

namespace {

// Watch texts longer than 127 characters are cut by snprintf, which still terminates them.
constexpr size_t kEngineWatchText = 128;
// Log lines show only the low 16 bits of a timer tag: tag 65,541 is printed as 5. The callback
// still receives the full 64-bit tag.
constexpr uint32_t kEngineTagModulo = 65536;

// Guards the manager's pointer: engines may come and go on several threads.
std::mutex& EngineMgrGuard() {
  // Made on first use and never deleted, so an engine destroyed during process exit can still lock
  // it.
  static std::mutex* const guard = new std::mutex();
  return *guard;
}
// Created by the first engine's constructor and deleted when the last registered engine leaves;
// read and written only under EngineMgrGuard.
MC_Server_Engine_Mgr* g_engine_mgr = nullptr;
std::atomic<uint32_t> g_engine_mgr_count{0};

}  // namespace

// ---- manager ---------------------------------------------------------------

struct MC_Server_Engine_Mgr::Impl {
  // Plain pointers that the table does not own; an engine takes itself out in destroy_engine.
  std::map<std::string, MC_Server_Engine*> engines;
};

// If the allocation fails m_impl stays null, and registering, releasing and finding then answer
// false or null.
MC_Server_Engine_Mgr::MC_Server_Engine_Mgr() : m_impl(new (std::nothrow) Impl()) {
  MC_LOG(MC_LOG_INFO) << "MC_Server_Engine_Mgr::MC_Server_Engine_Mgr "
                      << g_engine_mgr_count.fetch_add(1) + 1;
}

MC_Server_Engine_Mgr::~MC_Server_Engine_Mgr() { delete m_impl; }

// The first engine with a name keeps it: a second one is refused and the entry is left as it was.
bool MC_Server_Engine_Mgr::register_engine(MC_Server_Engine* engine) {
  if (engine == nullptr || m_impl == nullptr) return false;
  MC_Lock_Guard hold(m_lock);
  const std::string name(engine->get_name());
  if (m_impl->engines.find(name) != m_impl->engines.end()) {
    MC_LOG(MC_LOG_ERROR) << "MC_Server_Engine_Mgr ERROR: Duplicated server engine. name = "
                         << engine->get_name();
    return false;
  }
  m_impl->engines[name] = engine;
  MC_LOG(MC_LOG_INFO) << "MC_Server_Engine_Mgr::register_engine " << engine->get_name();
  return true;
}

// Returns whether the table is empty afterwards, which tells destroy_engine to delete the manager.
// The search compares pointers, not names, so an engine refused as a duplicate cannot remove its
// namesake's entry.
bool MC_Server_Engine_Mgr::release_engine(MC_Server_Engine* engine) {
  if (engine == nullptr || m_impl == nullptr) return false;
  MC_Lock_Guard hold(m_lock);
  for (auto it = m_impl->engines.begin(); it != m_impl->engines.end(); ++it) {
    if (it->second == engine) {
      MC_LOG(MC_LOG_INFO) << "MC_Server_Engine_Mgr::release_engine " << engine->get_name();
      m_impl->engines.erase(it);
      break;
    }
  }
  return m_impl->engines.empty();
}

MC_Server_Engine* MC_Server_Engine_Mgr::find_engine(const char* name) {
  if (name == nullptr || m_impl == nullptr) return nullptr;
  MC_Lock_Guard hold(m_lock);
  auto it = m_impl->engines.find(name);
  return it != m_impl->engines.end() ? it->second : nullptr;
}

// Takes the global guard first and the manager's own lock inside find_engine; destroy_engine uses
// the same order, so the two cannot deadlock. Null when no manager or no such name exists.
MC_Server_Engine* MC_Svr_Find_Engine(const char* name) {
  std::lock_guard<std::mutex> hold(EngineMgrGuard());
  return g_engine_mgr != nullptr ? g_engine_mgr->find_engine(name) : nullptr;
}

int MC_Svr_Post_Message(const char* name, MC_Object* actor, uint32_t msg_type, void* data) {
  MC_Server_Engine* engine = MC_Svr_Find_Engine(name);
  return engine != nullptr ? engine->post_message(actor, msg_type, data) : MC_RESULT_FAILED;
}

// Answers 0 when the engine is missing, the same value schedule_timer gives on failure; a real
// timer id is never 0.
uint32_t MC_Svr_Schedule_Timer(const char* name, MC_Object* actor, uint32_t elapse, uint64_t tag,
                               uint32_t repeat) {
  MC_Server_Engine* engine = MC_Svr_Find_Engine(name);
  return engine != nullptr ? engine->schedule_timer(actor, elapse, tag, repeat) : 0;
}

void MC_Svr_Cancel_Timer(const char* name, uint32_t id) {
  MC_Server_Engine* engine = MC_Svr_Find_Engine(name);
  if (engine != nullptr) engine->cancel_timer(id);
}

bool MC_Svr_Engine_Mgr_Exists() {
  std::lock_guard<std::mutex> hold(EngineMgrGuard());
  return g_engine_mgr != nullptr;
}

// ---- engine: life ----------------------------------------------------------

MC_Server_Engine::MC_Server_Engine(const char* name) {
  if (name != nullptr) (void)strncpy_s(m_name, sizeof(m_name), name, sizeof(m_name) - 1);
  MC_LOG(MC_LOG_INFO) << "[MC_Server_Engine_" << m_name << "] create";
  // Gives timers scheduled before the first cycle a valid start tick, since schedule_timer reads
  // m_last_tick and not the clock.
  m_last_tick.store(get_tick_count());
  std::lock_guard<std::mutex> hold(EngineMgrGuard());
  if (g_engine_mgr == nullptr) g_engine_mgr = new (std::nothrow) MC_Server_Engine_Mgr();
  // A refused engine still works through its own pointer, but a lookup by name keeps finding the
  // earlier one.
  if (g_engine_mgr != nullptr && !g_engine_mgr->register_engine(this)) {
    MC_ASSERT_TEXT(false, "g_engine_mgr->register_engine(this)");
  }
}

MC_Server_Engine::~MC_Server_Engine() { destroy_engine(); }

// Runs once: the detached engine's destructor calls it early, and the base destructor's later call
// returns at the flag. Timers go before messages so that everything holding an actor is let go
// before the message pool is freed.
void MC_Server_Engine::destroy_engine() {
  if (m_destroyed) return;
  m_destroyed = true;
  MC_LOG(MC_LOG_INFO) << "[MC_Server_Engine_" << m_name << "] release_engine";
  // From here cancels release their actors directly.
  set_engine_thread(false);
  schedule_cancel_all();
  // Messages still queued are delivered here, on the calling thread, and release-only ones drop
  // their references.
  pump_out_messages(MC_INFINITE);
  {
    MC_Lock_Guard hold(m_msg_lock);
    m_msg_pool.free_all();
  }
  {
    std::lock_guard<std::mutex> hold(EngineMgrGuard());
    // The pointer is cleared under the guard before the manager is deleted, so a lookup sees
    // either a live manager or null. An engine built later creates a new one.
    if (g_engine_mgr != nullptr && g_engine_mgr->release_engine(this)) {
      MC_Server_Engine_Mgr* last = g_engine_mgr;
      g_engine_mgr = nullptr;
      MC_LOG(MC_LOG_INFO) << "MC_Server_Engine_Mgr::release_engine,delete g_engine_mgr="
                          << g_engine_mgr_count.fetch_sub(1) - 1;
      delete last;
    }
  }
  m_magic.store(0);
  m_timer_head = nullptr;
  m_timer_tail = nullptr;
  m_msg_head = nullptr;
  m_msg_tail = nullptr;
  MC_LOG(MC_LOG_INFO) << "[MC_Server_Engine_" << m_name << "] delete";
}

int MC_Server_Engine::init(uint32_t) { return MC_RESULT_OK; }

int MC_Server_Engine::uninit() {
  schedule_cancel_all();
  pump_out_messages(MC_INFINITE);
  MC_Lock_Guard hold(m_msg_lock);
  // Queued records live in the pool, so it is freed only when no message is left, for example one
  // posted by a handler during the pump above.
  if (m_msg_head == nullptr) m_msg_pool.free_all();
  return MC_RESULT_OK;
}

void MC_Server_Engine::set_timeout(uint32_t empty_time, uint32_t used_time) {
  pollerEmptyTime.store(empty_time);
  pollerUsedTime.store(used_time);
  MC_LOG(MC_LOG_INFO) << "[MC_Server_Engine_" << m_name << "] pollerEmptyTime = " << empty_time
                      << ", pollerUsedTime = " << used_time;
}

void MC_Server_Engine::set_engine_thread(bool known) {
  // The thread id is stored before the flag, so a reader that sees the flag set also finds a valid
  // id.
  if (known) m_engine_thread.store(pthread_self());
  m_has_engine_thread.store(known);
}

// False while no engine thread is known, so before the first cycle and during teardown cancels
// release their actors directly.
bool MC_Server_Engine::is_foreign_thread() const {
  return m_has_engine_thread.load() && !pthread_equal(m_engine_thread.load(), pthread_self());
}

// Returns the tick for the new cycle and keeps an idle engine from spinning. With a used time of
// 10 and the last cycle at 1000, a call at 1004 sleeps 10 ms first, while a call at 1015 returns
// at once. Waiting messages skip the sleep. The unsigned subtraction stays right when the tick
// counter wraps.
uint32_t MC_Server_Engine::idle_wait() {
  uint32_t now = get_tick_count();
  const uint32_t used = pollerUsedTime.load();
  if (m_message_count.load(std::memory_order_relaxed) == 0 && now - m_last_tick.load() < used) {
    mc_sleep_ms(used);
    now = get_tick_count();
  }
  return now;
}

uint32_t MC_Server_Engine::timer_table_length() {
  MC_Lock_Guard hold(m_timer_lock);
  return m_timer_index_len;
}

uint32_t MC_Server_Engine::timer_pool_blocks() {
  MC_Lock_Guard hold(m_timer_lock);
  return m_timer_pool.block_count();
}

uint32_t MC_Server_Engine::message_pool_blocks() {
  MC_Lock_Guard hold(m_msg_lock);
  return m_msg_pool.block_count();
}

// ---- engine: messages ------------------------------------------------------

int MC_Server_Engine::post_message(MC_Object* actor, uint32_t msg_type, void* data) {
  if (actor == nullptr) return MC_RESULT_FAILED;
  MC_ASSERT(msg_type);
  uint32_t warn_count = 0;
  {
    MC_Lock_Guard hold(m_msg_lock);
    Message_Record* msg = m_msg_pool.alloc();
    if (msg == nullptr) {
      MC_ASSERT(msg);
      return MC_RESULT_FAILED;
    }
    // Taken before the message can be seen by the pump, which drops it after delivery; the poster
    // may let go of its own reference right after this call.
    actor->add_reference();
    msg->actor = actor;
    msg->msg_type = msg_type;
    msg->data = data;
    msg->next = nullptr;
    if (m_msg_tail != nullptr) {
      m_msg_tail->next = msg;
    } else {
      m_msg_head = msg;
    }
    m_msg_tail = msg;
    // Counts queued messages and those of a batch still being delivered, because the pump
    // subtracts them only when it recycles their records.
    const uint32_t count = m_message_count.fetch_add(1) + 1;
    if (count > m_queue_warning) {
      // Raises the limit about sixteenfold so a growing backlog does not log on every post: a
      // limit of 255 becomes 4095. The limit is not lowered again here.
      m_queue_warning = m_queue_warning * 16 + 15;
      warn_count = count;
    }
  }
  if (warn_count != 0) {
    MC_LOG(MC_LOG_WARNING) << "[MC_Server_Engine_" << m_name
                           << "] post_message message_count=" << warn_count;
  }
  return MC_RESULT_OK;
}

// Cuts up to count messages off the queue under the lock and delivers them without it, so handlers
// can post freely; what they post waits for the next pump. MC_INFINITE takes the whole queue as it
// stands, and a count of 0 still takes one message.
void MC_Server_Engine::pump_out_messages(uint32_t count) {
  // An unlocked look that spares an idle cycle the lock and the watch.
  if (m_message_count.load() == 0) return;
  MC_Funcion_Timeout watch("MC_Server_Engine::pump_out_messages", MC_ENGINE_WATCH_LIMIT_MS);
  Message_Record* first = nullptr;
  uint32_t detached = 0;
  {
    MC_Lock_Guard hold(m_msg_lock);
    first = m_msg_head;
    Message_Record* last = nullptr;
    for (Message_Record* msg = m_msg_head; msg != nullptr; msg = msg->next) {
      last = msg;
      ++detached;
      if (count != MC_INFINITE && detached >= count) break;
    }
    if (last == nullptr) return;
    // With five messages queued and a count of 3, the fourth becomes the new head and the third
    // ends the detached batch. The tail is reset only when nothing stays behind; otherwise the
    // next post would link to a detached record.
    m_msg_head = last->next;
    if (m_msg_head == nullptr) m_msg_tail = nullptr;
    last->next = nullptr;
  }
  uint32_t delivered = 0;
  for (Message_Record* msg = first; msg != nullptr; msg = msg->next) {
    MC_Object* actor = msg->actor;
    if (actor == nullptr || !actor->check_magic()) continue;
    // A release-only message skips the handler and reaches just the release below, which may end
    // the actor.
    if (msg->msg_type != MC_MSG_RELEASE_ONLY) {
      ++delivered;
      char text[kEngineWatchText];
      const int len = snprintf(text, sizeof(text), "count=%u, %s.on_post_message(msg_type=%u)",
                               delivered, actor->get_obj_key(), msg->msg_type);
      if (len < 0) MC_LOG(MC_LOG_WARNING) << "snprintf_s failed.";
      actor->on_post_message(msg->msg_type, msg->data);
      watch.check_timeout(text, MC_ENGINE_WATCH_LIMIT_MS);
    }
    actor->release_reference();
  }
  {
    // Records go back to the pool in one step under the lock, after the whole batch, since the
    // loop above still walks their next links.
    MC_Lock_Guard hold(m_msg_lock);
    Message_Record* msg = first;
    while (msg != nullptr) {
      Message_Record* next = msg->next;
      m_msg_pool.free(msg);
      m_message_count.fetch_sub(1);
      msg = next;
    }
  }
  MC_LOG(MC_LOG_DEBUG) << "[MC_Server_Engine_" << m_name << "] pump_out_messages pumpMsgCount="
                       << delivered << ",count=" << detached;
}

// ---- engine: timers --------------------------------------------------------

bool MC_Server_Engine::grow_timer_indexs() {
  const uint32_t old_len = m_timer_index_len;
  const uint32_t new_len = old_len + MC_ENGINE_INDEX_GROWTH;
  if (new_len > MC_ENGINE_TIMER_INDEX_MASK) return false;
  Timer_Record** table = new (std::nothrow) Timer_Record*[new_len];
  if (table == nullptr) {
    MC_ASSERT(m_timer_indexs);
    return false;
  }
  for (uint32_t i = 0; i < new_len; ++i) table[i] = i < old_len ? m_timer_indexs[i] : nullptr;
  delete[] m_timer_indexs;
  m_timer_indexs = table;
  m_timer_index_len = new_len;
  for (uint32_t i = old_len; i < new_len; ++i) {
    if (!m_free_indexs.add_tail(i)) return false;
  }
  return true;
}

MC_Server_Engine::Timer_Record* MC_Server_Engine::new_timer(MC_Object* actor, uint32_t elapse,
                                                            uint64_t tag, uint32_t repeat) {
  // Growing may fail after some indexes were already added, so the list is checked again before
  // giving up.
  if (m_free_indexs.is_empty() && !grow_timer_indexs() && m_free_indexs.is_empty()) return nullptr;
  // The record is allocated before an index is taken, so a failed allocation loses no index.
  Timer_Record* timer = m_timer_pool.alloc();
  if (timer == nullptr) return nullptr;
  const uint32_t index = m_free_indexs.remove_head();
  // The low part is the slot number plus one, which keeps an id from being 0; the top byte is the
  // low byte of the tick. Slot 4 at tick 0x1A2B3C gives 0x3C000005. The tick byte helps
  // cancel_timer tell an old id from a newer timer in the same slot.
  timer->id = (index + 1) | ((get_tick_count() & 0xFFu) << 24);
  timer->actor = actor;
  timer->elapse = elapse;
  timer->m_tag = tag;
  // A repeat of 0 means once, because a count of 0 marks a finished timer.
  timer->repeat_cnt = repeat == 0 ? 1 : repeat;
  // Differs from the running pass, so a timer scheduled by a callback may still fire in that pass
  // if it is already due.
  timer->fired_pass = m_timer_pass - 1;
  timer->prev = nullptr;
  timer->next = nullptr;
  m_timer_indexs[index] = timer;
  return timer;
}

uint32_t MC_Server_Engine::schedule_timer(MC_Object* actor, uint32_t elapse, uint64_t tag,
                                          uint32_t repeat) {
  MC_ASSERT_TEXT(is_live(), "m_magic == 5621");
  MC_Lock_Guard hold(m_timer_lock);
  Timer_Record* timer = new_timer(actor, elapse, tag, repeat);
  if (timer == nullptr) {
    MC_ASSERT(timer);
    return 0;
  }
  // Time runs from the current cycle's tick, not from this call. insert_timer relies on this: it
  // takes the new timer's remaining time to be its full elapse.
  timer->m_start_tick = m_last_tick.load();
  insert_timer(timer);
  // Taken under the lock, before the engine can fire the timer. The timer holds this one reference
  // through all its repeats.
  if (actor != nullptr) actor->add_reference();
  return timer->id;
}

// Keeps the list sorted by remaining time, searching from the tail. At tick 1000, A (start 900,
// elapse 300) has 200 left and B (start 1000, elapse 500) has 500; a new timer of 300 passes B and
// stops behind A. Equal times keep their insertion order.
void MC_Server_Engine::insert_timer(Timer_Record* timer) {
  const uint32_t last = m_last_tick.load();
  Timer_Record* p = m_timer_tail;
  while (p != nullptr) {
    const uint32_t elapsed = last - p->m_start_tick;
    // The overdue test comes first, because the subtraction would wrap for a timer past its time.
    if (elapsed > p->elapse || p->elapse - elapsed <= timer->elapse) break;
    p = p->prev;
  }
  timer->prev = p;
  timer->next = p != nullptr ? p->next : m_timer_head;
  if (timer->next != nullptr) {
    timer->next->prev = timer;
  } else {
    m_timer_tail = timer;
  }
  if (p != nullptr) {
    p->next = timer;
  } else {
    m_timer_head = timer;
  }
}

void MC_Server_Engine::unlink_timer(Timer_Record* timer) {
  if (timer->prev != nullptr) {
    timer->prev->next = timer->next;
  } else {
    m_timer_head = timer->next;
  }
  if (timer->next != nullptr) {
    timer->next->prev = timer->prev;
  } else {
    m_timer_tail = timer->prev;
  }
  timer->prev = nullptr;
  timer->next = nullptr;
}

void MC_Server_Engine::log_free_timer(const Timer_Record* timer) {
  MC_Log_Line line(MC_LOG_MODULE_NORMAL, MC_LOG_DEBUG, "free_timer", __FILE__, __LINE__);
  line << "[MC_Server_Engine_" << m_name << "] free timer: id=" << timer->id;
  if (timer->actor != nullptr) line << ", actor=" << timer->actor->get_obj_key();
  line << ", elapse=" << timer->elapse << ", repeat_cnt=" << timer->repeat_cnt
       << ", m_start_tick=" << timer->m_start_tick
       << ", m_tag=" << static_cast<unsigned>(timer->m_tag % kEngineTagModulo);
}

void MC_Server_Engine::free_timer(Timer_Record* timer) {
  const uint32_t index = (timer->id & MC_ENGINE_TIMER_INDEX_MASK) - 1;
  // The record must still own its slot; this keeps an index from entering the free list twice.
  if (index < m_timer_index_len && m_timer_indexs[index] == timer) {
    log_free_timer(timer);
    (void)m_free_indexs.add_tail(index);
    m_timer_indexs[index] = nullptr;
    m_timer_pool.free(timer);
  }
}

// Gives back a timer's reference, and must be called without the timer lock, as the release may
// run the actor's destructor.
void MC_Server_Engine::hand_over_release(MC_Object* actor) {
  if (actor == nullptr) return;
  // The last reference of an actor cancelled from a foreign thread is
  // dropped on the engine thread.
  if (is_foreign_thread()) (void)post_message(actor, MC_MSG_RELEASE_ONLY, nullptr);
  actor->release_reference();
}

void MC_Server_Engine::cancel_timer(uint32_t id) {
  MC_ASSERT_TEXT(is_live(), "m_magic == 5621");
  MC_Object* actor = nullptr;
  {
    MC_Lock_Guard hold(m_timer_lock);
    // An id of 0 wraps to the largest index and is refused by the range check.
    const uint32_t index = (id & MC_ENGINE_TIMER_INDEX_MASK) - 1;
    if (index >= m_timer_index_len) return;
    Timer_Record* timer = m_timer_indexs[index];
    // The whole id is compared, so an id whose slot was emptied or reused normally does nothing. A
    // one-shot timer is already freed when its callback runs, so cancelling it there cannot
    // release the actor twice.
    if (timer == nullptr || timer->id != id || timer->repeat_cnt == 0) return;
    actor = timer->actor;
    unlink_timer(timer);
    free_timer(timer);
  }
  hand_over_release(actor);
}

void MC_Server_Engine::schedule_cancel_all() {
  MC_LOG(MC_LOG_INFO) << "[MC_Server_Engine_" << m_name << "]schedule_cancel_all begin";
  // Takes one timer per round and drops the lock before releasing its actor, so the release may
  // itself schedule or cancel timers.
  for (;;) {
    MC_Object* actor = nullptr;
    {
      MC_Lock_Guard hold(m_timer_lock);
      Timer_Record* timer = m_timer_head;
      if (timer == nullptr) break;
      actor = timer->actor;
      unlink_timer(timer);
      free_timer(timer);
    }
    hand_over_release(actor);
  }
  MC_LOG(MC_LOG_INFO) << "[MC_Server_Engine_" << m_name
                      << "]schedule_cancel_all m_actor release success.";
  {
    MC_Lock_Guard hold(m_timer_lock);
    // A timer scheduled meanwhile keeps its table and pool.
    if (m_timer_head == nullptr) {
      delete[] m_timer_indexs;
      m_timer_indexs = nullptr;
      m_timer_index_len = 0;
      m_free_indexs.remove_all();
      m_timer_pool.free_all();
    }
  }
  MC_LOG(MC_LOG_INFO) << "[MC_Server_Engine_" << m_name << "]schedule_cancel_all End.";
}

// Handles the timer at the head and returns true when it took one off, false when the pass is
// over. The list and counters are updated under the lock before the callback runs without it, so a
// callback can cancel its own repeating timer.
bool MC_Server_Engine::fire_head_timer() {
  uint32_t id = 0;
  uint64_t tag = 0;
  uint32_t cnt = 0;
  MC_Object* actor = nullptr;
  bool dropped = false;
  {
    MC_Lock_Guard hold(m_timer_lock);
    Timer_Record* head = m_timer_head;
    if (head == nullptr) return false;
    const uint32_t last = m_last_tick.load();
    const uint32_t d = last - head->m_start_tick;
    // A tick earlier than the start wraps to a huge difference. The timer's wait then starts over
    // from the current tick and the pass ends.
    if (d > MC_ENGINE_ROLLBACK_MS) {
      MC_LOG(MC_LOG_WARNING) << "[MC_Server_Engine_" << m_name << "] System time roll back!"
                             << (head->actor != nullptr ? head->actor->get_obj_key() : "")
                             << " " << head->m_start_tick << " " << last;
      head->m_start_tick = last;
      return false;
    }
    // The list is sorted, so a head that is not due means the rest are not due either. The pass
    // check stops a repeating timer from firing twice in one pass.
    if (d < head->elapse || head->fired_pass == m_timer_pass) return false;
    unlink_timer(head);
    // The callback gets the runs still to come: a repeat of 3 reports 2, 1 and 0. MC_TIMER_FOREVER
    // is never counted down.
    if (head->repeat_cnt != MC_TIMER_FOREVER) --head->repeat_cnt;
    cnt = head->repeat_cnt;
    id = head->id;
    tag = head->m_tag;
    actor = head->actor;
    // A count of 1 means only this timer still holds the actor. The timer is dropped without a
    // callback, whatever repeats are left, and the release at the end lets the actor go.
    if (actor != nullptr && actor->get_ref_cnt() == 1) {
      MC_LOG(MC_LOG_WARNING) << "[MC_Server_Engine_" << m_name
                             << "] check_out_timer on_schedule MC_Object:: " << actor->get_obj_key()
                             << ", id = " << id << ", tag = " << static_cast<unsigned long long>(tag)
                             << ", repeat_cnt = " << cnt;
      head->repeat_cnt = 0;
      cnt = 0;
      dropped = true;
      free_timer(head);
    } else if (head->repeat_cnt != 0) {
      // The next wait starts from this cycle's tick, so missed periods are not made up: a 100 ms
      // timer served 350 ms late fires once.
      head->m_start_tick = last;
      head->fired_pass = m_timer_pass;
      insert_timer(head);
    } else {
      free_timer(head);
    }
  }
  if (actor == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[MC_Server_Engine_" << m_name
                         << "] check_out_timer - msg->actor is null.";
    return true;
  }
  // Checked again because other holders may have released the actor since the lock was dropped.
  if (!dropped && actor->get_ref_cnt() >= 2) {
    char text[kEngineWatchText];
    const int len = snprintf(text, sizeof(text), "%s.on_schedule(id=%u,tag=%u,cnt=%u)",
                             actor->get_obj_key(), id,
                             static_cast<unsigned>(tag % kEngineTagModulo), cnt);
    if (len < 0) MC_LOG(MC_LOG_WARNING) << "snprintf_s failed.";
    MC_Funcion_Timeout watch(text, MC_ENGINE_WATCH_LIMIT_MS);
    actor->on_schedule(id, tag, cnt);
  }
  // After the last run the record is already freed, so its reference is returned here; a repeating
  // timer keeps it for the next run.
  if (cnt == 0) actor->release_reference();
  return true;
}

void MC_Server_Engine::check_out_timer() {
  MC_Funcion_Timeout watch("MC_Server_Engine::check_out_timer", MC_ENGINE_WATCH_LIMIT_MS);
  {
    MC_Lock_Guard hold(m_timer_lock);
    // A new pass number lets every timer fire again, but just once per call, so a repeating timer
    // with an elapse of 0 cannot hold the loop forever.
    ++m_timer_pass;
  }
  while (fire_head_timer()) {
  }
}

// ---- attached engine -------------------------------------------------------

MC_Attached_Server_Engine::MC_Attached_Server_Engine(const char* name) : MC_Server_Engine(name) {}

MC_Attached_Server_Engine::~MC_Attached_Server_Engine() = default;

void MC_Attached_Server_Engine::heartbeat() {
  // The thread of the first heartbeat becomes the engine thread for good, so later heartbeats must
  // come from that same thread.
  if (!m_has_engine_thread_fixed) {
    m_has_engine_thread_fixed = true;
    set_engine_thread(true);
  }
  const uint32_t previous = m_last_tick.load();
  const uint32_t now = idle_wait();
  if (now - previous > MC_ENGINE_GAP_WARNING_MS) {
    MC_LOG(MC_LOG_WARNING) << "[MC_Attached_Server_Engine_" << m_name
                           << "] heartbeat start_tick=" << previous << ", finsh_tick=" << now
                           << ", timeout_tick=" << now - previous;
  }
  // Stored before the pump, so timers that handlers schedule start from this cycle's tick.
  m_last_tick.store(now);
  // Bounded so that a backlog does not hold the host's thread; the rest waits for later
  // heartbeats.
  pump_out_messages(MC_ENGINE_ATTACHED_BATCH);
  check_out_timer();
}

// ---- detached engine -------------------------------------------------------

void MC_Poller::on_poll_event(int16_t, int32_t) {}

MC_Detached_Server_EngineEx::MC_Detached_Server_EngineEx(const char* name)
    : MC_Server_Engine(name) {
  SetThreadName(m_name);
  for (struct pollfd& entry : m_fds) {
    // poll ignores negative descriptors, so -1 marks a free entry.
    entry.fd = -1;
    entry.events = 0;
    entry.revents = 0;
  }
}

MC_Detached_Server_EngineEx::~MC_Detached_Server_EngineEx() {
  // The thread must not cycle over an engine being torn down.
  if (!is_stop_requested()) (void)MC_Thread::stop(MC_INFINITE);
  release_pollers();
  destroy_engine();
}

// Makes the table from socket descriptor to poller; attach_poller refuses until a non-zero count
// has created it. The table later grows in steps of 32 for counts below 128, else of a quarter:
// 400 gives 100.
int MC_Detached_Server_EngineEx::init(uint32_t count) {
  MC_Lock_Guard hold(m_poller_lock);
  MC_Poller** table = count != 0 ? new (std::nothrow) MC_Poller*[count] : nullptr;
  if (count != 0 && table == nullptr) return MC_RESULT_FAILED;
  for (uint32_t i = 0; i < count; ++i) table[i] = nullptr;
  delete[] m_poller_objects;
  m_poller_objects = table;
  poller_num_allocaed = count;
  poller_num_used = 0;
  m_poller_step = count < 128 ? 32 : count / 4;
  return MC_RESULT_OK;
}

bool MC_Detached_Server_EngineEx::start() {
  MC_LOG(MC_LOG_INFO) << "[MC_Detached_Server_EngineEx_" << m_name << "] MC_Thread::create";
  return create();
}

bool MC_Detached_Server_EngineEx::stop(uint32_t time_out) {
  MC_LOG(MC_LOG_INFO) << "[MC_Detached_Server_EngineEx_" << m_name << "] MC_Thread::stop";
  const bool result = MC_Thread::stop(time_out);
  // This also removes the poller table, so init is needed before pollers can be attached again.
  release_pollers();
  return result;
}

void MC_Detached_Server_EngineEx::release_pollers() {
  MC_Lock_Guard hold(m_poller_lock);
  for (uint32_t i = 0; i < poller_num_allocaed && m_poller_objects != nullptr; ++i) {
    MC_Poller* poller = m_poller_objects[i];
    if (poller == nullptr) continue;
    m_poller_objects[i] = nullptr;
    if (poller->check_magic() && poller->m_se_index != -1) {
      // Marked detached before the release, which may end the poller.
      poller->m_se_index = -1;
      poller->release_reference();
    }
  }
  delete[] m_poller_objects;
  m_poller_objects = nullptr;
  poller_num_allocaed = 0;
  poller_num_used = 0;
  m_poller_step = 0;
  fds_num = 0;
  for (struct pollfd& entry : m_fds) entry.fd = -1;
}

void MC_Detached_Server_EngineEx::thread_run() {
  MC_LOG(MC_LOG_INFO) << "[MC_Detached_Server_EngineEx_" << m_name << "] start";
  set_engine_thread(true);
  while (!is_stop_requested()) {
    m_last_tick.store(idle_wait());
    pump_out_messages(MC_INFINITE);
    check_out_timer();
    poller_wait_event();
  }
  // Messages queued before the stop are still delivered on this thread; timers no longer fire.
  pump_out_messages(MC_INFINITE);
  set_engine_thread(false);
  MC_LOG(MC_LOG_INFO) << "[MC_Detached_Server_EngineEx_" << m_name << "] finsh";
}

// Enters the poller in two tables: m_poller_objects, indexed by descriptor, and m_fds, a dense
// array handed to poll. m_se_index holds its place in m_fds. The engine keeps a reference until
// the poller is detached or the engine stops.
int MC_Detached_Server_EngineEx::attach_poller(MC_Poller* poller) {
  if (!is_live() || poller == nullptr) return MC_RESULT_FAILED;
  MC_Lock_Guard hold(m_poller_lock);
  if (m_poller_objects == nullptr) return MC_RESULT_FAILED;
  MC_ASSERT_TEXT(poller->m_se_index == -1, "poller_obj->m_se_index == -1");
  MC_ASSERT_TEXT(poller->m_sock_fd != 0, "poller_obj->m_sock_fd");
  if (poller->m_sock_fd < 0) return MC_RESULT_FAILED;
  const uint32_t fd = static_cast<uint32_t>(poller->m_sock_fd);
  if (fd >= poller_num_allocaed) {
    // Whole steps are added until the descriptor fits: from 64 with a step of 32, descriptor 130
    // needs 160 slots.
    const uint32_t step = m_poller_step != 0 ? m_poller_step : 32;
    uint32_t capacity = poller_num_allocaed;
    while (capacity <= fd) capacity += step;
    MC_Poller** table = new (std::nothrow) MC_Poller*[capacity];
    if (table == nullptr) {
      MC_ASSERT_TEXT(false, "new_poller_objects");
      return MC_RESULT_FAILED;
    }
    for (uint32_t i = 0; i < capacity; ++i) table[i] = i < poller_num_allocaed ? m_poller_objects[i] : nullptr;
    delete[] m_poller_objects;
    m_poller_objects = table;
    poller_num_allocaed = capacity;
  }
  if (fds_num >= MC_ENGINE_MAX_POLL_FDS) return MC_RESULT_FAILED;
  m_fds[fds_num].fd = poller->m_sock_fd;
  m_fds[fds_num].events = poller->m_events;
  m_fds[fds_num].revents = 0;
  poller->add_reference();
  poller->m_se_index = static_cast<int32_t>(fds_num);
  m_poller_objects[fd] = poller;
  ++poller_num_used;
  ++fds_num;
  return MC_RESULT_OK;
}

// Runs under the caller's poller lock and keeps m_fds dense by moving the last entry into the gap.
// With four entries, detaching index 1 moves entry 3 there, sets that poller's m_se_index to 1 and
// leaves three.
bool MC_Detached_Server_EngineEx::detach_poller_os(MC_Poller* poller) {
  const int32_t index = poller->m_se_index;
  const int32_t fd = poller->m_sock_fd;
  if (index < 0 || static_cast<uint32_t>(index) >= fds_num || fd <= 0 ||
      static_cast<uint32_t>(fd) >= poller_num_allocaed) {
    MC_LOG(MC_LOG_WARNING) << "[MC_Detached_Server_EngineEx_" << m_name
                           << "] detach_poller_os poller_index=" << index << ", fds_num=" << fds_num
                           << ", sock_fd=" << fd << ", poller_num_allocaed=" << poller_num_allocaed;
    return false;
  }
  const uint32_t last = fds_num - 1;
  if (static_cast<uint32_t>(index) != last) {
    m_fds[index] = m_fds[last];
    const int moved_fd = m_fds[index].fd;
    MC_Poller* moved = moved_fd >= 0 && static_cast<uint32_t>(moved_fd) < poller_num_allocaed
                           ? m_poller_objects[moved_fd]
                           : nullptr;
    if (moved != nullptr) {
      moved->m_se_index = index;
    } else {
      MC_LOG(MC_LOG_ERROR) << "[MC_Detached_Server_EngineEx_" << m_name
                           << "] detach_poller_os index = " << index << " fd_num = " << fds_num
                           << " poller obj is NULL";
    }
  }
  m_poller_objects[fd] = nullptr;
  m_fds[last].fd = -1;
  poller->m_se_index = -1;
  // Comes after the last use of the poller, since it may end it.
  poller->release_reference();
  --fds_num;
  return true;
}

int MC_Detached_Server_EngineEx::detach_poller(MC_Poller* poller) {
  if (!is_live() || poller == nullptr) return MC_RESULT_FAILED;
  MC_Lock_Guard hold(m_poller_lock);
  if (m_poller_objects == nullptr) return MC_RESULT_FAILED;
  MC_ASSERT_TEXT(poller->m_se_index != -1, "poller_obj->m_se_index != -1");
  MC_ASSERT_TEXT(poller->m_sock_fd != 0, "poller_obj->m_sock_fd");
  if (poller->m_se_index != -1 && poller->m_sock_fd != -1 && detach_poller_os(poller)) {
    --poller_num_used;
    return MC_RESULT_OK;
  }
  MC_LOG(MC_LOG_ERROR) << "[MC_Detached_Server_EngineEx_" << m_name
                       << "] detach_poller se_index=" << poller->m_se_index
                       << ", poller_num_allocaed=" << poller_num_allocaed
                       << ", poller_num_used=" << poller_num_used;
  return MC_RESULT_FAILED;
}

// Waits up to pollerEmptyTime milliseconds for socket events. Without pollers it returns at once
// and idle_wait alone paces the loop. A message posted during the wait does not end it and is
// delivered in the next cycle.
void MC_Detached_Server_EngineEx::poller_wait_event() {
  struct pollfd fds[MC_ENGINE_MAX_POLL_FDS];
  uint32_t count = 0;
  {
    MC_Lock_Guard hold(m_poller_lock);
    if (poller_num_used == 0 || m_poller_objects == nullptr) return;
    count = fds_num;
    for (uint32_t i = 0; i < count; ++i) fds[i] = m_fds[i];
  }
  MC_Funcion_Timeout watch("MC_Detached_Server_EngineEx::poller_wait_event", MC_ENGINE_WATCH_LIMIT_MS);
  // Polled on a copy: the owner may attach or detach meanwhile.
  const int ready = poll(fds, count, static_cast<int>(pollerEmptyTime.load()));
  // A failed poll, including one interrupted by a signal, is logged and tried again in the next
  // cycle.
  if (ready < 0) {
    MC_LOG(MC_LOG_ERROR) << "[MC_Detached_Server_EngineEx_" << m_name
                         << "] Error: Server engine run error at poll: " << errno;
    return;
  }
  for (uint32_t i = 0; ready > 0 && i < count; ++i) {
    if (fds[i].revents == 0) continue;
    // An invalid descriptor is logged, but its poller still gets the event and can react to it.
    if ((fds[i].revents & POLLNVAL) != 0) {
      MC_LOG(MC_LOG_ERROR) << "[MC_Detached_Server_EngineEx_" << m_name
                           << "] Error: invalid socket fd = " << fds[i].fd
                           << " revents = " << static_cast<int>(fds[i].revents);
    }
    MC_Poller* poller = nullptr;
    {
      MC_Lock_Guard hold(m_poller_lock);
      // Looked up again because the poller may have been detached or the table replaced during the
      // wait.
      if (fds[i].fd >= 0 && static_cast<uint32_t>(fds[i].fd) < poller_num_allocaed) {
        poller = m_poller_objects[fds[i].fd];
      }
      // Taken under the lock, so a detach during the callback cannot end the poller while it runs.
      if (poller != nullptr) poller->add_reference();
    }
    if (poller == nullptr) continue;
    poller->on_poll_event(fds[i].revents, 0);
    poller->release_reference();
  }
}
