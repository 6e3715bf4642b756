// The sink messages of the data conference: what the conference logic and
// the components report to the application, as (component id, message id,
// value 1, value 2, data, length). This is the one place where their ids and
// the layouts of their payload records are defined.
//
// Payload records are in host byte order, in the sender's layout. Records
// that hold pointers point into the sender's memory; the sink queue copies
// them deeply (sink_msg_mgr.h).
#ifndef DATACONF_APIPROXY_SINK_MSG_IDS_H
#define DATACONF_APIPROXY_SINK_MSG_IDS_H

#include <cstddef>
#include <cstdint>

// Component ids of the sink messages.
constexpr uint32_t SINK_COM_CONF = 0;
constexpr uint32_t SINK_COM_AS = 2;
constexpr uint32_t SINK_COM_WB = 512;
constexpr uint32_t SINK_COM_ANNOT = 1024;

// Component 0, the conference.
constexpr uint32_t CONF_MSG_ON_CONFERENCE_TERMINATE = 1002;
constexpr uint32_t CONF_MSG_ON_UPDATE_PARAM = 1008;     // ConfParamUpdateRecord
constexpr uint32_t CONF_MSG_ON_CONF_TABLE = 1018;       // ConfTableRecord
constexpr uint32_t CONF_MSG_ON_COMPONENT_READY = 1031;  // value 2: the component id
constexpr uint32_t CONF_MSG_ON_USER_RECORD = 1109;      // ConfUserRecord
constexpr uint32_t CONF_MSG_ON_USER_RECORD2 = 1111;     // ConfUserRecord
constexpr uint32_t CONF_MSG_ON_USER_MESSAGE = 1112;     // ConfUserMessage
constexpr uint32_t COMPT_MSG_ANNO_DYNAMIC_BG_CAP = 2907;
constexpr uint32_t CONF_MSG_ON_TOKEN = 3000;  // ConfTokenRecord
constexpr uint32_t CONF_MSG_ON_TEXT = 3001;   // NUL-terminated text
constexpr uint32_t CONF_MSG_ON_TEXT2 = 3002;  // NUL-terminated text
constexpr uint32_t CONF_MSG_AS_NOTICE_3003 = 3003;
constexpr uint32_t CONF_MSG_AS_NOTICE_3004 = 3004;
constexpr uint32_t CONF_MSG_AS_SCREEN_LOCK = 3005;  // from component 2
constexpr uint32_t CONF_MSG_AS_NOTICE_3006 = 3006;
constexpr uint32_t CONF_MSG_AS_NOTICE_3007 = 3007;
constexpr uint32_t CONF_MSG_AS_NOTICE_3008 = 3008;
constexpr uint32_t CONF_MSG_HEARTBEAT = 5000;

// Component 2, screen share: the event bases and the named ids.
constexpr uint32_t COMPT_MSG_AS_SCREEN_DATA_BASE = 2110;  // + event
constexpr uint32_t COMPT_MSG_AS_SCREEN_DATA_2111 = 2111;  // to the data callback when there is one
constexpr uint32_t COMPT_MSG_AS_ON_SCREEN_KEYFRAME = 2115;
// The state events the proxy maps to ids of their own (state event in
// brackets).
constexpr uint32_t COMPT_MSG_AS_SHARING_STATE = 2121;         // (1) sub type, parameter, data
constexpr uint32_t COMPT_MSG_AS_STATE_2127 = 2127;            // (7)
constexpr uint32_t COMPT_MSG_AS_STATE_2128 = 2128;            // (8)
constexpr uint32_t COMPT_MSG_AS_SWITCH_CAPTURE_TYPE = 2129;   // (13) no values
constexpr uint32_t COMPT_MSG_AS_APP_NOT_FOREGROUND = 2132;    // (14) no values
constexpr uint32_t COMPT_MSG_AS_CAPTURE_FALLBACK = 2133;      // (15) no values
constexpr uint32_t COMPT_MSG_AS_START_SHARE_RESULT = 2172;    // (11) value 2: the error code
constexpr uint32_t COMPT_MSG_AS_SHARE_INIT_FAIL = 2173;       // (12) value 2: the error code
constexpr uint32_t COMPT_MSG_AS_ANNOT_DATA_BASE = 2130;  // + event
constexpr uint32_t COMPT_MSG_AS_USER_DEFINE_BASE = 2150;  // + event
constexpr uint32_t COMPT_MSG_AS_USER_DEFINE_USER = 2151;
constexpr uint32_t COMPT_MSG_AS_USER_DEFINE_DATA_USER = 2152;
constexpr uint32_t COMPT_MSG_AS_ON_SHARE_CODEC_TYPE = 2170;
constexpr uint32_t COMPT_MSG_AS_ON_UPDATE_SHARE_DATA = 2171;
constexpr uint32_t COMPT_MSG_AS_ON_RECV_AUX = 2175;
constexpr uint32_t COMPT_MSG_AS_ON_START_AUX = 2176;
constexpr uint32_t COMPT_MSG_AS_ON_STOP_AUX = 2177;
constexpr uint32_t COMPT_MSG_AS_IDR_REQUEST = 2178;
constexpr uint32_t COMPT_MSG_AS_UPDATE_EXPECT_FRAME_RATE = 2180;

