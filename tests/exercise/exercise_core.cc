/*
 * Runs randomised steps against a library from several threads and judges what its callbacks,
 * answers and effects do, under one process-wide tick clock. RunSteps posts steps to application
 * threads or arms them for a kind of callback, where Delivery::Host runs them from within a
 * delivery. Delivery and CallScope objects bracket callbacks and calls on the thread they run on,
 * and feed the per-thread slots, the lists of object ends, the coverage counts and the call log.
 * Ended, ReadAsClosed, Reopening and Reopened tell Delivery when a callback comes too late. Broken
 * rules end in Fail, while a watchdog thread stops the process when a call hangs. Functions and
 * operations have to be registered before steps run, and StartThreads has to come before RunSteps.
 */
#include "tests/exercise/exercise_core.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unordered_map>

namespace exercise {

// ---- the clock ----

namespace {
std::atomic<uint64_t> g_ticks{0};
}  // namespace

// Returns the value after the increment, so the first tick is 1 and 0 stays free to mean "no
// delivery" or "never". No two calls get the same tick, which lets ticks order events across
// threads without comparing wall times.
uint64_t Tick() { return g_ticks.fetch_add(1, std::memory_order_acq_rel) + 1; }

int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Both parts are cut to whole milliseconds: 2 s and 345678901 ns give 2345.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---- choices ----

uint64_t Rng::Next() {
  // This is the SplitMix64 generator: the state moves by a fixed step and the output is a mix of
  // it, so the same seed gives the same draws. Changing the mixing would change what every
  // recorded seed replays.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A zero n answers 0 without drawing, so the state does not move and there is no division by zero.
uint32_t Rng::Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Next() % n); }

// Favours values at the borders of a 32-bit range over even spread: one draw picks the case, and
// some cases draw again. The single-bit case shifts by 0 to 31, within what a 32-bit shift allows.
uint32_t Rng::Edge32() {
  switch (Below(8)) {
    case 0: return 0;
    case 1: return 1;
    case 2: return Below(16);
    case 3: return 1u << Below(32);
    case 4: return 0xFFFFFFFFu;
    case 5: return 0x7FFFFFFFu;
    case 6: return Below(1000);
    default: return static_cast<uint32_t>(Next());
  }
}

// The 64-bit counterpart, with small values up to 1999 and single bits from 0 to 63. As the number
// of draws differs by case, later values of the same generator depend on which case came up.
uint64_t Rng::Edge64() {
  switch (Below(5)) {
    case 0: return 0;
    case 1: return Below(2000);
    case 2: return ~0ull;
    case 3: return 1ull << Below(64);
    default: return Next();
  }
}

// ---- kinds ----

const char* CbName(Cb cb) {
  switch (cb) {
    case Cb::kMediaEvent: return "MEDIA event callback";
    case Cb::kMediaSend: return "MEDIA send function";
    case Cb::kMediaDecodeOutput: return "MEDIA decoder output";
    case Cb::kMediaRenderOutput: return "MEDIA decoder render output";
    case Cb::kMediaEncrypt: return "MEDIA encryption hook";
    case Cb::kMediaDecrypt: return "MEDIA decryption hook";
    case Cb::kMediaDataOutput: return "MEDIA data decoder output";
    case Cb::kMediaDataEncrypt: return "MEDIA data encryption hook";
    case Cb::kMediaDataDecrypt: return "MEDIA data decryption hook";
    case Cb::kMediaCapturePreprocess: return "MEDIA capture preprocessing output";
    case Cb::kMediaCaptureRender: return "MEDIA capture render output";
    case Cb::kMediaDotData: return "MEDIA dot-data callback";
    case Cb::kMediaAudioHook: return "MEDIA audio data hook";
    case Cb::kMediaRecvData: return "MEDIA data packet receiver";
    case Cb::kMediaKeepAlive: return "MEDIA keep-alive sender";
    case Cb::kMediaAuxSend: return "MEDIA aux send function";
    case Cb::kMediaRecord: return "MEDIA aux record callback";
    case Cb::kMediaDataConfMsg: return "MEDIA data-conference message callback";
    case Cb::kOxeMessage: return "OXE_V message callback";
    case Cb::kOxeHook: return "OXE_V data hook";
    case Cb::kOxeEncodedData: return "OXE_V encoder data callback";
    case Cb::kOxeBuffer: return "OXE_V decoder buffer callback";
    case Cb::kOxeStorage: return "OXE_V storage callback";
    case Cb::kConfSink: return "wuj_conf conference callback";
    case Cb::kConfComponent: return "wuj_conf component callback";
    case Cb::kConfData: return "wuj_conf data callback";
    case Cb::kConfSend: return "wuj_conf send function";
    case Cb::kConfDecrypt: return "wuj_conf decrypt function";
    case Cb::kConfRecord: return "wuj_conf record callback";
    // kCount is no kind of its own: the thread state uses it for "not hosting", and messages then
    // print "none".
    case Cb::kCount: return "none";
  }
  return "?";
}

// Relies on the order of the enumerators: the MEDIA kinds first, then OXE_V from kOxeMessage, then
// wuj_conf from kConfSink. A new kind put into the wrong run would be counted to the wrong area.
// kCount falls into area 2.
int CbArea(Cb cb) {
  if (cb < Cb::kOxeMessage) return 0;
  if (cb < Cb::kConfSink) return 1;
  return 2;
}

// ---- threads ----

