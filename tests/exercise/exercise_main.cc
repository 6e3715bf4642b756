// exercise: a random meeting application, chosen step by step from a seed.
//
// Each round brings the layer up as an application does, then makes
// --steps steps: each step one operation (a flat call, or the few calls an
// application makes together) on one of 2 to 4 application threads or
// from inside the next callback of a chosen kind, sometimes two or three
// at once; media, feedback and pictures flow between the steps. After
// every step the invariants are checked (exercise_core.h): every call
// returned within the bound (the watchdog), nothing of what a call ended
// was delivered after it returned, every answer is one the header
// documents and a call that answered 0 took effect. At the round's end the
// layer goes down (now and then abruptly) and the live heap must not grow
// from round to round; the leak check at exit is the sanitizer's.
//
//   exercise [--seconds N] [--seed S] [--rounds N] [--steps N]
//            [--call-bound-ms N] [--known-fault NAME] [--no-known-faults]
//            [--inject late-delivery|refused-request] [--coverage] [--verbose]
// Without --seed every round takes a new seed (printed); with it every
// round replays that seed's choices (the threads' interleaving is the
// machine's, so a race may show in one round of several). Exit 0 when every round held, 1 on a failure (its seed and
// the last calls are printed), 3 when a call hung (every thread's stack is
// printed).
#include <malloc.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/exercise/exercise_args.h"
#include "tests/exercise/exercise_conf.h"
#include "tests/exercise/exercise_core.h"
#include "tests/exercise/exercise_engine.h"
#include "tests/exercise/exercise_faults.h"
#include "tests/exercise/exercise_inject.h"
#include "tests/exercise/exercise_media.h"

// The sanitizers' allocator counts the bytes the program holds (what it
// freed and the allocator keeps for later is not counted).
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
// Called by the sanitizers before they end the process on a report.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace exercise {
namespace {

struct Options {
  uint32_t seconds = 0;
  bool seedGiven = false;
  uint64_t seed = 0;
  uint32_t rounds = 0;
  bool coverage = false;
  std::string inject;
  std::string only;  // operations whose names hold this text (and the call)
};

uint64_t FreshSeed() {
  uint64_t seed = 0;
  if (getrandom(&seed, sizeof(seed), 0) != sizeof(seed)) seed = static_cast<uint64_t>(MonotonicMs());
  return seed % 1000000000000ull;
}

size_t LiveHeapBytes() {
  if (__sanitizer_get_current_allocated_bytes != nullptr) return __sanitizer_get_current_allocated_bytes();
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

long ResidentKb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof(line), f) != nullptr) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(f);
  return kb;
}

// The kinds a step may be injected into, by how often they come.
const std::vector<std::pair<Cb, uint32_t>>& HostKinds() {
  static const std::vector<std::pair<Cb, uint32_t>> kinds = {
      {Cb::kMediaEvent, 6},         {Cb::kMediaSend, 8},
      {Cb::kMediaDecodeOutput, 6},  {Cb::kMediaRenderOutput, 3},
      {Cb::kMediaEncrypt, 5},       {Cb::kMediaDecrypt, 5},
      {Cb::kMediaDataOutput, 3},    {Cb::kMediaDataEncrypt, 3},
      {Cb::kMediaDataDecrypt, 3},   {Cb::kMediaCapturePreprocess, 6},
      {Cb::kMediaCaptureRender, 3}, {Cb::kMediaDotData, 1},
      {Cb::kMediaAudioHook, 3},
      {Cb::kMediaAuxSend, 5},       {Cb::kMediaDataConfMsg, 10},
      {Cb::kOxeMessage, 4},         {Cb::kOxeHook, 6},
      {Cb::kOxeEncodedData, 4},     {Cb::kOxeBuffer, 2},
      {Cb::kOxeStorage, 1},
      {Cb::kConfSink, 4},           {Cb::kConfComponent, 2},
      {Cb::kConfData, 4},           {Cb::kConfSend, 4},
      {Cb::kConfDecrypt, 3},        {Cb::kConfRecord, 1},
  };
  return kinds;
}

