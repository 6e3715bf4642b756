// Named message pumps with timers: the engines the multipoint core runs on.
//
// An engine owns a queue of posted messages and a list of timers sorted by
// due time. Each cycle delivers queued messages to their actors
// (on_post_message) and fires due timers (on_schedule), always on the
// engine's thread and never with an engine lock held, so an actor may post,
// schedule and cancel from inside its callbacks. A queued message and a
// scheduled timer each hold one reference on their actor; a timer whose
// actor is held by nothing else is dropped without a call. A cancel from a
// foreign thread hands the final release to the engine thread through a
// release-only message (type MC_MSG_RELEASE_ONLY).
//
// MC_Attached_Server_Engine: cycles run by a host thread calling heartbeat
// (at most 32 messages per beat). MC_Detached_Server_EngineEx: cycles run
// on the engine's own thread "MEETING_<name>", which may also poll up to 100
// descriptors. Engines register by name in a process-wide manager (the
// first registration of a name wins); the MC_Svr_ functions reach an engine
// by name. Times are get_tick_count milliseconds; differences wrap at 32
// bits. Records come from pools of 64: a busy engine posts, pumps,
// schedules and expires without touching the heap; an idle one frees its
// pools.
#ifndef DATACONF_MCS_MC_SERVER_ENGINE_H
#define DATACONF_MCS_MC_SERVER_ENGINE_H

#include <poll.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "dataconf/mcs/mc_list.h"
#include "dataconf/mcs/mc_object.h"
#include "dataconf/mcs/mc_result.h"
#include "dataconf/mcs/mc_thread.h"

constexpr uint32_t MC_ENGINE_NAME_SIZE = 32;
constexpr uint32_t MC_ENGINE_POOL_BLOCK = 64;
constexpr uint32_t MC_ENGINE_INDEX_GROWTH = 256;
constexpr uint32_t MC_ENGINE_TIMER_INDEX_MASK = 0x00FFFFFFu;
constexpr uint32_t MC_ENGINE_ATTACHED_BATCH = 32;
constexpr uint32_t MC_ENGINE_ROLLBACK_MS = 172800000;
constexpr uint32_t MC_ENGINE_EMPTY_TIME_MS = 50;
constexpr uint32_t MC_ENGINE_USED_TIME_MS = 45;
constexpr uint32_t MC_ENGINE_WATCH_LIMIT_MS = 1000;
constexpr uint32_t MC_ENGINE_GAP_WARNING_MS = 100;
constexpr uint32_t MC_ENGINE_MAX_POLL_FDS = 100;
// A timer that fires until cancelled.
constexpr uint32_t MC_TIMER_FOREVER = 0xFFFFFFFFu;

class MC_Server_Engine {
 public:
  struct Message_Record {
    MC_Object* actor;
    uint32_t msg_type;
    void* data;
    Message_Record* next;
  };
  struct Timer_Record {
    uint32_t id;
    MC_Object* actor;
    uint32_t m_start_tick;
    uint32_t elapse;
    uint32_t repeat_cnt;
    uint64_t m_tag;
    // The expiry pass that last re-armed it: a timer fires at most once
    // per pass, so a repeating timer of elapse 0 cannot hold a pass for ever.
    uint32_t fired_pass;
    Timer_Record* prev;
    Timer_Record* next;
  };

  // Registers the engine under `name` (31 characters kept; null: unnamed).
  explicit MC_Server_Engine(const char* name);
  // Cancels every timer, delivers what is queued and unregisters.
  virtual ~MC_Server_Engine();
  MC_Server_Engine(const MC_Server_Engine&) = delete;
  MC_Server_Engine& operator=(const MC_Server_Engine&) = delete;

  virtual int init(uint32_t count);
  // Cancels all timers, delivers all queued messages, frees the pools.
  virtual int uninit();
  // Poll time-out and idle sleep, in ms.
  virtual void set_timeout(uint32_t empty_time, uint32_t used_time);

  // Any thread. MC_RESULT_OK when queued (the message holds a reference on
  // `actor`), MC_RESULT_FAILED for a null actor or no memory.
  int post_message(MC_Object* actor, uint32_t msg_type, void* data);
  // Engine thread. Delivers up to `count` queued messages in order
  // (MC_INFINITE: all of them).
  void pump_out_messages(uint32_t count);
  // Any thread. The new timer's id (never 0), or 0 when no memory. Fires
  // `repeat` times (0 counts as 1; MC_TIMER_FOREVER until cancelled) every
  // `elapse` ms counted from the engine's last cycle.
  uint32_t schedule_timer(MC_Object* actor, uint32_t elapse, uint64_t tag, uint32_t repeat);
  // Any thread. Only the live timer with exactly this id is cancelled.
  void cancel_timer(uint32_t id);
  void schedule_cancel_all();
  // Engine thread: fires the due timers of this cycle.
  void check_out_timer();

  const char* get_name() const { return m_name; }
  uint32_t message_count() const { return m_message_count.load(std::memory_order_relaxed); }
  // Test and benchmark views.
  uint32_t timer_table_length();
  uint32_t timer_pool_blocks();
  uint32_t message_pool_blocks();
  uint32_t last_cycle_tick() const { return m_last_tick.load(std::memory_order_relaxed); }