namespace {

constexpr int kMaxThreads = 2048;
// Calls nested deeper than this are still counted but get no PendingCall, so the watchdog does not
// see them.
constexpr int kPendingDepth = 6;

// One call under way on a thread. The owner writes it and the watchdog reads it, so each entry has
// a lock of its own, and the args string cannot change while it is being read.
struct PendingCall {
  std::mutex lock;
  const char* function = nullptr;  // null: free
  std::string args;
  int64_t startMs = 0;
  uint64_t step = 0;
};

// What one live thread shares with the others. A thread claims a slot by swapping its serial in
// for 0 and gives it back at its exit. The atomics may be read from anywhere; the two plain depths
// are touched by the owner alone and need no lock.
struct ThreadSlot {
  std::atomic<uint64_t> serial{0};  // 0: free
  // The tick at which the thread's outermost delivery began, or 0 while it is in none.
  std::atomic<uint64_t> deliveryStart{0};
  uint32_t depth = 0;  // the owner's only
  uint32_t pendingDepth = 0;
  PendingCall pending[kPendingDepth];
  std::atomic<int> hosting{static_cast<int>(Cb::kCount)};
  std::atomic<uint64_t> step{0};
};

ThreadSlot g_slots[kMaxThreads];
// Serials are not reused though slots are, so a new thread in an old slot is not mistaken for its
// predecessor in the lists of ends.
std::atomic<uint64_t> g_serials{0};

std::string NameOfThisThread() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

// Gives the slot back when the thread ends. The cached slot and serial spare the scan in Me on
// later calls.
struct SlotOwner {
  ThreadSlot* slot = nullptr;
  uint64_t serial = 0;
  uint64_t seenKinds = 0;  // kinds whose thread name was noted
  ~SlotOwner() {
    if (slot != nullptr) slot->serial.store(0, std::memory_order_release);
  }
};
thread_local SlotOwner t_owner;

// The first call on a thread claims a free slot and resets what a former owner left there; later
// calls return the cached one. With all 2048 slots held the process aborts, since a thread without
// a slot could not be tracked.
ThreadSlot* Me() {
  if (t_owner.slot != nullptr) return t_owner.slot;
  const uint64_t serial = g_serials.fetch_add(1) + 1;
  for (ThreadSlot& slot : g_slots) {
    // Declared anew for each slot, because a failed exchange overwrites it with the serial it
    // found. Carried over to the next slot, that value would no longer stand for "free".
    uint64_t free = 0;
    if (slot.serial.compare_exchange_strong(free, serial)) {
      slot.depth = 0;
      slot.pendingDepth = 0;
      slot.deliveryStart.store(0);
      slot.hosting.store(static_cast<int>(Cb::kCount));
      t_owner.slot = &slot;
      t_owner.serial = serial;
      return &slot;
    }
  }
  std::fprintf(stderr, "exercise: more than %d threads at once\n", kMaxThreads);
  std::abort();
}

}  // namespace

// ---- objects and ends ----

namespace {

std::mutex g_objLock;
// The empty label takes index 0, so the first object gets 1 and 0 can mean "no object" throughout.
std::vector<std::string> g_objLabels{""};

// One end of an object: the tick at which the ending call had returned, the threads that were
// inside a delivery at that moment, and the number of later starts per thread. A strict end
// tolerates no later start; a voided one is no longer judged.
struct Closing {
  uint64_t returned = 0;
  std::string call;
  uint64_t step = 0;
  std::set<uint64_t> across;
  std::map<uint64_t, uint32_t> late;
  bool strict = false;
  bool voided = false;
};

// A delivery under way that is not exempt. Serial and start tick together identify it, also when
// one thread nests deliveries.
struct Running {
  uint64_t serial;
  uint64_t start;
  Cb cb;
};

struct ObjEnds {
  std::vector<Closing> closings;
  // Opens that have begun and not yet finished; while there is one, an end proves nothing about
  // later deliveries.
  int opensInFlight = 0;
  uint64_t lastOpenEnd = 0;
  std::vector<Running> running;
};

std::mutex g_endsLock;
std::unordered_map<Obj, ObjEnds> g_ends;

std::atomic<uint64_t> g_delivered[kCbCount];
std::atomic<uint64_t> g_hosted[kCbCount];
// Guards the two arrays of thread names below; the counters above are atomic and do without it.
std::mutex g_coverageLock;
std::set<std::string> g_seenThreads[kCbCount];
std::set<std::string> g_hostThreads[kCbCount];

std::mutex g_failLock;
std::vector<std::string> g_failures;
std::atomic<bool> g_failed{false};

uint64_t CurrentStep() { return Me()->step.load(); }

}  // namespace

// Ids are indexes into the labels and are not given out twice, as labels are never removed, not
// even by ResetRound.
Obj NewObj(const std::string& label) {
  std::lock_guard<std::mutex> hold(g_objLock);
  g_objLabels.push_back(label);
  return static_cast<Obj>(g_objLabels.size() - 1);
}

std::string ObjLabel(Obj obj) {
  std::lock_guard<std::mutex> hold(g_objLock);
  return obj < g_objLabels.size() ? g_objLabels[obj] : "?";
}

// Registers the delivery as running and compares its start with every recorded end of its objects.
// An exempt delivery still counts for coverage and for the thread's depth, but is neither listed
// as running nor judged.
Delivery::Delivery(Cb cb, Obj a, Obj b, Obj c, bool exempt, int64_t detail)
    : cb_(cb), objs_{a, b, c}, start_(Tick()), exempt_(exempt), detail_(detail) {
  ThreadSlot* me = Me();
  // Only the outermost delivery publishes its start. A nested one must not replace it, or the
  // thread would look as if it had entered later than it did.
  outermost_ = me->depth++ == 0;
  if (outermost_) me->deliveryStart.store(start_, std::memory_order_release);
  const int kind = static_cast<int>(cb);
  g_delivered[kind].fetch_add(1, std::memory_order_relaxed);
  // The bit per kind keeps the name lookup and the global lock to once per thread and kind. It
  // also means kinds must stay below 64.
  if ((t_owner.seenKinds & (1ull << kind)) == 0) {
    t_owner.seenKinds |= 1ull << kind;
    const std::string name = NameOfThisThread();
    std::lock_guard<std::mutex> hold(g_coverageLock);
    g_seenThreads[kind].insert(name);
  }
  if (a == 0 && b == 0 && c == 0) return;
  // Reports are gathered here and handed to Fail after g_endsLock is released, so reporting does
  // not hold up other deliveries.
  std::vector<std::string> late;
  {
    std::lock_guard<std::mutex> hold(g_endsLock);
    for (Obj obj : objs_) {
      if (obj == 0) continue;
      ObjEnds& ends = g_ends[obj];
      // An object passed twice is listed twice; the destructor takes out one entry per mention, so
      // the two stay in balance.
      if (!exempt_) ends.running.push_back(Running{t_owner.serial, start_, cb});
      if (exempt_) continue;
      for (Closing& closing : ends.closings) {
        // An end that returned at or after this start does not make the delivery late: it was
        // already under way.
        if (closing.voided || closing.returned >= start_) continue;
        // Each thread may start one more delivery after a plain end, unless it was inside one when
        // the end returned. Say an end returned at tick 50. A thread outside any delivery then
        // starts at 60 (count 1, allowed 1, accepted) and again at 70 (count 2, reported). A
        // thread in the across set, or any thread after a strict end, is reported at its first
        // start.
        const uint32_t count = ++closing.late[t_owner.serial];
        const uint32_t allowed =
            closing.strict || closing.across.count(t_owner.serial) != 0 ? 0 : 1;
        if (count > allowed) {
          late.push_back(std::string(CbName(cb)) +
                         (detail_ >= 0 ? " (" + std::to_string(detail_) + ")" : std::string()) +
                         " of " + ObjLabel(obj) + " started on \"" +
                         NameOfThisThread() + "\" after " + closing.call + " had returned (step " +
                         std::to_string(closing.step) + "; " + std::to_string(count) +
                         " on this thread, " + std::to_string(allowed) + " allowed)");
          closing.voided = true;  // one report per end
        }
      }
    }
  }
  for (const std::string& what : late) {
    Fail("late delivery: " + what);
  }
}