// A kind that has not come at all so far weighs 1: a step armed in it
// waits out the arrival bound, which the kinds that do come use better. A
// kind that came but has hosted nothing yet weighs three times its weight
// (at least 6): the kinds that come seldom or only while a scenario runs
// (a shared screen, an engine chain's message) get their steps too.
uint32_t HostWeight(const std::pair<Cb, uint32_t>& kind) {
  if (Delivered(kind.first) == 0) return 1;
  return Hosted(kind.first) == 0 ? std::max<uint32_t>(kind.second * 3, 6) : kind.second;
}

Cb PickHost(Rng& rng) {
  uint32_t total = 0;
  for (const auto& k : HostKinds()) total += HostWeight(k);
  uint32_t draw = rng.Below(total);
  for (const auto& k : HostKinds()) {
    if (draw < HostWeight(k)) return k.first;
    draw -= HostWeight(k);
  }
  return Cb::kMediaSend;
}

// The worlds' operations (an application's own sequences) weigh four
// times a breadth operation (one flat function with chosen arguments):
// about three steps in five are the former.
uint32_t WeightOf(const Op& op) { return std::strncmp(op.name, "call ", 5) == 0 ? op.weight : op.weight * 4; }

// The breadth operations come in an order of their own, walked by two
// cursors: one for the steps on application threads, one for the steps
// inside callbacks. Each cursor reaches every operation once a cycle, so
// that every flat function is called, and called from inside a callback,
// however the draws fall; a cursor inside a callback passes over the
// operations left out there and takes the next one. The order of a cycle
// depends only on its number, so the cursors at a round's start (printed
// with it, --breadth-from) and the seed replay the round's choices.
struct BreadthCursor {
  uint64_t at = 0;
};
std::vector<const Op*> g_breadthAll;
BreadthCursor g_breadthOut, g_breadthIn;
// Breadth operations picked for a callback that did not come in time.
std::deque<const Op*> g_breadthMissed;
// Where the cursors stood when the current round began.
std::string g_roundBreadth;

bool LeftOut(const Op& op, Cb host);

const Op* BreadthAt(uint64_t at) {
  const size_t n = g_breadthAll.size();
  const uint64_t cycle = at / n;
  // The cycle's order: a shuffle seeded by the cycle's number, made again
  // on each call (a few hundred swaps, nothing kept between cycles).
  static uint64_t madeFor = ~0ull;
  static std::vector<const Op*> order;
  if (madeFor != cycle) {
    order = g_breadthAll;
    Rng shuffle(0x6272656164746800ull + cycle);
    for (size_t i = n - 1; i > 0; --i) std::swap(order[i], order[shuffle.Below(static_cast<uint32_t>(i + 1))]);
    madeFor = cycle;
  }
  return order[at % n];
}

const Op* NextBreadth(bool inside, Cb host) {
  if (g_breadthAll.empty()) {
    for (const Op& op : AllOps()) {
      if (std::strncmp(op.name, "call ", 5) == 0) g_breadthAll.push_back(&op);
    }
  }
  if (g_breadthAll.empty()) return nullptr;
  if (inside) {
    // First the operations whose callback did not come: their turn inside
    // one is kept (so this depends on the arrivals, not only on the seed).
    for (auto it = g_breadthMissed.begin(); it != g_breadthMissed.end(); ++it) {
      if (!LeftOut(**it, host)) {
        const Op* op = *it;
        g_breadthMissed.erase(it);
        return op;
      }
    }
  }
  BreadthCursor& cursor = inside ? g_breadthIn : g_breadthOut;
  for (size_t tries = 0; tries < g_breadthAll.size(); ++tries) {
    const Op* op = BreadthAt(cursor.at++);
    if (!inside || (op->fromCallback && !LeftOut(*op, host))) return op;
  }
  return nullptr;
}

// The deliveries of a decoder's pictures, which hold the engine's channel
// manager.
bool IsDecoderDelivery(Cb host) {
  return host == Cb::kMediaDecodeOutput || host == Cb::kMediaRenderOutput || host == Cb::kMediaDecrypt ||
         host == Cb::kOxeHook || host == Cb::kOxeBuffer || host == Cb::kMediaDataOutput ||
         host == Cb::kMediaDataDecrypt || host == Cb::kOxeMessage;
}

