/*
 * Builds one log line for a step of a share or annotation start or stop. The four journal
 * functions each pick a constant table and pass it with the caller's entry to Write, which has
 * Line compose the text and hands it to MC_LOG. An entry indexes two parallel arrays, texts and
 * step numbers, so the header's enumerators and both arrays must keep the same order. Nothing is
 * stored between calls, so the order of steps is up to the callers.
 */
#include "dataconf/screenshare/ss_sharer_journal.h"

#include <cstdio>

#include "dataconf/mcs/mc_log.h"

namespace {

// Ties the two parallel arrays of one journal together. The pointers refer to constant arrays with
// static lifetime, so nothing is owned. The field count bounds the entry index, while total is the
// highest regular step number and is only printed.
struct JournalTable {
  const char* tag;
  const char* const* texts;
  const uint8_t* steps;
  uint32_t count;
  uint8_t total;
};

constexpr const char* kStartTexts[] = {
    "user call start share API", "reset call start share", "begin to start share", "flush infomation",
    "send start share signal to MS", "recv Cfm form MS", "skip signal Cfm", "init cap", "init buffer",
    "start cap", "init encoder", "set the state of share", "start encoder", "start cursor", "start decoder",
    "callback to app for share state", "skip callback share state", "start share end"};
// Entries that are alternatives share a number: entry 5 (Cfm received) and entry 6 (Cfm skipped)
// both print step 4, so the numbers stay comparable whichever branch a start takes.
constexpr uint8_t kStartSteps[] = {1, 1, 2, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13, 14};

constexpr const char* kStopTexts[] = {
    "user call stop share API", "token changed", "reset call stop share", "begin to stop share",
    "clear privilege", "skip clear privilege", "stop annotation", "skip to stop annotation",
    "set the state of share", "stop cursor", "stop decoder", "stop encoder", "stop cap", "uninit encoder",
    "uninit cap", "uninit buffer", "send stop share signal to MS", "skip to send stop share signal",
    "callback to app for share state", "skip to callback share state", "stop share end",
    "skip all steps, stop share end"};
// The 99 marks an ending outside the regular sequence. Entry 21 prints "99/15", which cannot be
// mistaken for the normal end, "15/15".
constexpr uint8_t kStopSteps[] = {1, 1, 1, 2, 3, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13, 14, 14, 15, 99};

constexpr const char* kAnnoStartTexts[] = {
    "user call start annotation API", "begin to start annotation", "pause share task", "pause cursor task",
    "create annotation window", "skip annotation window creation", "set sub state",
    "notify to session for obj creation", "send start annotation signal to MS", "get background",
    "start annotation in model DSformat", "callback to app for annotation state", "init render", "start render",
    "start annotation end", "start failed, No Share exist", "start annotation end, annotation has been started"};
constexpr uint8_t kAnnoStartSteps[] = {1, 2, 3, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 99, 99};

constexpr const char* kAnnoStopTexts[] = {
    "user call stop annotation API", "stop share call stop annotation", "Reset call stop annotation",
    "begin to stop annotation", "destroy annotation window", "skip annotation window destruction",
    "send stop annotation signal to MS", "skip to send stop annotation signal", "set sub state",
    "resume share task", "resume cursor task", "stop render", "uninit render", "stop annotation in model DSformat",
    "notify to session for obj destruction", "callback to app for annotation state", "stop annotation end",
    "stop failed, No Share exist", "stop annotation end, annotation has NOT been started"};
constexpr uint8_t kAnnoStopSteps[] = {1, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 8, 9, 10, 11, 12, 99, 99};

// The step arrays hold single bytes, so their sizeof is also their number of entries. These checks
// catch a text added without a step number, but not two entries in swapped order.
static_assert(sizeof(kAnnoStartTexts) / sizeof(kAnnoStartTexts[0]) == sizeof(kAnnoStartSteps), "anno start");
static_assert(sizeof(kAnnoStopTexts) / sizeof(kAnnoStopTexts[0]) == sizeof(kAnnoStopSteps), "anno stop");
static_assert(sizeof(kStartTexts) / sizeof(kStartTexts[0]) == sizeof(kStartSteps), "start table");
static_assert(sizeof(kStopTexts) / sizeof(kStopTexts[0]) == sizeof(kStopSteps), "stop table");

// The last value repeats the highest regular number of the step array by hand, so it has to change
// with the array.
const JournalTable kStart = {"[Sharer][Start][Step][", kStartTexts, kStartSteps, sizeof(kStartSteps), 14};
const JournalTable kStop = {"[Sharer][Stop][Step][", kStopTexts, kStopSteps, sizeof(kStopSteps), 15};
const JournalTable kAnnoStart = {"[Sharer][AnnoStart][Step][", kAnnoStartTexts, kAnnoStartSteps,
                                 sizeof(kAnnoStartSteps), 13};
const JournalTable kAnnoStop = {"[Sharer][AnnoStop][Step][", kAnnoStopTexts, kAnnoStopSteps,
                                sizeof(kAnnoStopSteps), 12};

std::string Line(const JournalTable& table, uint32_t entry, const std::string& detail) {
  // An entry past the table falls back to the last row: start entry 40 is logged as entry 17,
  // "start share end".
  if (entry >= table.count) entry = table.count - 1;
  // Four chars hold the longest uint8_t, "255", and its terminator.
  char step[4];
  char total[4];
  snprintf(step, sizeof(step), "%hhu", table.steps[entry]);
  snprintf(total, sizeof(total), "%hhu", table.total);
  std::string line = "[O]";
  line += table.tag;
  line += step;
  line += "/";
  line += total;
  line += "][";
  line += table.texts[entry];
  line += "]";
  line += detail;
  return line;
}

void Write(const JournalTable& table, uint32_t entry, const std::string& detail, int32_t level) {
  MC_LOG(level) << Line(table, entry, detail).c_str();
}

}  // namespace

void SsStartJournal(uint32_t entry, const std::string& detail, int32_t level) {
  Write(kStart, entry, detail, level);
}
void SsStopJournal(uint32_t entry, const std::string& detail, int32_t level) { Write(kStop, entry, detail, level); }
void SsAnnoStartJournal(uint32_t entry, const std::string& detail, int32_t level) {
  Write(kAnnoStart, entry, detail, level);
}
void SsAnnoStopJournal(uint32_t entry, const std::string& detail, int32_t level) {
  Write(kAnnoStop, entry, detail, level);
}

// The 64-bit parameter keeps unsigned 32-bit codes positive: static_cast<uint32_t>(-1) prints as
// "[Ret:4294967295]".
std::string SsRet(int64_t code) { return "[Ret:" + std::to_string(code) + "]"; }