// Component 512, document share (2833 and 2908 also come from 2 and 1024).
constexpr uint32_t COMPT_MSG_WB_DOC_CHANGE = 2801;     // flag 1
constexpr uint32_t COMPT_MSG_WB_DOC_CHANGE_0 = 2802;   // flag 0
constexpr uint32_t COMPT_MSG_WB_RECV_DOC_PAGE = 2803;
constexpr uint32_t COMPT_MSG_WB_NOTICE_2804 = 2804;    // 32-byte record
constexpr uint32_t COMPT_MSG_WB_ON_CURRENT_PAGE_IND = 2805;  // WbCurrentPageRecord
constexpr uint32_t COMPT_MSG_WB_ON_CURRENT_PAGE = 2806;
constexpr uint32_t COMPT_MSG_WB_DOC_DATA_NOTIFY = 2808;  // queued for "MAIN"; to the data callback when there is one
constexpr uint32_t COMPT_MSG_WB_NOTICE_2814 = 2814;
constexpr uint32_t COMPT_MSG_WB_DOC_PAGE_SIZE = 2831;  // WbPageSizeRecord
constexpr uint32_t COMPT_MSG_ANNOT_DATA_CHANGE = 2833;
constexpr uint32_t COMPT_MSG_ANNOT_NAME_DISPLAY = 2908;  // AnnotNameRecord

// 1008: a conference parameter. The name is a text of at most 63 characters.
struct ConfParamUpdateRecord {
  char name[64];        // 0
  const uint8_t* data;  // 64
  uint16_t length;      // 72
  uint8_t pad_74[6];
};
static_assert(sizeof(ConfParamUpdateRecord) == 80, "parameter record is 80 bytes");
static_assert(offsetof(ConfParamUpdateRecord, length) == 72, "parameter length at 72");

// 1018: the conference table, six entries of (size, bytes).
constexpr uint32_t CONF_TABLE_ENTRIES = 6;
struct ConfTableEntry {
  uint16_t size;        // 0
  uint8_t pad_2[6];
  const uint8_t* data;  // 8
};
static_assert(sizeof(ConfTableEntry) == 16, "table entry is 16 bytes");
struct ConfTableRecord {
  uint8_t head[80];
  ConfTableEntry* entries;  // 80: CONF_TABLE_ENTRIES of them
};
static_assert(sizeof(ConfTableRecord) == 88, "table record is 88 bytes");

// 1109, 1111: a conference user, at most 480 bytes; the fields up to the
// information block's length must be there.
constexpr uint32_t CONF_USER_RECORD_MAX = 480;
struct ConfUserRecordHead {
  uint8_t head[208];
  const uint8_t* info;  // 208
  uint16_t info_len;    // 216
};
constexpr uint32_t CONF_USER_RECORD_MIN = offsetof(ConfUserRecordHead, info_len) + sizeof(uint16_t);
static_assert(CONF_USER_RECORD_MIN == 218, "a user record reaches to byte 218");

// 1112: a message from a conference user.
struct ConfUserMessage {
  uint8_t head[6];
  uint16_t length;      // 6
  const uint8_t* data;  // 8
};
static_assert(sizeof(ConfUserMessage) == 16, "user message record is 16 bytes");

// 3000: a token message.
struct ConfTokenRecord {
  uint32_t msg_type;  // 2 owner indication, 3 release indication
  uint32_t token_type;
  uint32_t user_type;
  uint32_t user_no;
  uint8_t result;
  uint8_t pad[3];
};
static_assert(sizeof(ConfTokenRecord) == 20, "token record is 20 bytes");

// 2805: the current page.
struct WbCurrentPageRecord {
  uint8_t zero[8];
  uint32_t doc_id;
  uint32_t page_id;
};
static_assert(sizeof(WbCurrentPageRecord) == 16, "current-page record is 16 bytes");

// 2831: a page size (the component's record; width and height at 12, 16).
struct WbPageSizeRecord {
  uint8_t head[12];
  int32_t width;
  int32_t height;
};
static_assert(sizeof(WbPageSizeRecord) == 20, "page-size record is 20 bytes");

// 2908: an annotation owner's name.
struct AnnotNameRecord {
  uint64_t user_no;   // 0
  uint8_t name[256];  // 8
  uint32_t doc_id;    // 264
  uint32_t page_id;   // 268
  uint32_t annot_id;  // 272
  uint8_t pad_276[12];
};
static_assert(sizeof(AnnotNameRecord) == 288, "annotation-name record is 288 bytes");
static_assert(offsetof(AnnotNameRecord, doc_id) == 264, "document id at 264");

#endif  // DATACONF_APIPROXY_SINK_MSG_IDS_H