// Has to run on the thread that constructed the object, since the entry is found by that thread's
// serial and the depth is its own. The map is searched with find because ResetRound may have
// cleared it meanwhile, and an absent object must not be created again.
Delivery::~Delivery() {
  if (objs_[0] != 0 || objs_[1] != 0 || objs_[2] != 0) {
    if (!exempt_) {
      std::lock_guard<std::mutex> hold(g_endsLock);
      for (Obj obj : objs_) {
        if (obj == 0) continue;
        auto found = g_ends.find(obj);
        if (found == g_ends.end()) continue;
        std::vector<Running>& running = found->second.running;
        for (size_t i = 0; i < running.size(); ++i) {
          if (running[i].serial == t_owner.serial && running[i].start == start_) {
            running.erase(running.begin() + static_cast<long>(i));
            break;
          }
        }
      }
    }
  }
  Tick();
  ThreadSlot* me = Me();
  // Nested deliveries leave the start in place; it is cleared when the outermost one ends.
  if (--me->depth == 0) me->deliveryStart.store(0, std::memory_order_release);
}

namespace {

// Collects the serials of threads whose outermost delivery began before the tick and is still
// open, reading the slots without a lock. For tick 50, a thread that entered at 42 is included,
// while one that entered at 55 or is in no delivery is not.
std::set<uint64_t> ThreadsAcross(uint64_t tick) {
  std::set<uint64_t> across;
  for (ThreadSlot& slot : g_slots) {
    const uint64_t serial = slot.serial.load(std::memory_order_acquire);
    if (serial == 0) continue;
    const uint64_t start = slot.deliveryStart.load(std::memory_order_acquire);
    if (start != 0 && start < tick) across.insert(serial);
  }
  return across;
}

}  // namespace

// To be called once the ending call has returned, with the tick taken before it began. The return
// tick is drawn first and the threads are scanned against it, so both describe the same moment.
// Object 0 is ignored.
void Ended(Obj obj, const std::string& call, uint64_t callStart) {
  if (obj == 0) return;
  const uint64_t returned = Tick();
  Closing closing;
  closing.returned = returned;
  closing.call = call;
  closing.step = CurrentStep();
  closing.across = ThreadsAcross(returned);
  std::lock_guard<std::mutex> hold(g_endsLock);
  ObjEnds& ends = g_ends[obj];
  // An open that overlapped the ending call leaves their order unknown, so the end is recorded but
  // not judged. With callStart 40, an open that finished at 45 voids it and one that finished at
  // 35 does not.
  closing.voided = ends.opensInFlight > 0 || ends.lastOpenEnd > callStart;
  ends.closings.push_back(std::move(closing));
}

// For a call whose answer says the object is closed, a stronger claim than an ending call's
// return: no delivery may still be running and none may start later. A delivery on the calling
// thread counts as running too. While an open is in flight the answer proves nothing and is
// dropped.
void ReadAsClosed(Obj obj, const std::string& call) {
  if (obj == 0) return;
  const uint64_t at = Tick();
  std::vector<std::string> running;
  {
    std::lock_guard<std::mutex> hold(g_endsLock);
    ObjEnds& ends = g_ends[obj];
    if (ends.opensInFlight > 0) return;
    for (const Running& r : ends.running) {
      if (r.start < at) running.push_back(CbName(r.cb));
    }
    Closing closing;
    closing.returned = at;
    closing.call = call + " (answered closed)";
    closing.step = CurrentStep();
    // Takes away the one late start per thread that an end recorded by Ended allows.
    closing.strict = true;
    ends.closings.push_back(std::move(closing));
  }
  for (const std::string& kind : running) {
    Fail("still running when read as closed: " + kind + " of " + std::to_string(obj) + " (" +
         ObjLabel(obj) + ") when " + call + " answered closed");
  }
}

// Goes before the opening call, with Reopened after it. All earlier ends are voided at once,
// because deliveries may rightly begin before the open has returned.
void Reopening(Obj obj) {
  if (obj == 0) return;
  std::lock_guard<std::mutex> hold(g_endsLock);
  ObjEnds& ends = g_ends[obj];
  ++ends.opensInFlight;
  for (Closing& closing : ends.closings) closing.voided = true;
}

void Reopened(Obj obj) {
  if (obj == 0) return;
  std::lock_guard<std::mutex> hold(g_endsLock);
  ObjEnds& ends = g_ends[obj];
  // The check keeps the count from wrapping below zero into a negative number when ResetRound
  // dropped the entry between the two calls.
  if (ends.opensInFlight > 0) --ends.opensInFlight;
  // Kept so that Ended can tell an open that finished during the ending call from one that was
  // over before it.
  ends.lastOpenEnd = Tick();
}

// Counts deliveries, not threads, and leaves out the caller's own, so code inside a callback can
// ask about others. Exempt deliveries do not appear here.
int RunningElsewhere(Obj obj) {
  std::lock_guard<std::mutex> hold(g_endsLock);
  auto found = g_ends.find(obj);
  if (found == g_ends.end()) return 0;
  int count = 0;
  for (const Running& r : found->second.running) {
    if (r.serial != t_owner.serial) ++count;
  }
  return count;
}

// ---- failures ----

void Fail(const std::string& what) {
  std::string text = what;
  ThreadSlot* me = Me();
  text += " [step " + std::to_string(me->step.load()) + ", thread \"" + NameOfThisThread() + "\"]";
  std::lock_guard<std::mutex> hold(g_failLock);
  // The first 64 texts are kept and later ones dropped, but the flag is set each time, so a flood
  // of failures cannot grow the report without bound.
  if (g_failures.size() < 64) g_failures.push_back(text);
  g_failed.store(true);
}

bool Failed() { return g_failed.load(); }

std::vector<std::string> Failures() {
  // The copy lets the caller walk the list without holding the lock.
  std::lock_guard<std::mutex> hold(g_failLock);
  return g_failures;
}

// ---- the call log and coverage ----

