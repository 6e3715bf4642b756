/*
 * Turns conference events into text records of quoted, comma-separated fields and delivers them to
 * the application. The event methods pass their fields to Report, which formats them and hands the
 * text to NotifyToApp for logging and the sink callbacks. State carries over between calls:
 * JoinReq stores the tick from which later token events measure elapsed time, and the login and
 * token ids must be set before the events that print them. Clear drops all of this but keeps the
 * sink.
 */
#include "dataconf/conflogic/cl_event_track.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "dataconf/conflogic/conf_logic.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_system.h"
#include "support/commonlib/loghelper/log_privacy.h"

namespace {

struct TrackEvent {
  const char* name;
  uint32_t category;
};

// Indexed by event id minus CL_TRACK_FIRST_ID, so the order must follow the CL_TRACK_ indexes. For
// example, CL_TRACK_FIRST_ID + 9 selects "Token Release" with category 1.
const TrackEvent kTrackEvents[CL_TRACK_COUNT] = {
    {"Join Conf Req", 1},   {"Join Conf Cfm", 2},     {"Leave Conf", 6},        {"Token", 1},
    {"Token Cfm", 2},       {"Error Msg", 0},         {"Ctrl Connect Ind", 5},  {"Msp Connect Ind", 5},
    {"Token Ind", 2},       {"Token Release", 1},     {"Converged Ports", 0},   {"MGR Domain", 0},
    {"Rtn info", 0},        {"Leave Conf Reason", 0}, {"Join Conf Timeout", 0}, {"Thread Cost Time", 0},
    {"Call Msg Except", 0},
};

// Position is the value written to the record: result 0 prints "Success", 1 prints "Failed".
const char* const kResultTexts[] = {"Success", "Failed"};
const char* const kDirectionTexts[] = {"Request", "Release", "Cfm", "Ind"};
const char* const kTokenTypeTexts[] = {"Aux", "Screen", "WB", "Doc"};
// Values outside a name table print as an empty text.
const char* NameOf(const char* const* table, uint32_t count, uint32_t value) {
  return value < count ? table[value] : "";
}

const char* EventName(uint32_t index) { return kTrackEvents[index].name; }

}  // namespace

const char* cl_track_event_name(uint32_t id) {
  // The range check comes before the subtraction, which would otherwise index outside the table.
  // Callers must expect null for an unknown id.
  if (id < CL_TRACK_FIRST_ID || id >= CL_TRACK_FIRST_ID + CL_TRACK_COUNT) return nullptr;
  return kTrackEvents[id - CL_TRACK_FIRST_ID].name;
}

uint32_t cl_track_event_category(uint32_t id) {
  // The upper bound is inclusive here and stops at token release; later events get 0 without a
  // table lookup.
  if (id < CL_TRACK_FIRST_ID || id > CL_TRACK_FIRST_ID + CL_TRACK_TOKEN_RELEASE) return 0;
  return kTrackEvents[id - CL_TRACK_FIRST_ID].category;
}

// The sink is borrowed: the destructor only forgets the pointer and does not delete it.
CClEventTrack::CClEventTrack(IConfLogicSink* sink) : m_sink(sink) { Clear(); }

CClEventTrack::~CClEventTrack() {
  Clear();
  m_sink = nullptr;
}

// Also empties the login and token ids, so they have to be set again before the next event that
// prints them. Clearing by memset requires the three records to stay plain data without
// constructors.
void CClEventTrack::Clear() {
  memset(&m_join, 0, sizeof(m_join));
  memset(&m_token, 0, sizeof(m_token));
  memset(&m_error, 0, sizeof(m_error));
  m_join_tick = 0;
  memset(m_login_id, 0, sizeof(m_login_id));
  memset(m_token_id, 0, sizeof(m_token_id));
  memset(m_build_time, 0, sizeof(m_build_time));
}

// Null becomes an empty text, and a text longer than the member is cut but still terminated.
void CClEventTrack::set_login_id(const char* text) {
  snprintf(m_login_id, sizeof(m_login_id), "%s", text != nullptr ? text : "");
}

