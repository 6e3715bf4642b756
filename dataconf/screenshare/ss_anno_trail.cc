/*
 * Turns a trail and a 1-based step number into the opening of a log line. The step texts sit in
 * four constant arrays; SsTrailOf picks the array and its length, and the text lookup, the total
 * and the line prefix all go through it. No state is kept: the caller passes the step number in,
 * so the order and repetition of steps are up to the caller.
 */
#include "dataconf/screenshare/ss_anno_trail.h"

#include <cstdio>

namespace {

const char* const kSsTrailCreate[] = {"user call create annotation start",
                                      "check share state(start)",
                                      "create annotation start in model DSformat",
                                      "create annotation start end",
                                      "user call create annotation update",
                                      "check share state(update)",
                                      "create annotation update in model DSformat",
                                      "create annotation update end",
                                      "user call create annotation done",
                                      "check share state(done)",
                                      "create annotation done in model DSformat",
                                      "create annotation done end",
                                      "register annotation",
                                      "receive register annotation Cfm",
                                      "serialize annotation data",
                                      "update annotation data to MS"};
// The short trails number their own steps: "register annotation" is step 3 of 5 here but step 13
// of 16 in the full trail, so a number means nothing without its trail.
const char* const kSsTrailCreateShort[] = {
    "user call create annotation start", "user call create annotation done", "register annotation",
    "receive register annotation Cfm", "update annotation data to MS"};
const char* const kSsTrailReceive[] = {"receive annotation ID",   "add to annotation list",
                                       "receive annotation data", "notify to Handle",
                                       "notify to Role",          "notify to Annotation",
                                       "notify to Format",        "handle annotation data end"};
const char* const kSsTrailReceiveShort[] = {"receive annotation ID", "receive annotation data",
                                            "notify to Format"};

struct SsTrailTable {
  const char* const* texts;
  uint8_t total;
};

SsTrailTable SsTrailOf(SsAnnoTrail trail) {
  switch (trail) {
    case SS_TRAIL_CREATE:
      // The totals are written by hand and must equal the array lengths, since SsAnnoTrailText
      // checks a step against them before indexing.
      return {kSsTrailCreate, 16};
    case SS_TRAIL_CREATE_SHORT:
      return {kSsTrailCreateShort, 5};
    case SS_TRAIL_RECEIVE:
      return {kSsTrailReceive, 8};
    case SS_TRAIL_RECEIVE_SHORT:
      return {kSsTrailReceiveShort, 3};
  }
  // A value outside the enum ends here; the null table with total 0 gives empty text.
  return {nullptr, 0};
}

}  // namespace

const char* SsAnnoTrailText(SsAnnoTrail trail, uint8_t step) {
  const SsTrailTable table = SsTrailOf(trail);
  if (table.texts == nullptr || step < 1 || step > table.total) return "";
  return table.texts[step - 1];
}

uint8_t SsAnnoTrailTotal(SsAnnoTrail trail) { return SsTrailOf(trail).total; }

void SsAnnoTrailBegin(MC_Log_Line& line, SsAnnoTrail trail, uint8_t step) {
  const char* tag = (trail == SS_TRAIL_CREATE || trail == SS_TRAIL_CREATE_SHORT)
                        ? "[AnnoCreate][Step]["
                        : "[AnnoRecive][Step][";
  char numbers[16];
  // A step outside the table still prints: step 0 of the full create trail gives "0/16" and an
  // empty text. Two uint8_t values need at most 8 bytes, terminator included.
  std::snprintf(numbers, sizeof(numbers), "%hhu/%hhu", step, SsAnnoTrailTotal(trail));
  line << "[O]" << tag << numbers << "][" << SsAnnoTrailText(trail, step) << "]";
}