namespace {

// Counts for one function, kept under g_functionsLock. They serve the coverage report and steer
// the choice of operations towards functions not yet called.
struct FunctionStats {
  std::string area;
  uint64_t calls = 0;
  // A part of calls: those made while the thread was in a delivery, hosted or not. The kind bits
  // are set just for hosted steps, so this can be above zero with no bit set.
  uint64_t inside = 0;
  uint64_t insideKinds = 0;  // bit per kind
  // The operations that called it (their steps' outermost calls).
  std::set<const Op*> ops;
  // The operations declared to call it, by name (what they do, before
  // they did it), and those that call it only inside a callback.
  std::set<std::string> declared, declaredInside;
};
std::mutex g_functionsLock;
std::map<std::string, FunctionStats> g_functions;

constexpr size_t kLogEntries = 400;
// One slot of a ring that overwrites its oldest entry. The entry with seq n sits at index (n - 1)
// % 400, so 401 replaces 1.
struct LogEntry {
  uint64_t seq = 0;
  uint64_t step = 0;
  std::string thread;
  std::string function;
  std::string args;
  std::string where;
  int64_t answer = 0;
  bool returned = false;
};
std::mutex g_logLock;
LogEntry g_log[kLogEntries];
// Set once the process's exit destroys the log (this object, made after
// it, goes first): the leak check at exit reports after that, and its
// death report must not read the freed entries.
std::atomic<bool> g_logGone{false};
struct LogEnd {
  ~LogEnd() { g_logGone.store(true); }
} g_logEnd;
uint64_t g_logSeq = 0;

// The kind whose armed step this thread is running, set and restored by Delivery::Host. It stays
// kCount in a delivery that hosts nothing.
thread_local Cb t_host = Cb::kCount;
// The operation this thread's step is running.
thread_local const Op* t_op = nullptr;

}  // namespace

// Has to come before DeclareCalls names the function, which aborts on unknown ones. A call to an
// unregistered function still gets an entry through CallScope, but with an empty area.
void RegisterFunction(const char* area, const char* name) {
  std::lock_guard<std::mutex> hold(g_functionsLock);
  g_functions[name].area = area;
}

namespace {

// Finds operations that can reach a function whose count is still zero, from those seen calling it
// and those declared to. For the plain count the seen ones add nothing, as a caller is recorded in
// the same step that raises the count, so there the declarations do the work.
std::vector<const Op*> OpsCallingWhere(bool inside) {
  std::set<const Op*> ops;
  std::set<std::string> declared;
  std::lock_guard<std::mutex> hold(g_functionsLock);
  for (const auto& f : g_functions) {
    if ((inside ? f.second.inside : f.second.calls) != 0) continue;
    ops.insert(f.second.ops.begin(), f.second.ops.end());
    declared.insert(f.second.declared.begin(), f.second.declared.end());
    if (inside) declared.insert(f.second.declaredInside.begin(), f.second.declaredInside.end());
  }
  // In the order of registration, so that a draw among them is the same
  // for the same set.
  std::vector<const Op*> ordered;
  for (const Op& op : AllOps()) {
    // Declarations are matched by the text of the name, observed callers by their address in
    // AllOps.
    if (ops.count(&op) != 0 || declared.count(op.name) != 0) ordered.push_back(&op);
  }
  return ordered;
}

}  // namespace

std::vector<const Op*> OpsCallingUncalledInside() { return OpsCallingWhere(true); }
std::vector<const Op*> OpsCallingUncalled() { return OpsCallingWhere(false); }

namespace {
std::vector<std::pair<std::string, Cb>> g_raising;  // written at registration only
}  // namespace

void DeclareRaises(const char* opName, Cb kind) { g_raising.emplace_back(opName, kind); }

// Pairs each operation with each kind declared for its name, in order of registration. A
// declaration whose name matches no operation yields nothing, and an operation declared for two
// kinds appears twice.
std::vector<std::pair<const Op*, Cb>> RaisingOps() {
  std::vector<std::pair<const Op*, Cb>> found;
  for (const Op& op : AllOps()) {
    for (const auto& r : g_raising) {
      if (r.first == op.name) found.emplace_back(&op, r.second);
    }
  }
  return found;
}

// A function name that was never registered aborts the run, so a misspelt one shows up at the
// start. The operation's name is not checked here. With insideOnly the declaration counts just for
// the search for calls from inside callbacks.
void DeclareCalls(const char* opName, std::initializer_list<const char*> functions, bool insideOnly) {
  std::lock_guard<std::mutex> hold(g_functionsLock);
  for (const char* name : functions) {
    const auto it = g_functions.find(name);
    if (it == g_functions.end()) {
      std::fprintf(stderr, "exercise: %s is declared to call %s, which no header lists\n", opName, name);
      std::abort();
    }
    (insideOnly ? it->second.declaredInside : it->second.declared).insert(opName);
  }
}

// Gives the index of the first name with a zero count, or -1 when all were called. A step inside a
// callback looks at the inside count, so a function called ten times from outside is still
// uncalled for it. Names without an entry count as uncalled.
int FirstUncalled(const OpContext& c, std::initializer_list<const char*> names) {
  std::lock_guard<std::mutex> hold(g_functionsLock);
  int at = 0;
  for (const char* name : names) {
    const auto it = g_functions.find(name);
    const uint64_t count = it == g_functions.end() ? 0 : c.insideCallback ? it->second.inside : it->second.calls;
    if (count == 0) return at;
    ++at;
  }
  return -1;
}

uint32_t ChooseGroup(OpContext& c, std::initializer_list<std::initializer_list<const char*>> groups) {
  // Drawn before the counts are looked at, so the generator moves on by the same amount whether or
  // not the value is used, and the operation's later draws do not shift with coverage.
  const uint32_t drawn = c.rng.Below(static_cast<uint32_t>(groups.size()));
  uint32_t at = 0;
  for (const auto& group : groups) {
    if (FirstUncalled(c, group) >= 0) return at;
    ++at;
  }
  return drawn;
}

// The same rule for single functions: with calls of 3, 0 and 0 the answer is 1; once all three
// have been called it is the random draw.
uint32_t Choose(OpContext& c, std::initializer_list<const char*> names) {
  const uint32_t drawn = c.rng.Below(static_cast<uint32_t>(names.size()));
  const int first = FirstUncalled(c, names);
  return first >= 0 ? static_cast<uint32_t>(first) : drawn;
}