void CClEventTrack::set_token_id(const char* text) {
  snprintf(m_token_id, sizeof(m_token_id), "%s", text != nullptr ? text : "");
}

// The arguments must match the format's conversions in number and type, as with printf.
void CClEventTrack::Report(uint32_t event_id, const char* format, ...) {
  char text[CL_TRACK_TEXT_BYTES];
  memset(text, 0, sizeof(text));
  va_list args;
  va_start(args, format);
  int written = vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so a value at or above the buffer
  // size means the text was cut. That only logs a warning; the shortened text is still sent.
  if (written < 0 || static_cast<uint32_t>(written) >= sizeof(text)) {
    MC_LOG(MC_LOG_WARNING) << "[TCCL]" << "snprintf_s failed.";
  }
  NotifyToApp(event_id, text);
}

void CClEventTrack::JoinReq(uint32_t conf_id, const char* conf_title, uint32_t user_id,
                            const char* server_addr, uint32_t user_m, uint32_t user_t) {
  (void)conf_title;
  // The title is not written to the record.
  m_join.event_index = CL_TRACK_JOIN_REQ;
  m_join.conf_id = conf_id;
  m_join.user_id = user_id;
  m_join.server_addr = server_addr != nullptr ? server_addr : "";
  m_join.user_m = user_m;
  m_join.user_t = user_t;
  // The text is built in a member because m_join keeps only a pointer to it.
  snprintf(m_build_time, sizeof(m_build_time), "%s %s", __DATE__, __TIME__);
  m_join.build_time = m_build_time;
  // Nothing in this system has a value for this slot.
  m_join.unfilled = "-";
  m_join.platform = "ios";
  m_join.cpu_level = static_cast<uint32_t>(GetCpuLevel());
  const MC_Cpu_Info* cpu = GetCpuInfo();
  m_join.physical_cpus = cpu != nullptr ? cpu->physical_cpus : 0;
  m_join.logical_cpus = cpu != nullptr ? cpu->logical_cpus : 0;
  m_join.cpu_brand = cpu != nullptr ? cpu->brand : "";
  m_join.machine = cpu != nullptr ? cpu->machine : "";
  // Base for elapsed_ms in TokenEvent; until a join sets it, the subtraction there starts from 0.
  m_join_tick = get_tick_count();
  Report(CL_TRACK_FIRST_ID + CL_TRACK_JOIN_REQ,
         "\"-\",\"%s\",\"%s\",\"%u\",\"%s\",\"%u\",\"-\",\"%u\",\"%s\",\"%u\",\"%u\",\"%s\",\"%s\",\"%s\","
         "\"%u\",\"%u\",\"%u\",\"%s\",\"%s\"",
         EventName(CL_TRACK_JOIN_REQ), m_login_id, 0u, kResultTexts[0], m_join.conf_id, m_join.user_id,
         m_join.server_addr, m_join.user_m, m_join.user_t, m_join.build_time, m_join.unfilled,
         m_join.platform, m_join.cpu_level, m_join.physical_cpus, m_join.logical_cpus, m_join.cpu_brand,
         m_join.machine);
}

void CClEventTrack::NotifyLeave() {
  Report(CL_TRACK_FIRST_ID + CL_TRACK_LEAVE, "\"-\",\"%s\",\"%s\"", EventName(CL_TRACK_LEAVE), m_login_id);
}

