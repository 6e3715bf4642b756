// The random application's kernel: its seeded choices, the clock its
// events are ordered by, the record of every call it made and every
// delivery the layer made to it, the invariants checked against that
// record, the watchdog, the coverage counts, and the threads a step runs
// on (the application's own, or a callback of the layer's that the step
// is injected into).
//
// The worlds (exercise_media.cc, exercise_engine.cc, exercise_conf.cc)
// build on it: they hold the model of what the application has opened and
// closed, register their operations, and mark every callback the layer
// makes into them with a Delivery.
#ifndef TESTS_EXERCISE_EXERCISE_CORE_H
#define TESTS_EXERCISE_EXERCISE_CORE_H

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace exercise {

// ---- the clock of events ----

// Every delivery's start and end, and every call's return, takes the next
// tick: their order is the order of the ticks, on every thread.
uint64_t Tick();
int64_t MonotonicMs();

// ---- seeded choices ----

// splitmix64: small, and the same sequence on every machine.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // 0 to n - 1 (0 when n is 0).
  uint32_t Below(uint32_t n);
  bool OneIn(uint32_t n) { return Below(n) == 0; }
  // Values that find edges: 0, 1, small, a power of two, the top, random.
  uint32_t Edge32();
  uint64_t Edge64();
  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    return from[Below(static_cast<uint32_t>(from.size()))];
  }
  template <typename T>
  T PickOf(std::initializer_list<T> from) {
    return *(from.begin() + Below(static_cast<uint32_t>(from.size())));
  }

 private:
  uint64_t state_;
};

// ---- the callbacks the layer makes ----

// Every kind of callback, hook and observer the three interfaces offer,
// as the application registers them.
enum class Cb : uint8_t {
  // media layer
  kMediaEvent,
  kMediaSend,
  kMediaDecodeOutput,
  kMediaRenderOutput,
  kMediaEncrypt,
  kMediaDecrypt,
  kMediaDataOutput,
  kMediaDataEncrypt,
  kMediaDataDecrypt,
  kMediaCapturePreprocess,
  kMediaCaptureRender,
  kMediaDotData,
  kMediaAudioHook,
  kMediaRecvData,
  kMediaKeepAlive,
  kMediaAuxSend,
  kMediaRecord,
  kMediaDataConfMsg,
  // video engine
  kOxeMessage,
  kOxeHook,
  kOxeEncodedData,
  kOxeBuffer,
  kOxeStorage,
  // data conference
  kConfSink,
  kConfComponent,
  kConfData,
  kConfSend,
  kConfDecrypt,
  kConfRecord,
  // the camera and window stand-ins (not the layer's interface: counted,
  // never hosting a step)
  kCount
};
constexpr int kCbCount = static_cast<int>(Cb::kCount);
const char* CbName(Cb cb);
// The interface a kind belongs to: 0 media, 1 engine, 2 conference.
int CbArea(Cb cb);

// ---- objects and their ends ----

// What the application opened (a session, a stream, a capture, a channel,
// a hook registration, a conference): ids from 1, never reused in a run.
using Obj = uint32_t;
Obj NewObj(const std::string& label);
std::string ObjLabel(Obj obj);

// One callback the layer is making, for its scope: recorded with the tick
// it started at, the thread, and the objects it is about; checked against
// the ends of those objects. `exempt`: a delivery the interface promises
// even after the end (the answer of a capture's close).
class Delivery {
 public:
  // `detail`: what the delivery carries (an event id, a packet kind, a
  // message type), for the report.
  Delivery(Cb cb, Obj a, Obj b = 0, Obj c = 0, bool exempt = false, int64_t detail = -1);
  ~Delivery();
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;
  // Runs the step armed for this kind of callback, if any, inside it.
  void Host();

 private:
  Cb cb_;
  Obj objs_[3];
  uint64_t start_;
  bool exempt_;
  bool outermost_;
  int64_t detail_;
};

// A call that ended `obj` (a close, stop, removal, deletion, release or
// replacement) returned 0 just now on this thread: nothing of `obj` may
// start from here on, save one delivery on each other thread that the
// layer had let through before (none on a thread that was inside a
// delivery across the return), until the object is opened again.
// `callStart` is the tick taken right before the call: an open of the
// object that overlapped the call leaves nothing expected of it.
void Ended(Obj obj, const std::string& call, uint64_t callStart);
// The layer said `obj` is closed for good (MEDIA_Is...Closed answered 1):
// nothing of it may be running now, and nothing may start on any thread.
void ReadAsClosed(Obj obj, const std::string& call);
// An open of `obj` begins and ends: what its ends ended may come again.
void Reopening(Obj obj);
void Reopened(Obj obj);
// Deliveries of `obj` running now (on any thread but the caller's).
int RunningElsewhere(Obj obj);