// The deliveries of a capture's pictures to its hooks, which run under the
// capturer's own lock.
bool IsCaptureHookDelivery(Cb host) {
  return host == Cb::kMediaCapturePreprocess || host == Cb::kMediaCaptureRender || host == Cb::kOxeHook;
}

// Whether `op` is left out inside `host` by a known-fault switch: a call
// into the engine (its own functions, or the media layer's _QEL forms of
// them, which take the same locks).
bool LeftOut(const Op& op, Cb host) {
  const bool engineCall = op.area == 1 || std::strstr(op.name, "OXE_V_") != nullptr;
  if (!engineCall) return false;
  return (IsDecoderDelivery(host) && KnownFault(kFaultEngineLocksInDecoderDelivery)) ||
         (IsCaptureHookDelivery(host) && KnownFault(kFaultCaptureHookUnderCapturerLock));
}

// The world operations run inside a callback so far, by how often.
std::map<const Op*, uint64_t> g_insideRuns;

// Inside a callback, now and then a world's operation that has not run
// inside one yet, or that calls a function nothing has called inside one
// yet: the worlds' functions are reached from inside callbacks too, though
// most of a world's steps are on application threads. Half the time the
// operations that call a function missing inside come first: the few that
// alone call one are not lost among the many that have merely not run
// inside yet.
const Op* GuidedInside(Rng& rng, Cb host) {
  if (!rng.OneIn(3)) return nullptr;
  std::vector<const Op*> wanted, missing;
  for (const Op* op : OpsCallingUncalledInside()) {
    if (!op->fromCallback || std::strncmp(op->name, "call ", 5) == 0 || LeftOut(*op, host)) continue;
    missing.push_back(op);
  }
  const bool missingFirst = rng.OneIn(2);
  if (missingFirst && !missing.empty()) return missing[rng.Below(static_cast<uint32_t>(missing.size()))];
  for (const Op& op : AllOps()) {
    if (!op.fromCallback || std::strncmp(op.name, "call ", 5) == 0 || LeftOut(op, host)) continue;
    if (g_insideRuns[&op] == 0) wanted.push_back(&op);
  }
  for (const Op* op : missing) {
    if (std::find(wanted.begin(), wanted.end(), op) == wanted.end()) wanted.push_back(op);
  }
  return wanted.empty() ? nullptr : wanted[rng.Below(static_cast<uint32_t>(wanted.size()))];
}

// On an application thread, now and then a world's operation declared to
// call a function nothing has called yet, or to make a kind come that has
// hosted nothing yet: the few steps that alone reach one (an engine
// reference taken and given back, an engine chain for the message
// callback) come in every run of a few minutes, not in one run of several.
const Op* GuidedOutside(Rng& rng) {
  if (!rng.OneIn(5)) return nullptr;
  std::vector<const Op*> wanted;
  for (const Op* op : OpsCallingUncalled()) {
    if (std::strncmp(op->name, "call ", 5) != 0) wanted.push_back(op);
  }
  for (const auto& raising : RaisingOps()) {
    if (Hosted(raising.second) == 0 && std::find(wanted.begin(), wanted.end(), raising.first) == wanted.end()) {
      wanted.push_back(raising.first);
    }
  }
  return wanted.empty() ? nullptr : wanted[rng.Below(static_cast<uint32_t>(wanted.size()))];
}

const Op* PickOp(Rng& rng, bool inside, Cb host) {
  const std::vector<Op>& ops = AllOps();
  if (inside) {
    if (const Op* guided = GuidedInside(rng, host)) return guided;
  } else if (const Op* guided = GuidedOutside(rng)) {
    return guided;
  }
  uint32_t total = 0;
  for (const Op& op : ops) {
    if ((!inside || op.fromCallback) && !LeftOut(op, host)) total += WeightOf(op);
  }
  uint32_t draw = rng.Below(total);
  for (const Op& op : ops) {
    if ((inside && !op.fromCallback) || LeftOut(op, host)) continue;
    if (draw < WeightOf(op)) {
      if (std::strncmp(op.name, "call ", 5) == 0) {
        const Op* next = NextBreadth(inside, host);
        if (next != nullptr) return next;
      }
      return &op;
    }
    draw -= WeightOf(op);
  }
  return &ops.front();
}