// Announces a call to the watchdog and counts it before it is made, so a call that never returns
// is seen too. Scopes must nest on one thread and end in reverse order. The function name is kept
// as a pointer and has to outlive the scope.
CallScope::CallScope(const char* function, std::string args, bool quiet)
    : quiet_(quiet), function_(function), args_(std::move(args)), start_(Tick()) {
  ThreadSlot* me = Me();
  slot_ = -1;
  if (me->pendingDepth < static_cast<uint32_t>(kPendingDepth)) {
    slot_ = static_cast<int>(me->pendingDepth);
    PendingCall& p = me->pending[slot_];
    std::lock_guard<std::mutex> hold(p.lock);
    p.function = function_;
    p.args = args_;
    p.startMs = MonotonicMs();
    p.step = me->step.load();
  }
  // Raised even when all six entries are taken, so that the destructor's decrement always matches.
  ++me->pendingDepth;
  const bool inside = me->depth > 0;
  std::lock_guard<std::mutex> hold(g_functionsLock);
  FunctionStats& stats = g_functions[function_];
  ++stats.calls;
  if (t_op != nullptr) stats.ops.insert(t_op);
  if (inside) {
    ++stats.inside;
    if (t_host != Cb::kCount) stats.insideKinds |= 1ull << static_cast<int>(t_host);
  }
}

void CallScope::Answer(int64_t answer) {
  answer_ = answer;
  answered_ = true;
}

// Withdraws the pending entry first, so that waiting for the log's lock is not counted as time
// spent in the call. A quiet scope was counted for coverage all the same and merely leaves no log
// entry.
CallScope::~CallScope() {
  ThreadSlot* me = Me();
  --me->pendingDepth;
  if (slot_ >= 0) {
    PendingCall& p = me->pending[slot_];
    std::lock_guard<std::mutex> hold(p.lock);
    p.function = nullptr;
  }
  if (quiet_) return;
  std::string where = me->depth > 0 ? (t_host != Cb::kCount ? std::string("inside ") + CbName(t_host)
                                                             : std::string("inside a delivery"))
                                    : std::string();
  std::lock_guard<std::mutex> hold(g_logLock);
  // Entries are written when calls return, so a nested call stands before the one that contains
  // it.
  LogEntry& e = g_log[g_logSeq % kLogEntries];
  e.seq = ++g_logSeq;
  e.step = me->step.load();
  e.thread = NameOfThisThread();
  e.function = function_;
  e.args = args_;
  e.where = where;
  e.answer = answer_;
  e.returned = answered_;
}

// Puts the application's own remark into the same ring, so it appears in order among the calls
// around it.
void Note(const std::string& what) {
  ThreadSlot* me = Me();
  std::lock_guard<std::mutex> hold(g_logLock);
  LogEntry& e = g_log[g_logSeq % kLogEntries];
  e.seq = ++g_logSeq;
  e.step = me->step.load();
  e.thread = NameOfThisThread();
  e.function = "(application)";
  e.args = what;
  e.where.clear();
  e.answer = 0;
  e.returned = true;
}

void ExpectAnswer(const char* function, int64_t answer, std::initializer_list<int64_t> allowed) {
  ExpectAnswerIn(function, answer, std::vector<int64_t>(allowed));
}

void ExpectAnswerIn(const char* function, int64_t answer, const std::vector<int64_t>& allowed) {
  for (int64_t code : allowed) {
    if (code == answer) return;
  }
  std::string codes;
  // At most 12 codes are spelled out; for a longer list the total follows.
  for (size_t i = 0; i < allowed.size() && i < 12; ++i) codes += " " + std::to_string(allowed[i]);
  if (allowed.size() > 12) codes += " ... (" + std::to_string(allowed.size()) + " codes)";
  // A negative answer is widened before it is printed in hex, so -1 shows as sixteen f digits. In
  // a delivery that hosts no step the kind reads "none".
  Fail(std::string("undocumented answer: ") + function + " answered " + std::to_string(answer) +
       " (" + Hex(static_cast<uint64_t>(answer)) + "); documented:" + codes +
       (InsideDelivery() ? std::string(" (inside ") + CbName(HostingCb()) + ")" : std::string()));
}

// ---- promises ----

namespace {

// An effect that must show by a deadline. stillDue and explain may be empty and are tested before
// use; holds is called without a test and must be set.
struct PromiseEntry {
  std::string what;
  int64_t deadlineMs;
  std::function<bool()> holds;
  std::function<bool()> stillDue;
  std::function<std::string()> explain;
  uint64_t step;
};
std::mutex g_promiseLock;
std::vector<std::shared_ptr<PromiseEntry>> g_promises;

}  // namespace

void Promise(const std::string& what, uint32_t boundMs, std::function<bool()> holds,
             std::function<bool()> stillDue, std::function<std::string()> explain) {
  auto entry = std::make_shared<PromiseEntry>();
  entry->what = what;
  entry->deadlineMs = MonotonicMs() + boundMs;
  entry->holds = std::move(holds);
  entry->stillDue = std::move(stillDue);
  entry->explain = std::move(explain);
  entry->step = Me()->step.load();
  std::lock_guard<std::mutex> hold(g_promiseLock);
  g_promises.push_back(std::move(entry));
}