// ---- failures ----

// A broken invariant: recorded once, reported with the seed and the last
// calls by the driver (and the process fails).
void Fail(const std::string& what);
bool Failed();
std::vector<std::string> Failures();

// ---- calls ----

// Coverage and the watchdog know every flat function by its name.
void RegisterFunction(const char* area, const char* name);

// One flat call for its scope: watched, logged with its arguments and
// answer, counted for coverage (inside which callback, if any).
class CallScope {
 public:
  // `quiet`: watched and counted, but kept out of the log of calls (the
  // packets the application's network hands over, one call each).
  CallScope(const char* function, std::string args, bool quiet = false);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  void Answer(int64_t answer);

 private:
  int slot_;
  int64_t answer_ = 0;
  bool answered_ = false;
  bool quiet_;
  const char* function_;
  std::string args_;
  uint64_t start_;
};

template <typename F>
auto Invoke(const char* function, std::string args, F&& f) -> decltype(f()) {
  CallScope scope(function, std::move(args));
  auto answer = f();
  scope.Answer(static_cast<int64_t>(answer));
  return answer;
}
template <typename F>
void InvokeVoid(const char* function, std::string args, F&& f) {
  CallScope scope(function, std::move(args));
  f();
  scope.Answer(0);
}

// A line in the log of calls that is no call of the interfaces (what the
// application's own threads were told to do).
void Note(const std::string& what);

// The answer is one the header documents for the call.
void ExpectAnswer(const char* function, int64_t answer, std::initializer_list<int64_t> allowed);
void ExpectAnswerIn(const char* function, int64_t answer, const std::vector<int64_t>& allowed);

// A promise a call made that must come true within `boundMs`: checked by
// the driver between steps and at the end of the round. `explain`, when
// given, adds the state a broken promise is judged against to its failure.
void Promise(const std::string& what, uint32_t boundMs, std::function<bool()> holds,
             std::function<bool()> stillDue = nullptr, std::function<std::string()> explain = nullptr);
// Checks the promises due; `all`: waits for every one still open.
void CheckPromises(bool all);

std::string Hex(uint64_t value);
std::string Ptr(const void* p);

// ---- where a step runs ----

// Whether this thread is inside one of the layer's deliveries now, and
// which kind hosts the current step (kCount: none).
bool InsideDelivery();
Cb HostingCb();

// The context of one step's operation: its own seeded choices (the same
// for a seed whatever thread runs it), and where it runs.
struct OpContext {
  explicit OpContext(uint64_t seed) : rng(seed) {}
  Rng rng;
  uint64_t step = 0;
  bool insideCallback = false;
  Cb host = Cb::kCount;
  // An operation that calls one of several functions: the one its
  // registration names (variant >= 0), so that each has its own entry in
  // the breadth order; drawn when it names none.
  int variant = -1;
  uint32_t Case(uint32_t n) { return variant >= 0 ? static_cast<uint32_t>(variant) % n : rng.Below(n); }
};
// Which of the functions `names` an operation calls: the first one not yet
// called where the step runs (on an application thread, or inside a
// callback), so that the forms a world's operation chooses among are all
// reached; once each was, the step's own draw (always made, so the draws
// that follow are the seed's whatever is chosen).
uint32_t Choose(OpContext& c, std::initializer_list<const char*> names);
// Which of the groups of functions an operation calls: the first group
// with a function not yet called where the step runs; once each was, the
// step's own draw (always made). For a choice whose branches choose again
// among forms (a family's functions, a plain form and its _QEL twin): the
// draw then leads to the branch whose forms are still missing.
uint32_t ChooseGroup(OpContext& c, std::initializer_list<std::initializer_list<const char*>> groups);
// The operations that called, somewhere, a function not yet called from
// inside a callback, or not yet called at all (in the order they were
// registered); an operation declared to call a function counts as one that
// called it.
struct Op;
std::vector<const Op*> OpsCallingUncalledInside();
std::vector<const Op*> OpsCallingUncalled();
// The operation named `opName` calls `functions` (the only one, or one of
// few, that does): while one of them was never called (or never from
// inside a callback) the driver picks it now and then, as it picks the
// operations that called one before. `insideOnly`: it calls them only
// inside a callback (on an application thread it is not picked for them).
// Unknown names end the program.
void DeclareCalls(const char* opName, std::initializer_list<const char*> functions, bool insideOnly = false);
// The operation named `opName` makes the layer raise `kind` soon after
// (its channels' first events): while the kind has hosted no step, the
// driver picks it now and then and arms a step in the kind beside it.
void DeclareRaises(const char* opName, Cb kind);
// The operations declared so, with their kinds (in the order of
// registration).
std::vector<std::pair<const Op*, Cb>> RaisingOps();
// The first of `names` not yet called where the step runs; -1 when each was.
int FirstUncalled(const OpContext& c, std::initializer_list<const char*> names);
// An operation registered for one of its variants.
template <void (*F)(OpContext&), int V>
void WithVariant(OpContext& c) {
  c.variant = V;
  F(c);
}