// The operations of a plan (its host chosen): one, or a breadth step's few
// flat functions in a row (two on an application thread, eight inside a
// callback, where steps are fewer), so that every function is reached
// within a few rounds, also inside callbacks; and the plan's seed.
void ChooseOps(Rng& rng, StepPlan& plan) {
  const bool inside = plan.host != Cb::kCount;
  plan.op = PickOp(rng, inside, plan.host);
  if (std::strncmp(plan.op->name, "call ", 5) == 0) {
    const int more = inside ? 7 : 1;
    for (int i = 0; i < more; ++i) {
      const Op* next = NextBreadth(inside, plan.host);
      if (next != nullptr) plan.then.push_back(next);
    }
  }
  plan.seed = rng.Next();
}

// At most this many steps a round armed beside the operations that raise
// a kind, each waiting up to the bound (the engine chain's first decoded
// picture takes a few seconds under the sanitizers); after one whose kind
// did not come, none more in the round (the short rounds of the test run
// lose at most one wait).
constexpr int kRaisedPartnersPerRound = 2;
constexpr uint32_t kRaisedArriveBoundMs = 10000;

bool RunRound(uint64_t seed, uint32_t round) {
  Settings& settings = CurrentSettings();
  settings.seed = seed;
  Rng rng(seed);
  ResetRound();
  const uint32_t threads = 2 + rng.Below(3);
  g_roundBreadth = std::to_string(g_breadthOut.at) + "," + std::to_string(g_breadthIn.at);
  std::fprintf(stderr, "exercise: round %u, seed %llu, %u application threads, %u steps, breadth from %llu,%llu\n",
               round, static_cast<unsigned long long>(seed), threads, settings.steps,
               static_cast<unsigned long long>(g_breadthOut.at), static_cast<unsigned long long>(g_breadthIn.at));
  if (!MediaRoundStart(rng) || !EngineRoundStart(rng) || !ConfRoundStart(rng)) return false;
  // The first step sets a call up, so that there is something to call in.
  {
    StepPlan plan;
    plan.op = &AllOps().front();
    plan.seed = rng.Next();
    RunSteps(0, {plan});
  }
  int raisedPartners = 0;
  for (uint32_t step = 1; step <= settings.steps && !Failed(); ++step) {
    const uint32_t draw = rng.Below(100);
    const uint32_t group = draw < 72 ? 1 : draw < 94 ? 2 : 3;
    std::vector<StepPlan> plans;
    for (uint32_t i = 0; i < group; ++i) {
      StepPlan plan;
      const bool inside = rng.Below(100) < 55;
      if (inside) {
        plan.host = PickHost(rng);
        const std::vector<std::string> seen = ThreadsSeen(plan.host);
        const uint32_t which = rng.Below(3);
        if (which > 0 && !seen.empty()) plan.hostThread = seen[which % seen.size()];
        // One step per kind at a time.
        for (const StepPlan& other : plans) {
          if (other.host == plan.host) plan.host = Cb::kCount;
        }
      }
      plan.thread = rng.Below(threads);
      ChooseOps(rng, plan);
      plans.push_back(plan);
      // Beside an operation that makes a seldom kind come (an engine
      // chain's first decoded picture, the message callback's steady
      // source), a step armed in that kind, waiting as long as the
      // operation may take to make it come: the kind hosts steps in every
      // run, not only when a draw falls on its few deliveries.
      if (plan.host == Cb::kCount && raisedPartners < kRaisedPartnersPerRound) {
        for (const auto& raising : RaisingOps()) {
          if (raising.first != plan.op || Hosted(raising.second) != 0) continue;
          bool armed = false;
          for (const StepPlan& other : plans) armed = armed || other.host == raising.second;
          if (armed) continue;
          StepPlan partner;
          partner.host = raising.second;
          partner.arriveBoundMs = kRaisedArriveBoundMs;
          partner.thread = rng.Below(threads);
          ChooseOps(rng, partner);
          plans.push_back(partner);
          ++raisedPartners;
        }
      }
    }
    if (settings.verbose) {
      for (const StepPlan& plan : plans) {
        std::string names = plan.op->name;
        for (const Op* next : plan.then) names += std::string(", ") + next->name;
        std::fprintf(stderr, "step %u: %s %s%s\n", step, names.c_str(),
                     plan.host != Cb::kCount ? "inside " : "on app thread ",
                     plan.host != Cb::kCount ? CbName(plan.host) : std::to_string(plan.thread).c_str());
      }
    }
    const std::vector<bool> ran = RunSteps(step, plans);
    for (size_t i = 0; i < plans.size(); ++i) {
      if (!ran[i] && plans[i].arriveBoundMs != 0) raisedPartners = kRaisedPartnersPerRound;
      const bool breadth = std::strncmp(plans[i].op->name, "call ", 5) == 0;
      if (ran[i] && plans[i].host != Cb::kCount) ++g_insideRuns[plans[i].op];
      if (ran[i] || !breadth) continue;
      if (g_breadthMissed.size() < 96) g_breadthMissed.push_back(plans[i].op);
      for (const Op* op : plans[i].then) {
        if (g_breadthMissed.size() < 96) g_breadthMissed.push_back(op);
      }
    }
    CheckPromises(false);
    const uint32_t gap = rng.Below(settings.stepGapMs * 2 + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(gap));
  }
  if (settings.verbose) PrintCallLog(400);
  if (Failed()) return false;
  const bool abrupt = rng.OneIn(4);
  ConfRoundEnd(rng);
  EngineRoundEnd(rng);
  MediaRoundEnd(rng, abrupt);
  CheckPromises(true);
  return !Failed();
}