// Looks at each open promise once, or with all set keeps polling every 20 ms until none is left
// open or something has failed. The predicates run on the calling thread.
void CheckPromises(bool all) {
  while (true) {
    std::vector<std::shared_ptr<PromiseEntry>> open;
    {
      std::lock_guard<std::mutex> hold(g_promiseLock);
      // The list is taken out whole so that the predicates run without the lock and may themselves
      // call Promise.
      open.swap(g_promises);
    }
    std::vector<std::shared_ptr<PromiseEntry>> keep;
    for (auto& entry : open) {
      // The order matters: a promise that is no longer due is dropped without a verdict, and one
      // that holds is kept even if it is looked at after its deadline. Time counts against it only
      // when neither applies.
      if (entry->stillDue && !entry->stillDue()) continue;
      if (entry->holds()) continue;
      if (MonotonicMs() > entry->deadlineMs) {
        Fail("a call that answered 0 did not take effect: " + entry->what + " (step " +
             std::to_string(entry->step) + ")" + (entry->explain ? "\n" + entry->explain() : std::string()));
        continue;
      }
      keep.push_back(entry);
    }
    {
      std::lock_guard<std::mutex> hold(g_promiseLock);
      // Those still open go back in front of the ones added meanwhile, which keeps the oldest
      // first.
      g_promises.insert(g_promises.begin(), keep.begin(), keep.end());
    }
    if (!all || keep.empty() || Failed()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string Hex(uint64_t value) {
  // The longest text is "0x", 16 digits and the final zero, 19 characters in all.
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string Ptr(const void* p) { return p == nullptr ? "null" : Hex(reinterpret_cast<uintptr_t>(p)); }

bool InsideDelivery() { return Me()->depth > 0; }
Cb HostingCb() { return t_host; }

// ---- operations ----

namespace {
std::vector<Op> g_ops;
Settings g_settings;
}  // namespace

// Appending can move the operations in memory. The pointers held in plans and in the function
// counts would then dangle, so registration has to be finished before any are taken.
void RegisterOps(const std::vector<Op>& ops) { g_ops.insert(g_ops.end(), ops.begin(), ops.end()); }
const std::vector<Op>& AllOps() { return g_ops; }

// Narrows the operations to those whose name contains the text. The first registered one stays
// whatever its name. The vector is replaced, so pointers taken from AllOps earlier are invalid
// afterwards.
void KeepOps(const std::string& text) {
  std::vector<Op> kept;
  for (size_t i = 0; i < g_ops.size(); ++i) {
    if (i == 0 || std::string(g_ops[i].name).find(text) != std::string::npos) kept.push_back(g_ops[i]);
  }
  g_ops.swap(kept);
}
// The reference is not guarded and the watchdog reads through the same object, so changes belong
// before StartThreads.
Settings& CurrentSettings() { return g_settings; }

bool KnownFault(const char* name) {
  for (const std::string& fault : g_settings.knownFaults) {
    if (fault == name) return true;
  }
  return false;
}

// ---- threads that run steps ----

namespace {

// A latch that opens once and stays open: a Wait that comes after Open returns true at once, and
// one that runs out of time returns false.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    // Notified under the lock, so a waiter cannot get through and destroy the gate while this call
    // is still using the condition variable.
    changed_.notify_all();
  }
  bool Wait(uint32_t boundMs) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(boundMs), [this] { return open_; });
  }
  bool IsOpen() {
    std::lock_guard<std::mutex> hold(lock_);
    return open_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

// A named thread that runs posted tasks one at a time in the order they came. The destructor lets
// the queue run empty before it joins.
class AppThread {
 public:
  explicit AppThread(std::string name) : name_(std::move(name)) {
    // Started in the constructor's body, when all members exist, because Run uses the lock and the
    // queue at once.
    thread_ = std::thread([this] { Run(); });
  }
  ~AppThread() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void Post(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
  }

 private:
  void Run() {
    pthread_setname_np(pthread_self(), name_.c_str());
    Me();
    std::unique_lock<std::mutex> hold(lock_);
    while (true) {
      wake_.wait(hold, [this] { return stop_ || !tasks_.empty(); });
      // An empty queue here means stop was asked for; tasks still queued at that time are run
      // first.
      if (tasks_.empty()) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      // Released while the task runs, so others can post to this thread during a long step.
      hold.unlock();
      task();
      hold.lock();
    }
  }

  std::string name_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  std::thread thread_;
};

std::vector<std::unique_ptr<AppThread>> g_appThreads;

// A step waiting for its kind of callback. The driver keeps it alive until
// it was withdrawn or has run; a delivery takes it under g_armLock.
struct Armed {
  Cb cb = Cb::kCount;
  std::string thread;
  std::function<void()> run;
  int state = 0;  // under g_armLock: 0 armed, 1 taken, 2 withdrawn
  // Two gates, so that RunSteps can tell "no such callback arrived" from "the step inside the
  // callback did not finish".
  Gate taken;
  Gate done;
};
std::mutex g_armLock;
Armed* g_armed[kCbCount];                 // under g_armLock
// Lets Host turn back without the lock when nothing is armed. It is merely a hint: the decision is
// made on g_armed under g_armLock.
std::atomic<bool> g_armedHint[kCbCount];  // a step is armed for the kind

// The watchdog: every call of the application's that has not returned
// within the bound ends the run with every thread's stack.
std::thread g_watchdog;
std::atomic<bool> g_watchdogStop{false};
std::mutex g_watchdogLock;
std::condition_variable g_watchdogWake;

}  // namespace

// Starts gdb in a child process, attached to this one, and waits for it. Without gdb the child
// exits with 127 and the stacks are simply absent.
void DumpStacks() {
  char pid[24];
  // Formatted before the fork: it must be the parent's id, and after the fork in a process with
  // several threads the child should do little more than exec.
  std::snprintf(pid, sizeof(pid), "%d", static_cast<int>(getpid()));
  std::fprintf(stderr, "watchdog: every thread's stack (gdb):\n");
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(2, 1);
    execlp("gdb", "gdb", "-batch", "-nx", "-q", "-p", pid, "-ex", "set pagination off", "-ex",
           "thread apply all bt", static_cast<char*>(nullptr));
    // Leaves without exit handlers or a second flush of the stdio buffers inherited from the
    // parent.
    _exit(127);
  }
  if (child < 0) return;
  // 240 waits of 500 ms bound this to about two minutes; then the child is killed and reaped, so a
  // stuck debugger cannot keep the run alive.
  for (int waited = 0; waited < 240; ++waited) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

namespace {

// Scans the pending calls of every claimed slot about four times a second. All overdue calls of
// one scan go into one message, and then the process ends with status 3.
void WatchdogLoop() {
  pthread_setname_np(pthread_self(), "ex-watchdog");
  std::unique_lock<std::mutex> hold(g_watchdogLock);
  while (!g_watchdogStop.load()) {
    g_watchdogWake.wait_for(hold, std::chrono::milliseconds(250));
    const int64_t now = MonotonicMs();
    const uint32_t bound = g_settings.callBoundMs;
    std::string late;
    for (ThreadSlot& slot : g_slots) {
      if (slot.serial.load() == 0) continue;
      for (PendingCall& p : slot.pending) {
        std::lock_guard<std::mutex> pending(p.lock);
        // With a bound of 5000, a call pending for exactly 5000 ms passes and one pending for 5001
        // is late. One that began after the time was read gives a small negative difference and
        // passes too.
        if (p.function != nullptr && now - p.startMs > bound) {
          late += std::string("watchdog:   ") + p.function + "(" + p.args + ") at step " +
                  std::to_string(p.step) + ", pending " + std::to_string(now - p.startMs) + " ms\n";
        }
      }
    }
    if (late.empty()) continue;
    std::fprintf(stderr, "\nwatchdog: a call did not return within %u ms:\n%s", bound, late.c_str());
    // Recorded before the report is printed, so the report lists it.
    Fail("a call did not return within " + std::to_string(bound) + " ms");
    ReportFailure(g_settings.seed);
    DumpStacks();
    std::fflush(stderr);
    // Ends without destructors or exit handlers: the normal way out would join a thread that is
    // stuck in the call.
    std::_Exit(3);
  }
}

}  // namespace

void StartThreads(uint32_t count) {
  // Where the kernel lets a process trace just its descendants, gdb, being a child, could not
  // attach to its parent without this permission.
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  static const char* const kNames[] = {"app-main", "app-ui", "app-worker1", "app-worker2"};
  // There are four names, so a larger count still gives four threads.
  for (uint32_t i = 0; i < count && i < 4; ++i) {
    g_appThreads.push_back(std::make_unique<AppThread>(kNames[i]));
  }
  if (!g_watchdog.joinable()) {
    g_watchdogStop.store(false);
    g_watchdog = std::thread(WatchdogLoop);
  }
}

void StopThreads() {
  // Joins the application threads while the watchdog is still running, so a call that hangs in
  // their last tasks is still caught.
  g_appThreads.clear();
  g_watchdogStop.store(true);
  g_watchdogWake.notify_all();
  if (g_watchdog.joinable()) g_watchdog.join();
}

uint32_t AppThreads() { return static_cast<uint32_t>(g_appThreads.size()); }

// Called from within a delivery to run the step armed for its kind, if there is one. The step then
// makes its calls from inside the callback, on the library's thread.
void Delivery::Host() {
  const int kind = static_cast<int>(cb_);
  if (!g_armedHint[kind].load(std::memory_order_acquire)) return;
  Armed* armed = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_armLock);
    Armed* candidate = g_armed[kind];
    if (candidate == nullptr || candidate->state != 0) return;
    // On the wrong thread the step stays armed for a later delivery of the kind.
    if (!candidate->thread.empty() && candidate->thread != NameOfThisThread()) return;
    // Taken and cleared from the table under one lock, so a second delivery cannot run the step as
    // well and RunSteps can no longer withdraw it.
    candidate->state = 1;
    g_armed[kind] = nullptr;
    g_armedHint[kind].store(false, std::memory_order_release);
    armed = candidate;
  }
  g_hosted[kind].fetch_add(1);
  {
    const std::string name = NameOfThisThread();
    std::lock_guard<std::mutex> hold(g_coverageLock);
    g_hostThreads[kind].insert(name);
  }
  armed->taken.Open();
  // Saved and restored, because a call made by the step may raise another callback on this thread
  // that hosts a step of its own.
  const Cb before = t_host;
  t_host = cb_;
  ThreadSlot* me = Me();
  const int previousHosting = me->hosting.exchange(kind);
  armed->run();
  me->hosting.store(previousHosting);
  t_host = before;
  // The last use of the armed step: once this opens, RunSteps may return and release it.
  armed->done.Open();
}

