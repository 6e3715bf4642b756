// The sharer's step journals: each step of a share start or stop is one log
// line "[O]" + tag + "[" step "/" total "][" text "]" + detail, so a start
// or stop can be followed step by step in the log. The step numbers, texts
// and totals are constant tables.
#ifndef DATACONF_SCREENSHARE_SS_SHARER_JOURNAL_H
#define DATACONF_SCREENSHARE_SS_SHARER_JOURNAL_H

#include <cstdint>
#include <string>

// Entries of the start table (total 14).
enum SsStartStep : uint32_t {
  SS_START_USER_CALL = 0,
  SS_START_RESET_CALL = 1,
  SS_START_BEGIN = 2,
  SS_START_FLUSH_INFO = 3,
  SS_START_SEND_SIGNAL = 4,
  SS_START_RECV_CFM = 5,
  SS_START_SKIP_CFM = 6,
  SS_START_INIT_CAP = 7,
  SS_START_INIT_BUFFER = 8,
  SS_START_START_CAP = 9,
  SS_START_INIT_ENCODER = 10,
  SS_START_SET_STATE = 11,
  SS_START_START_ENCODER = 12,
  SS_START_START_CURSOR = 13,
  SS_START_START_DECODER = 14,
  SS_START_CALLBACK = 15,
  SS_START_SKIP_CALLBACK = 16,
  SS_START_END = 17,
};

// Entries of the stop table (total 15).
enum SsStopStep : uint32_t {
  SS_STOP_USER_CALL = 0,
  SS_STOP_TOKEN_CHANGED = 1,
  SS_STOP_RESET_CALL = 2,
  SS_STOP_BEGIN = 3,
  SS_STOP_CLEAR_PRIVILEGE = 4,
  SS_STOP_SKIP_CLEAR_PRIVILEGE = 5,
  SS_STOP_ANNOTATION = 6,
  SS_STOP_SKIP_ANNOTATION = 7,
  SS_STOP_SET_STATE = 8,
  SS_STOP_CURSOR = 9,
  SS_STOP_DECODER = 10,
  SS_STOP_ENCODER = 11,
  SS_STOP_CAP = 12,
  SS_STOP_UNINIT_ENCODER = 13,
  SS_STOP_UNINIT_CAP = 14,
  SS_STOP_UNINIT_BUFFER = 15,
  SS_STOP_SEND_SIGNAL = 16,
  SS_STOP_SKIP_SIGNAL = 17,
  SS_STOP_CALLBACK = 18,
  SS_STOP_SKIP_CALLBACK = 19,
  SS_STOP_END = 20,
  SS_STOP_SKIP_ALL = 21,
};

// Entries of the annotation start table (total 13).
enum SsAnnoStartStep : uint32_t {
  SS_ANNO_START_USER_CALL = 0,
  SS_ANNO_START_BEGIN = 1,
  SS_ANNO_START_PAUSE_TASK = 2,
  SS_ANNO_START_PAUSE_CURSOR = 3,
  SS_ANNO_START_CREATE_WND = 4,
  SS_ANNO_START_SKIP_WND = 5,
  SS_ANNO_START_SET_SUB_STATE = 6,
  SS_ANNO_START_NOTIFY_SESSION = 7,
  SS_ANNO_START_SEND_SIGNAL = 8,
  SS_ANNO_START_BACKGROUND = 9,
  SS_ANNO_START_MODEL = 10,
  SS_ANNO_START_CALLBACK = 11,
  SS_ANNO_START_INIT_RENDER = 12,
  SS_ANNO_START_RENDER = 13,
  SS_ANNO_START_END = 14,
  SS_ANNO_START_NO_SHARE = 15,
  SS_ANNO_START_ALREADY = 16,
};

// Entries of the annotation stop table (total 12).
enum SsAnnoStopStep : uint32_t {
  SS_ANNO_STOP_USER_CALL = 0,
  SS_ANNO_STOP_SHARE_STOP_CALL = 1,
  SS_ANNO_STOP_RESET_CALL = 2,
  SS_ANNO_STOP_BEGIN = 3,
  SS_ANNO_STOP_END = 16,
  SS_ANNO_STOP_NO_SHARE = 17,
  SS_ANNO_STOP_NOT_STARTED = 18,
};

// Writes the line of one entry at `level` (MC_LOG_* levels).
void SsStartJournal(uint32_t entry, const std::string& detail, int32_t level = 2);
void SsStopJournal(uint32_t entry, const std::string& detail, int32_t level = 2);
void SsAnnoStartJournal(uint32_t entry, const std::string& detail, int32_t level = 2);
void SsAnnoStopJournal(uint32_t entry, const std::string& detail, int32_t level = 2);

// Detail brackets.
std::string SsRet(int64_t code);
constexpr const char* SS_DETAIL_NULL = "[NULL]";

#endif  // DATACONF_SCREENSHARE_SS_SHARER_JOURNAL_H