void CClEventTrack::TokenEvent(uint32_t result, uint32_t token_type, uint32_t node_id, uint32_t own_node_id,
                               uint32_t source_node_id, uint32_t msg_type) {
  // Node id 0 produces no record and leaves the last token record untouched.
  if (node_id == 0) return;
  m_token.result = result;
  m_token.token_type = token_type;
  m_token.node_id = node_id;
  m_token.source_node_id = source_node_id;
  m_token.own_node_id = own_node_id;
  m_token.msg_type = msg_type;
  m_token.elapsed_ms = get_tick_count() - m_join_tick;
  // Picks the event and the matching entry of kDirectionTexts together. Message type 2 gives
  // "Token Ind" with direction 3, "Ind"; any type other than 2 or 3 counts as a confirm. Direction
  // therefore stays within 1 to 3 and needs no range check when printed.
  if (msg_type == 3) {
    m_token.event_index = CL_TRACK_TOKEN_RELEASE;
    m_token.direction = 1;
  } else if (msg_type == 2) {
    m_token.event_index = CL_TRACK_TOKEN_IND;
    m_token.direction = 3;
  } else {
    m_token.event_index = CL_TRACK_TOKEN_CFM;
    m_token.direction = 2;
  }
  // The token id identifies a share: it reaches the record only masked.
  std::string masked = LogPrivacyMaskString(m_token_id, kMaskRuleLongId);
  // Result and token type come from the caller, so their names go through NameOf: result 5 prints
  // "5" followed by an empty text.
  Report(CL_TRACK_FIRST_ID + m_token.event_index,
         "\"-\",\"%s\",\"%s\",\"%u\",\"%s\",\"%s\",\"%s\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\"",
         EventName(m_token.event_index), masked.c_str(), m_token.result, NameOf(kResultTexts, 2, result),
         kDirectionTexts[m_token.direction], NameOf(kTokenTypeTexts, 4, token_type), m_token.node_id,
         m_token.source_node_id, m_token.own_node_id, m_token.msg_type, m_token.elapsed_ms);
}

void CClEventTrack::ErrorMsg() {
  for (uint32_t slot = 0; slot < MC_ERROR_MSG_SLOTS; ++slot) {
    // Cleared for each slot so that nothing of the previous message remains.
    memset(&m_error, 0, sizeof(m_error));
    m_error.event_index = CL_TRACK_ERROR_MSG;
    const char* message = GetErrorMsgSlot(slot);
    if (message == nullptr) continue;
    m_error.flag = 1;
    // Copies the full slot size whatever the message length, then forces a terminator in the last
    // byte.
    memcpy(m_error.text, message, MC_ERROR_MSG_SLOT_BYTES);
    m_error.text[MC_ERROR_MSG_SLOT_BYTES - 1] = '\0';
    Report(CL_TRACK_FIRST_ID + CL_TRACK_ERROR_MSG, "\"-\",\"%s\",\"%u\",\"%s\"", EventName(CL_TRACK_ERROR_MSG),
           m_error.flag, m_error.text);
  }
  // Runs after the loop has read all slots, so the next call does not report the same messages
  // again.
  ResetErrorMsg();
}

void CClEventTrack::InitControllerCostTime(uint32_t milliseconds) {
  Report(CL_TRACK_FIRST_ID + CL_TRACK_THREAD_COST, "\"-\",\"%s\",\"%u\"", EventName(CL_TRACK_THREAD_COST),
         milliseconds);
}

void CClEventTrack::TrackCallMsgException(uint32_t msg_type, uint32_t result) {
  Report(CL_TRACK_FIRST_ID + CL_TRACK_CALL_MSG_EXCEPT, "\"-\",\"%s\",\"%u\",\"%u\"",
         EventName(CL_TRACK_CALL_MSG_EXCEPT), msg_type, result);
}

void CClEventTrack::NotifyToApp(uint32_t event_id, const char* text) {
  char wrapped[CL_TRACK_TEXT_BYTES];
  memset(wrapped, 0, sizeof(wrapped));
  snprintf(wrapped, sizeof(wrapped), "[%s]", text != nullptr ? text : "");
  // Return-info events are kept out of the log but still reach the sink.
  if (event_id != CL_TRACK_FIRST_ID + CL_TRACK_RTN_INFO) {
    MC_LOG(MC_LOG_INFO) << "[O]" << "EventTrack, EtID:" << event_id << ", Log:" << wrapped;
  }
  if (m_sink == nullptr) return;
  // The same text goes out twice, first under the event id narrowed to 16 bits, then under its
  // category. It lives in a local buffer, so a sink that keeps it must copy it before returning.
  m_sink->on_conf_track_ind(static_cast<uint16_t>(event_id), wrapped);
  m_sink->on_conf_track_type_ind(cl_track_event_category(event_id), wrapped);
}