// Runs the plans of one step side by side and waits for them. The result holds one flag per plan,
// false just for a plan inside a callback whose step was never taken. Needs at least one
// application thread when a plan runs outside callbacks.
std::vector<bool> RunSteps(uint64_t step, const std::vector<StepPlan>& plans) {
  auto start = std::make_shared<Gate>();
  std::vector<std::shared_ptr<Gate>> done;
  std::vector<std::shared_ptr<Armed>> armed;
  for (const StepPlan& plan : plans) {
    std::vector<const Op*> ops{plan.op};
    ops.insert(ops.end(), plan.then.begin(), plan.then.end());
    const uint64_t seed = plan.seed;
    const bool inside = plan.host != Cb::kCount;
    const Cb host = plan.host;
    auto body = [ops, seed, step, start, inside, host] {
      // Holds each body until all plans have been posted or armed, so that they overlap. A
      // callback that takes its step early waits here too, 60 s at most.
      start->Wait(60000);
      ThreadSlot* me = Me();
      const uint64_t before = me->step.exchange(step);
      for (size_t i = 0; i < ops.size(); ++i) {
        // Each operation gets a seed of its own from its position, the first the plan's seed
        // itself. How much one operation draws therefore does not change what the next one does.
        OpContext c(seed + i * 0x9E3779B97F4A7C15ull);
        c.step = step;
        c.insideCallback = inside;
        c.host = host;
        const Op* before_op = t_op;
        t_op = ops[i];
        ops[i]->run(c);
        t_op = before_op;
      }
      // Put back rather than cleared, since a body inside a callback may run on a thread that is
      // already within a step.
      me->step.store(before);
    };
    if (inside) {
      auto a = std::make_shared<Armed>();
      a->cb = plan.host;
      a->thread = plan.hostThread;
      a->run = body;
      armed.push_back(a);
      std::lock_guard<std::mutex> hold(g_armLock);
      const int kind = static_cast<int>(plan.host);
      if (g_armed[kind] == nullptr) {
        g_armed[kind] = a.get();
        g_armedHint[kind].store(true, std::memory_order_release);
      } else {
        // A second plan for the same kind is withdrawn at once and reported as not run.
        a->state = 2;  // one armed step per kind at a time
      }
    } else {
      auto gate = std::make_shared<Gate>();
      done.push_back(gate);
      // The index wraps around: with four threads, plan thread 5 goes to the second. Two plans on
      // the same thread run one after the other.
      g_appThreads[plan.thread % g_appThreads.size()]->Post([body, gate] {
        body();
        gate->Open();
      });
    }
  }
  start->Open();
  const uint32_t bound = g_settings.callBoundMs * 3;
  std::vector<bool> ran(plans.size(), true);
  size_t at = 0;
  for (size_t i = 0; i < plans.size(); ++i) {
    if (plans[i].host == Cb::kCount) continue;
    // armed holds an entry just for plans with a host, in plan order, so it has an index of its
    // own that moves on even when the plan is then skipped.
    const std::shared_ptr<Armed>& a = armed[at++];
    {
      std::lock_guard<std::mutex> hold(g_armLock);
      if (a->state == 2) {
        ran[i] = false;
        continue;
      }
    }
    if (!a->taken.Wait(plans[i].arriveBoundMs != 0 ? plans[i].arriveBoundMs : g_settings.arriveBoundMs)) {
      std::lock_guard<std::mutex> hold(g_armLock);
      // Checked again under the lock, because a delivery may have taken the step just as the wait
      // ran out. In that case the state is 1 and the code goes on to wait for its end.
      if (a->state == 0) {
        a->state = 2;
        const int kind = static_cast<int>(a->cb);
        if (g_armed[kind] == a.get()) {
          g_armed[kind] = nullptr;
          g_armedHint[kind].store(false, std::memory_order_release);
        }
        ran[i] = false;
        continue;
      }
    }
    if (!a->done.Wait(bound)) {
      Fail(std::string("a step inside ") + CbName(a->cb) + " did not end within " +
           std::to_string(bound) + " ms");
    }
  }
  for (auto& gate : done) {
    if (!gate->Wait(bound)) Fail("a step on an application thread did not end within " + std::to_string(bound) + " ms");
  }
  return ran;
}

