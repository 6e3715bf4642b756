/*
 * Adds up the processor time of the process's threads by stage of the call. SampleThreadCpu walks
 * /proc/self/task and reads each thread's name and tick counts, StageOfThread maps a name to a
 * stage by its prefix, and SampleStageCpu sums the seconds that FormatStageCpu prints. The times
 * are running totals since each thread began, so the cost of an interval is the difference between
 * two samples.
 */
#include "examples/loopback_call/stage_cpu.h"

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace loopback {

namespace {

// The first matching rule wins, so a longer prefix must stand before a shorter one it begins with:
// "camera.realtime" after "camera." would count as capture.
struct StageRule {
  const char* prefix;
  CallStage stage;
};
// The layer's and the platform's thread names, by the stage they work in.
constexpr StageRule kRules[] = {
    {"camera.realtime", kStageExample},  // runs the example's fill callback
    {"lc.", kStageExample},
    {"loopback_call", kStageExample},
    {"camera.", kStageCapture},
    {"ViECapture", kStageCapture},
    {"ViEFrameMerge", kStageCapture},
    {"GLThread", kStageCapture},
    {"H264Encoding", kStageEncode},
    {"H265", kStageEncode},
    {"TroxSend", kStageSend},
    {"rtc_m_v", kStageSend},
    {"TroxRecv", kStageReceive},
    {"LmrTrox", kStageReceive},
    {"LmrInput", kStageReceive},
    {"DeliverTo", kStageRender},
    {"RenderMain", kStageRender},
    {"llvmpipe", kStageSoftwareGl},
    {"audio io", kStageAudio},
    {"RTCA", kStageAudio},
    {"rtc_m_a", kStageAudio},
    {"VARN", kStageAudio},
};

// Indexed by CallStage, so the names must follow the enum's order. A stage added without a name
// would leave a null pointer at the end.
const char* const kStageNames[kStageCount] = {
    "capture and preprocessing",
    "encode",
    "send",
    "receive and decode",
    "render",
    "software GL (Mesa's llvmpipe: a phone's GPU does this)",
    "audio",
    "the example's own (camera drawing, measurement, files)",
    "other"};

// Reads a small /proc file into `buf`; its length, 0 when unreadable.
size_t ReadSmall(const char* path, char* buf, size_t size) {
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  // One byte is kept for the terminator; a longer file is cut.
  const size_t n = std::fread(buf, 1, size - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  return n;
}

// utime + stime (fields 14 and 15) of a stat line, in clock ticks.
long long TicksOf(const char* line, size_t len) {
  // The last ')' is sought because the thread's name may itself contain one.
  const char* close = std::strrchr(line, ')');
  if (close == nullptr || close + 2 >= line + len) return 0;
  // After ") " come the fields from the third on: state is the 3rd.
  long long utime = 0, stime = 0;
  // Skips the state and ten numbers, fields 3 to 13; skipped items do not count in sscanf's
  // result, hence 2. "7 (x) S 1 7 7 0 -1 64 0 0 0 0 12 3" gives 15 ticks, or 0.15 s at 100 ticks a
  // second.
  if (std::sscanf(close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &utime,
                  &stime) != 2) {
    return 0;
  }
  return utime + stime;
}

}  // namespace

double StageCpu::Total() const {
  double t = 0;
  for (double s : seconds) t += s;
  return t;
}

const char* StageName(CallStage stage) {
  return stage >= 0 && stage < kStageCount ? kStageNames[stage] : "?";
}

void KeepSoftwareGlOnItsOwnThread() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  // Counts the processors this thread may run on, not those of the machine, so a process pinned to
  // one core qualifies. If the mask cannot be read, nothing is set.
  if (sched_getaffinity(0, sizeof(cpus), &cpus) != 0 || CPU_COUNT(&cpus) != 1) return;
  setenv("LP_NUM_THREADS", "1", 0);
}

CallStage StageOfThread(const std::string& name) {
  for (const StageRule& r : kRules) {
    if (name.compare(0, std::strlen(r.prefix), r.prefix) == 0) return r.stage;
  }
  return kStageOther;
}

// A thread that has ended is no longer listed and its time goes with it, so a stage's sum can fall
// from one sample to the next.
std::vector<std::pair<std::string, double>> SampleThreadCpu() {
  std::vector<std::pair<std::string, double>> threads;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return threads;
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  while (dirent* entry = readdir(dir)) {
    // Passes over "." and "..".
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    char path[300], comm[64], stat[512];  // a directory entry name holds up to 255 bytes
    std::snprintf(path, sizeof(path), "/proc/self/task/%s/comm", entry->d_name);
    // A thread may end between the listing and either read; it is then left out.
    if (ReadSmall(path, comm, sizeof(comm)) == 0) continue;
    comm[std::strcspn(comm, "\n")] = '\0';
    std::snprintf(path, sizeof(path), "/proc/self/task/%s/stat", entry->d_name);
    const size_t len = ReadSmall(path, stat, sizeof(stat));
    if (len == 0) continue;
    // The process's first thread by its name and a mark: threads the
    // layer starts unnamed inherit the same name.
    const bool first = std::atoll(entry->d_name) == static_cast<long long>(getpid());
    // The mark goes after the name, so prefix matching in StageOfThread still works:
    // "loopback_call (main)" stays in the example's stage.
    threads.emplace_back(std::string(comm) + (first ? " (main)" : ""), static_cast<double>(TicksOf(stat, len)) * tick);
  }
  closedir(dir);
  return threads;
}

StageCpu SampleStageCpu() {
  StageCpu cpu;
  for (const auto& [name, seconds] : SampleThreadCpu()) cpu.seconds[StageOfThread(name)] += seconds;
  return cpu;
}

std::string FormatStageCpu(const StageCpu& cpu, uint64_t pictures) {
  std::string text;
  char buf[160];
  for (int i = 0; i < kStageCount; ++i) {
    // Without pictures there is nothing to divide by. With them, 0.41 s over 290 pictures prints
    // as 1.4 ms a picture.
    if (pictures > 0) {
      std::snprintf(buf, sizeof(buf), "%s%s %.2f s (%.1f ms a picture)", i == 0 ? "" : ", ",
                    kStageNames[i], cpu.seconds[i], 1000.0 * cpu.seconds[i] / pictures);
    } else {
      std::snprintf(buf, sizeof(buf), "%s%s %.2f s", i == 0 ? "" : ", ", kStageNames[i],
                    cpu.seconds[i]);
    }
    text += buf;
  }
  return text;
}

}  // namespace loopback