// A registered operation: one flat call (or a short sequence an
// application makes) with arguments chosen by the context's generator.
struct Op {
  const char* name;
  int area;        // 0 media, 1 engine, 2 conference, 3 the application's own
  uint32_t weight;
  bool fromCallback;  // may run inside a callback
  void (*run)(OpContext& c);
};
void RegisterOps(const std::vector<Op>& ops);
const std::vector<Op>& AllOps();
// Keeps the first operation (the call every round starts with) and those
// whose names hold `text`: a failure narrowed to a few operations.
void KeepOps(const std::string& text);

// ---- the driver's view ----

struct Settings {
  uint64_t seed = 1;
  uint32_t steps = 200;
  uint32_t appThreads = 3;
  uint32_t callBoundMs = 30000;
  uint32_t arriveBoundMs = 2000;
  uint32_t stepGapMs = 10;
  bool verbose = false;
  // Known-fault switches by name (see exercise_faults.h).
  std::vector<std::string> knownFaults;
};
Settings& CurrentSettings();

// Starts the application's threads and the watchdog.
void StartThreads(uint32_t count);
void StopThreads();
uint32_t AppThreads();
// Runs one step: `op` with `seed` on application thread `thread`, or,
// with `host` other than kCount, inside the next callback of that kind
// (on the thread named `hostThread`, when not empty). Returns whether it
// ran (a callback that did not come within the arrival bound, or another
// step armed in the same kind, leaves it not run).
struct StepPlan {
  const Op* op = nullptr;
  // Run after `op` in the same place (a breadth step calls a few flat
  // functions in a row), each with a seed of its own.
  std::vector<const Op*> then;
  uint64_t seed = 0;
  uint32_t thread = 0;
  Cb host = Cb::kCount;
  std::string hostThread;
  // How long the step waits for its callback (0: the settings' bound).
  uint32_t arriveBoundMs = 0;
};
// Runs the plans at once (one per thread or callback) and waits for all;
// for each plan, whether it ran.
std::vector<bool> RunSteps(uint64_t step, const std::vector<StepPlan>& plans);

// The threads a kind was delivered on so far (names), for the choice of
// where to inject.
std::vector<std::string> ThreadsSeen(Cb cb);
uint64_t Delivered(Cb cb);
// The steps a kind hosted so far.
uint64_t Hosted(Cb cb);

// Prints the last `last` calls of the log, oldest first.
void PrintCallLog(size_t last);
// Every thread's stack (gdb), to stderr.
void DumpStacks();
// What a sanitizer's report is followed by: the seed and the last calls.
void DeathReport();
// Prints the failure report (seed, failures, last calls) to stderr.
void ReportFailure(uint64_t seed);
// Coverage: every registered function, calls and calls from inside a
// callback, and every kind with deliveries and the steps it hosted.
void PrintCoverage(FILE* out, bool detail);
// Clears the ends and promises of a round (coverage stays).
void ResetRound();

// The known fault `name` is switched on (its scenarios are left out).
bool KnownFault(const char* name);

// An application thread of its own (a feeder of pictures, say) that makes
// a pass every `periodMs` until it is stopped: the application's pacing,
// not a wait for the layer. `pass` gets the number of passes made before.
class PacedThread {
 public:
  void Start(const char* name, uint32_t periodMs, std::function<void(uint32_t)> pass) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      running_ = true;
    }
    thread_ = std::thread([this, name, periodMs, pass = std::move(pass)] {
      pthread_setname_np(pthread_self(), name);
      std::unique_lock<std::mutex> hold(lock_);
      for (uint32_t made = 0;; ++made) {
        wake_.wait_for(hold, std::chrono::milliseconds(periodMs), [this] { return !running_; });
        if (!running_) return;
        hold.unlock();
        pass(made);
        hold.lock();
      }
    });
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool running_ = false;
  std::thread thread_;
};

}  // namespace exercise

#endif  // TESTS_EXERCISE_EXERCISE_CORE_H