std::vector<std::string> ThreadsSeen(Cb cb) {
  std::lock_guard<std::mutex> hold(g_coverageLock);
  const std::set<std::string>& seen = g_seenThreads[static_cast<int>(cb)];
  return std::vector<std::string>(seen.begin(), seen.end());
}

uint64_t Delivered(Cb cb) { return g_delivered[static_cast<int>(cb)].load(); }
uint64_t Hosted(Cb cb) { return g_hosted[static_cast<int>(cb)].load(); }

namespace {

// Formats nothing on the heap: a sanitizer's death callback runs it while
// the runtime's allocator may be locked by the thread that reported.
void PrintLogLocked(size_t last) {
  // Walks the ring by sequence: with 450 entries written and last 120, indexes 330 to 399 and then
  // 0 to 49 are printed, as #331 to #450. last must not exceed the ring's 400 entries, or
  // overwritten ones would be read as older calls.
  const uint64_t first = g_logSeq > last ? g_logSeq - last : 0;
  for (uint64_t seq = first; seq < g_logSeq; ++seq) {
    const LogEntry& e = g_log[seq % kLogEntries];
    std::fprintf(stderr, "  #%llu step %llu [%s]%s%s %s(%s) -> ", static_cast<unsigned long long>(e.seq),
                 static_cast<unsigned long long>(e.step), e.thread.c_str(), e.where.empty() ? "" : " ",
                 e.where.c_str(), e.function.c_str(), e.args.c_str());
    if (e.returned) {
      std::fprintf(stderr, "%lld (0x%llx)\n", static_cast<long long>(e.answer),
                   static_cast<unsigned long long>(e.answer));
    } else {
      std::fprintf(stderr, "(no answer)\n");
    }
  }
}

}  // namespace

void PrintCallLog(size_t last) {
  std::lock_guard<std::mutex> hold(g_logLock);
  PrintLogLocked(last);
}

void DeathReport() {
  // A sanitizer's report ends the process from whatever thread found it:
  // the lock of the log may be held there, so it is only tried.
  std::fprintf(stderr, "\n==== exercise: a sanitizer report ended the run, seed %llu ====\n",
               static_cast<unsigned long long>(g_settings.seed));
  // The log's writer may be stopped inside the runtime (it allocates under
  // the lock): the lock is tried for a while, and the log printed only
  // when it was had.
  if (g_logGone.load()) {
    std::fprintf(stderr, "(the run had ended and its log of calls is gone: the report above names what it found)\n");
    return;
  }
  bool locked = false;
  // Tries for about a second, 100 times 10 ms.
  for (int i = 0; i < 100 && !locked; ++i) {
    locked = g_logLock.try_lock();
    if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (locked) {
    PrintLogLocked(120);
    g_logLock.unlock();
  } else {
    std::fprintf(stderr, "(the log of calls is busy: rerun with the seed to see it)\n");
  }
  std::fprintf(stderr, "replay: exercise --seed %llu\n", static_cast<unsigned long long>(g_settings.seed));
  std::fflush(stderr);
}

// Takes the locks of the failures and of the log in turn, so the caller must hold neither.
void ReportFailure(uint64_t seed) {
  std::fprintf(stderr, "\n==== exercise: FAILED, seed %llu ====\n", static_cast<unsigned long long>(seed));
  for (const std::string& failure : Failures()) std::fprintf(stderr, "failure: %s\n", failure.c_str());
  std::fprintf(stderr, "the last calls (oldest first):\n");
  PrintCallLog(120);
  std::fprintf(stderr, "replay: exercise --seed %llu\n", static_cast<unsigned long long>(seed));
  std::fflush(stderr);
}

void PrintCoverage(FILE* out, bool detail) {
  // Both locks are held throughout, so no name or count under them changes between the totals and
  // the lines below. Code that needs both has to take them in this order.
  std::lock_guard<std::mutex> functions(g_functionsLock);
  std::lock_guard<std::mutex> coverage(g_coverageLock);
  std::map<std::string, int> total, called, inside;
  for (const auto& f : g_functions) {
    ++total[f.second.area];
    if (f.second.calls > 0) ++called[f.second.area];
    if (f.second.inside > 0) ++inside[f.second.area];
  }
  for (const auto& area : total) {
    std::fprintf(out, "coverage: %s functions: %d, called %d, called from inside a callback %d\n",
                 area.first.c_str(), area.second, called[area.first], inside[area.first]);
  }
  int kinds = 0, delivered = 0, hosted = 0;
  for (int k = 0; k < kCbCount; ++k) {
    ++kinds;
    if (g_delivered[k].load() > 0) ++delivered;
    if (g_hosted[k].load() > 0) ++hosted;
  }
  std::fprintf(out, "coverage: callback kinds: %d, delivered %d, made to call back %d\n", kinds,
               delivered, hosted);
  for (int k = 0; k < kCbCount; ++k) {
    std::string seen, host;
    for (const std::string& t : g_seenThreads[k]) seen += " " + t;
    for (const std::string& t : g_hostThreads[k]) host += " " + t;
    std::fprintf(out, "kind %-40s delivered %8llu on [%s ] hosted %5llu on [%s ]\n",
                 CbName(static_cast<Cb>(k)), static_cast<unsigned long long>(g_delivered[k].load()),
                 seen.c_str(), static_cast<unsigned long long>(g_hosted[k].load()), host.c_str());
  }
  for (const auto& f : g_functions) {
    // Without detail, functions already called both from outside the count's gaps and inside a
    // callback are left out, so the list shows what coverage still lacks.
    if (!detail && f.second.calls > 0 && f.second.inside > 0) continue;
    std::string kindsInside;
    for (int k = 0; k < kCbCount; ++k) {
      if ((f.second.insideKinds & (1ull << k)) != 0) kindsInside += std::string(" [") + CbName(static_cast<Cb>(k)) + "]";
    }
    std::fprintf(out, "function %-8s %-52s calls %7llu inside %6llu%s\n", f.second.area.c_str(),
                 f.first.c_str(), static_cast<unsigned long long>(f.second.calls),
                 static_cast<unsigned long long>(f.second.inside), kindsInside.c_str());
  }
  std::fflush(out);
}

// Forgets the ends and the promises between rounds. Labels, coverage, failures and the call log
// stay, as they describe the whole run. Promises still open are dropped without a verdict, so they
// have to be checked before this.
void ResetRound() {
  {
    std::lock_guard<std::mutex> hold(g_endsLock);
    g_ends.clear();
  }
  std::lock_guard<std::mutex> hold(g_promiseLock);
  g_promises.clear();
}

}  // namespace exercise