 protected:
  // Sleeps the idle time when nothing is queued and less than the idle
  // time passed since the last cycle; answers the cycle's tick.
  uint32_t idle_wait();
  void set_engine_thread(bool known);
  bool is_foreign_thread() const;
  bool is_live() const { return m_magic.load() == MC_ENGINE_MAGIC; }
  void destroy_engine();

  static constexpr uint32_t MC_ENGINE_MAGIC = 5621;
  std::atomic<uint32_t> m_magic{MC_ENGINE_MAGIC};
  char m_name[MC_ENGINE_NAME_SIZE] = {};
  std::atomic<uint32_t> m_last_tick{0};
  std::atomic<uint32_t> pollerEmptyTime{MC_ENGINE_EMPTY_TIME_MS};
  std::atomic<uint32_t> pollerUsedTime{MC_ENGINE_USED_TIME_MS};

 private:
  Timer_Record* new_timer(MC_Object* actor, uint32_t elapse, uint64_t tag, uint32_t repeat);
  bool grow_timer_indexs();
  void insert_timer(Timer_Record* timer);
  void unlink_timer(Timer_Record* timer);
  void free_timer(Timer_Record* timer);
  // One due head timer; false when none is due (or it was re-based).
  bool fire_head_timer();
  void hand_over_release(MC_Object* actor);
  void log_free_timer(const Timer_Record* timer);

  Timer_Record* m_timer_head = nullptr;
  Timer_Record* m_timer_tail = nullptr;
  Timer_Record** m_timer_indexs = nullptr;
  uint32_t m_timer_index_len = 0;
  MC_List<uint32_t> m_free_indexs{MC_ENGINE_POOL_BLOCK};
  MC_Allocator<Timer_Record> m_timer_pool{MC_ENGINE_POOL_BLOCK};
  MC_Critical_Section m_timer_lock;

  Message_Record* m_msg_head = nullptr;
  Message_Record* m_msg_tail = nullptr;
  MC_Allocator<Message_Record> m_msg_pool{MC_ENGINE_POOL_BLOCK};
  MC_Critical_Section m_msg_lock;
  std::atomic<uint32_t> m_message_count{0};
  uint32_t m_queue_warning = 255;

  std::atomic<bool> m_has_engine_thread{false};
  std::atomic<pthread_t> m_engine_thread{};
  bool m_destroyed = false;
  uint32_t m_timer_pass = 1;  // under m_timer_lock
};

class MC_Attached_Server_Engine : public MC_Server_Engine {
 public:
  explicit MC_Attached_Server_Engine(const char* name);
  ~MC_Attached_Server_Engine() override;
  // One cycle on the calling thread (which becomes the engine thread on
  // the first call): idle sleep, at most 32 messages, then due timers.
  void heartbeat();

 private:
  bool m_has_engine_thread_fixed = false;
};

// A descriptor a detached engine polls; on_poll_event runs on the engine
// thread with the returned events.
class MC_Poller : public MC_Object {
 public:
  int m_sock_fd = 0;
  int16_t m_events = POLLIN;
  int32_t m_se_index = -1;
  virtual void on_poll_event(int16_t revents, int32_t reserved);
};

class MC_Detached_Server_EngineEx : public MC_Server_Engine, public MC_Thread {
 public:
  explicit MC_Detached_Server_EngineEx(const char* name);
  ~MC_Detached_Server_EngineEx() override;

  // Poller table of `count` descriptors: MC_RESULT_OK or MC_RESULT_FAILED.
  int init(uint32_t count) override;
  // Starts the engine thread.
  bool start();
  // Stops the thread (waiting up to `time_out` ms) and detaches every
  // poller: the thread stop's result.
  bool stop(uint32_t time_out) override;
  int attach_poller(MC_Poller* poller);
  int detach_poller(MC_Poller* poller);
  int reserved() { return 0; }
  void poller_wait_event();

 protected:
  void thread_run() override;

 private:
  bool detach_poller_os(MC_Poller* poller);
  void release_pollers();

  // Poller table and poll set, touched by the owner and the engine thread
  // under m_poller_lock.
  MC_Critical_Section m_poller_lock;
  MC_Poller** m_poller_objects = nullptr;
  uint32_t poller_num_allocaed = 0;
  uint32_t poller_num_used = 0;
  uint32_t m_poller_step = 32;
  uint32_t fds_num = 0;
  struct pollfd m_fds[MC_ENGINE_MAX_POLL_FDS];
};

// The process-wide registry of engines by name. Exists while an engine does.
class MC_Server_Engine_Mgr {
 public:
  MC_Server_Engine_Mgr();
  ~MC_Server_Engine_Mgr();
  bool register_engine(MC_Server_Engine* engine);
  // True when this released the last engine (the caller deletes the manager).
  bool release_engine(MC_Server_Engine* engine);
  MC_Server_Engine* find_engine(const char* name);

 private:
  struct Impl;
  Impl* m_impl;
  MC_Critical_Section m_lock;
};

MC_Server_Engine* MC_Svr_Find_Engine(const char* name);
int MC_Svr_Post_Message(const char* name, MC_Object* actor, uint32_t msg_type, void* data);
uint32_t MC_Svr_Schedule_Timer(const char* name, MC_Object* actor, uint32_t elapse, uint64_t tag,
                               uint32_t repeat);
void MC_Svr_Cancel_Timer(const char* name, uint32_t id);
// Whether the manager exists now (tests).
bool MC_Svr_Engine_Mgr_Exists();

#endif  // DATACONF_MCS_MC_SERVER_ENGINE_H