// With a fault injected into the layer: a call, its first session's video
// closed once it flows, and the checks must catch what the fault does.
int RunInjected(const std::string& fault) {
  Rng rng(1);
  CurrentSettings().seed = 1;
  if (!MediaRoundStart(rng)) return 2;
  StepPlan plan;
  plan.op = &AllOps().front();
  plan.seed = rng.Next();
  RunSteps(0, {plan});
  if (!MediaFirstCallSends(60000)) {
    std::fprintf(stderr, "exercise: the call sent no video: nothing to inject into\n");
    return 2;
  }
  MediaCloseFirstVideo();
  const int64_t end = MonotonicMs() + 45000;
  while (!Failed() && MonotonicMs() < end) {
    CheckPromises(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!Failed()) {
    std::fprintf(stderr, "exercise: the injected fault %s was NOT caught\n", fault.c_str());
    return 0;
  }
  ReportFailure(1);
  std::fprintf(stderr, "exercise: the injected fault %s was caught\n", fault.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

int Main(int argc, char** argv) {
  Options o;
  Settings& settings = CurrentSettings();
  for (const KnownFaultInfo& fault : KnownFaultList()) {
    if (fault.onByDefault) settings.knownFaults.push_back(fault.name);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--seconds") {
      o.seconds = static_cast<uint32_t>(std::strtoul(value(), nullptr, 10));
    } else if (arg == "--seed") {
      o.seedGiven = true;
      o.seed = std::strtoull(value(), nullptr, 10);
    } else if (arg == "--breadth-from") {
      // The breadth cursors a round started with (its header line): with
      // the seed, that round's choices again.
      const char* text = value();
      char* end = nullptr;
      g_breadthOut.at = std::strtoull(text, &end, 10);
      g_breadthIn.at = end != nullptr && *end == ',' ? std::strtoull(end + 1, nullptr, 10) : 0;
    } else if (arg == "--rounds") {
      o.rounds = static_cast<uint32_t>(std::strtoul(value(), nullptr, 10));
    } else if (arg == "--steps") {
      settings.steps = static_cast<uint32_t>(std::strtoul(value(), nullptr, 10));
    } else if (arg == "--call-bound-ms") {
      settings.callBoundMs = static_cast<uint32_t>(std::strtoul(value(), nullptr, 10));
    } else if (arg == "--known-fault") {
      settings.knownFaults.push_back(value());
    } else if (arg == "--no-known-faults") {
      settings.knownFaults.clear();
    } else if (arg == "--inject") {
      o.inject = value();
    } else if (arg == "--only") {
      o.only = value();
    } else if (arg == "--coverage") {
      o.coverage = true;
    } else if (arg == "--verbose") {
      settings.verbose = true;
    } else {
      std::fprintf(stderr, "exercise: unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  if (!o.inject.empty() && !InjectFault(o.inject)) {
    std::fprintf(stderr, "exercise: --inject %s is not available in this build\n", o.inject.c_str());
    return 2;
  }
  char pattern[] = "/tmp/rtc_exercise_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 2;
  const std::string work = pattern;
  if (chdir(work.c_str()) != 0) return 2;
  for (const std::string& fault : settings.knownFaults) std::fprintf(stderr, "exercise: known fault switched on: %s\n", fault.c_str());
#define EXERCISE_FUNCTION(area, name) RegisterFunction(area, #name);
#include "tests/exercise/exercise_functions.inc"
#undef EXERCISE_FUNCTION
  RegisterMediaOps();
  RegisterEngineOps();
  RegisterConfOps();
  RegisterMediaCallOps();
  RegisterEngineCallOps();
  RegisterConfCallOps();
  RegisterSpecialCallOps();
  if (!o.only.empty()) KeepOps(o.only);
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(DeathReport);
  StartThreads(4);
  ConfProcessStart();
  MediaProcessStart(work);
  if (!o.inject.empty()) return RunInjected(o.inject);
  const int64_t endMs = MonotonicMs() + static_cast<int64_t>(o.seconds) * 1000;
  // For --seconds, round after round (a given seed is replayed each time:
  // its race may need several); otherwise --rounds, or one.
  const uint32_t rounds = o.rounds != 0 ? o.rounds : (o.seconds == 0 ? 1 : 0xFFFFFFFFu);
  size_t baseline = 0;
  const BreadthCursor firstOut = g_breadthOut, firstIn = g_breadthIn;
  for (uint32_t round = 1; round <= rounds; ++round) {
    const uint64_t seed = o.seedGiven ? o.seed : FreshSeed();
    // A given seed is replayed with the breadth cursors it was given.
    if (o.seedGiven) {
      g_breadthOut = firstOut;
      g_breadthIn = firstIn;
      g_breadthMissed.clear();
    }
    if (!RunRound(seed, round)) {
      ReportFailure(seed);
      std::fprintf(stderr, "replay this round's choices: exercise --seed %llu --breadth-from %s\n",
                   static_cast<unsigned long long>(seed), g_roundBreadth.c_str());
      // A promise that did not come true: where every thread is tells why.
      for (const std::string& failure : Failures()) {
        if (failure.find("did not take effect") != std::string::npos) {
          DumpStacks();
          break;
        }
      }
      if (o.coverage) PrintCoverage(stderr, true);
      // The layer is in the state the failure left it in: nothing of it is
      // taken down (a teardown could hang behind the fault, or hide it).
      std::fflush(stderr);
      std::_Exit(1);
    }
    const size_t live = LiveHeapBytes();
    std::fprintf(stderr, "exercise: round %u held (seed %llu); live heap %zu KB, resident %ld KB\n", round,
                 static_cast<unsigned long long>(seed), live / 1024, ResidentKb());
    // The first rounds fill the process's caches; from the third on the
    // heap a round leaves behind must stay where it was.
    if (round == 2) baseline = live;
    if (round > 3 && baseline != 0 && live > baseline + (48u << 20)) {
      Fail("the live heap grew from " + std::to_string(baseline / 1024) + " KB after round 2 to " +
           std::to_string(live / 1024) + " KB after round " + std::to_string(round));
      ReportFailure(seed);
      std::fflush(stderr);
      std::_Exit(1);
    }
    if (o.seconds != 0 && MonotonicMs() >= endMs) break;
  }
  PrintCoverage(stderr, o.coverage);
  StopThreads();
  MediaProcessEnd();
  std::string remove = "rm -rf '" + work + "'";
  if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "exercise: %s left\n", work.c_str());
  std::fprintf(stderr, "exercise: every round held\n");
  return 0;
}

}  // namespace
}  // namespace exercise

int main(int argc, char** argv) { return exercise::Main(argc, argv); }
