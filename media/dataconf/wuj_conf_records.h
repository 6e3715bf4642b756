// The plain records and callback types that cross between the media layer's
// data-conference side and the data conference's exported functions (the
// wuj_conf_ entry points): the media layer fills them and the data
// conference reads them, or the other way round. They are declared here,
// on the lower of the two layers, so both sides name one layout, and the
// exports' own signatures can be stored in the media layer's table of
// entry points (wuj_conf_entry_points.h) without a cast.
//
// Fields in order, natural alignment, host byte order. Part of the exported
// interface (the data conference's public header includes this one), so it
// compiles as C as well as C++.
#ifndef MEDIA_DATACONF_WUJ_CONF_RECORDS_H
#define MEDIA_DATACONF_WUJ_CONF_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifndef WUJ_CONF_STATIC_ASSERT
#ifdef __cplusplus
#define WUJ_CONF_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define WUJ_CONF_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif
#endif

// ---- library and conference records ----

// The global configuration of wuj_conf_init (668 bytes).
typedef struct WujConfInitParam {
  uint32_t os_type;           // 0: 0 becomes 4
  uint32_t dev_type;          // 4
  uint8_t media_log_level;    // 8
  uint8_t sdk_log_level;      // 9: 9 turns the library's logs off
  uint8_t agent_log_level;    // 10
  char log_path[256];         // 11: log directory; at most 255 bytes are taken
  char second_path[256];      // 267: copied like log_path, not read
  uint8_t pad_523;
  uint32_t sdk_log_max_size;  // 524: logged only
  uint32_t reserved_528;      // 528
  uint32_t reserved_532;      // 532
  uint8_t conf_mode;          // 536: 2 runs some screen-share queries on the caller's thread
  char local_ip[128];         // 537: a text of 128 bytes or more is not taken
  uint8_t pad_665[3];
} WujConfInitParam;
WUJ_CONF_STATIC_ASSERT(sizeof(WujConfInitParam) == 668, "initialisation record is 668 bytes");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInitParam, log_path) == 11, "log_path at 11");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInitParam, second_path) == 267, "second_path at 267");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInitParam, sdk_log_max_size) == 524, "sdk_log_max_size at 524");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInitParam, conf_mode) == 536, "conf_mode at 536");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInitParam, local_ip) == 537, "local_ip at 537");

// The session of wuj_conf_init_session (216 bytes; the library reads the
// named fields only).
typedef struct WujSessionParam {
  uint32_t channelId;  // 0
  uint32_t sessionId;  // 4
  uint64_t userNo;     // 8: its low 32 bits become the user id
  char serverIp[128];  // 16
  char udpPort[32];    // 144: the port in decimal
  uint8_t reserved[40];
} WujSessionParam;
WUJ_CONF_STATIC_ASSERT(sizeof(WujSessionParam) == 216, "session record is 216 bytes");
WUJ_CONF_STATIC_ASSERT(offsetof(WujSessionParam, udpPort) == 144, "udpPort at 144");
// The name the data conference's own code gives the session record.
typedef WujSessionParam WujConfSessionInfo;

// The conference information record of wuj_conf_new (2008 bytes).
typedef struct WujConfInfo {
  uint32_t conf_id;            // 0
  uint32_t userid;             // 4: 0 means the current time in seconds
  uint32_t user_type;          // 8: bit 0 gates the flag text
  uint32_t user_capability;    // 12
  uint64_t join_time;          // 16: seconds since 1970, 0 means now
  char flag_text[32];          // 24
  char site_url[256];          // 56
  char site_id[16];            // 312
  char user_name[64];          // 328
  char conf_title[128];        // 392
  char ms_server_ip[128];      // 520
  char ms_server_interip[128]; // 648
  char text_776[32];           // 776: handed to the join, which does not read it
  char user_log_uri[128];      // 808
  const uint8_t* user_info;    // 936
  uint16_t user_info_len;      // 944
  uint8_t pad_946[2];
  uint32_t M;                  // 948
  uint32_t T;                  // 952
  uint8_t option_byte;         // 956
  uint8_t pad_957[3];
  uint32_t call_id;            // 960
  uint32_t cooperate_detect;   // 964
  uint32_t limit_thread_num;   // 968
  int32_t custom_thread_type;  // 972
  uint32_t display_anno_name;  // 976
  uint32_t korvix_render_method;      // 980
  uint32_t surface_view_handle;       // 984
  uint32_t encoder_method;            // 988
  uint32_t korvix_annotation_method;  // 992
  uint32_t screen_share_method;       // 996
  uint32_t anno_dynamic_bg;           // 1000
  uint32_t value_1004;
  uint32_t value_1008;
  char udp_port_convergent[32];  // 1012
  char tcp_port_convergent[32];  // 1044
  char udp_port_text[32];        // 1076
  char tcp_port_text[32];        // 1108
  uint32_t qel_tcp_config_info;  // 1140
  int32_t customCpuLevel;        // 1144
  char mgr_domain[128];          // 1148
  uint32_t customH264;           // 1276
  int32_t h264CpuLevel;          // 1280
  uint32_t h264Flag;             // 1284
  uint32_t magFlag;              // 1288
  uint32_t channel_id;           // 1292
  uint32_t sessionId;            // 1296
  uint64_t user_no;              // 1304
  char server_ip[128];           // 1312
  char udp_port[32];             // 1440
  int32_t winClientType;         // 1472
  uint32_t devType;              // 1476
  uint32_t dpiX;                 // 1480
  uint32_t dpiY;                 // 1484
  char annoPath[512];            // 1488
  uint32_t bgColor;              // 2000
  uint32_t reserved_2004;        // 2004
} WujConfInfo;
WUJ_CONF_STATIC_ASSERT(sizeof(WujConfInfo) == 2008, "conference information is 2008 bytes");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, site_id) == 312, "site_id at 312");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, ms_server_ip) == 520, "ms_server_ip at 520");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, user_info) == 936, "user_info at 936");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, M) == 948, "M at 948");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, option_byte) == 956, "option byte at 956");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, limit_thread_num) == 968, "limit_thread_num at 968");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, anno_dynamic_bg) == 1000, "anno_dynamic_bg at 1000");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, customCpuLevel) == 1144, "customCpuLevel at 1144");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, customH264) == 1276, "customH264 at 1276");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, channel_id) == 1292, "channel id at 1292");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, user_no) == 1304, "user number at 1304");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, server_ip) == 1312, "server IP at 1312");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, udp_port) == 1440, "UDP port at 1440");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, devType) == 1476, "devType at 1476");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, bgColor) == 2000, "bgColor at 2000");

// The 160-byte codec negotiation record of wuj_conf_get_negotiate_data
// (layout and use count in media/dataconf/conf_negotiate_record.h).
struct ConfNegotiateRecord;

// ---- screen-share records ----

// A share parameter: its id, the value's size in bytes and the value.
typedef struct WujConfAsParam {
  uint32_t id;
  uint32_t length;
  void* data;
} WujConfAsParam;

// The view record of wuj_conf_as_recv_start (24 bytes, copied).
typedef struct WujConfAsViewInfo {
  uint32_t width;      // 0
  uint32_t height;     // 4
  uint8_t rest[16];    // 8: the component's (the sharing user number first), passed on unread
} WujConfAsViewInfo;
WUJ_CONF_STATIC_ASSERT(sizeof(WujConfAsViewInfo) == 24, "view record is 24 bytes");

// The annotation record of wuj_conf_as_begin_annotation_new (32 bytes,
// copied).
typedef struct WujConfAsAnnotInfo {
  uint32_t width;    // 0
  uint32_t height;   // 4
  uint32_t ppix;     // 8
  uint32_t ppiy;     // 12
  uint64_t shareNo;  // 16: the sharing user number; 0 is refused
  uint64_t hwnd;     // 24: the window annotated on
} WujConfAsAnnotInfo;
WUJ_CONF_STATIC_ASSERT(sizeof(WujConfAsAnnotInfo) == 32, "annotation record is 32 bytes");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfAsAnnotInfo, shareNo) == 16, "shareNo at 16");

// ---- document-share and annotation records ----

// A point (x, y) and a size (width, height), passed by value.
typedef struct WujConfPoint {
  int32_t x;
  int32_t y;
} WujConfPoint;
typedef struct WujConfSize {
  int32_t cx;
  int32_t cy;
} WujConfSize;

// An annotation pen: the style word that the document model keeps with the
// pen, the colour (0xRRGGBBAA), the width and the width level.
typedef struct WujAnnotPen {
  int32_t style;
  uint32_t color;
  int32_t width;
  int32_t width_level;
} WujAnnotPen;
WUJ_CONF_STATIC_ASSERT(sizeof(WujAnnotPen) == 16, "pen is 16 bytes");

// An annotation brush: style (0 to 4) and colour.
typedef struct WujAnnotBrush {
  int32_t style;
  uint32_t color;
} WujAnnotBrush;
WUJ_CONF_STATIC_ASSERT(sizeof(WujAnnotBrush) == 8, "brush is 8 bytes");

// One page of a document as the document model shows it.
typedef struct WujDsPageInfo {
  int32_t frame_width;       // twips (1/1440 inch)
  int32_t frame_height;      // twips
  int32_t origin_x;          // display origin
  int32_t origin_y;
  uint32_t reserved;         // always 0
  int16_t zoom_percent_int;  // zoom_percent truncated toward zero
  uint8_t flag_a;            // bit 0 of the page's flag word
  uint8_t flag_b;            // bit 3 of the page's flag word
  float zoom_percent;        // at the current display size
  uint32_t page_no;          // the page's 16-bit page number, widened
} WujDsPageInfo;
WUJ_CONF_STATIC_ASSERT(sizeof(WujDsPageInfo) == 32, "page information is 32 bytes");
WUJ_CONF_STATIC_ASSERT(offsetof(WujDsPageInfo, zoom_percent) == 24, "float zoom at 24");

// The further values of a picture save, handed to the component unchanged
// (the document model uses only document, page and path).
typedef struct WujDsPicOptions {
  uint64_t value1;
  int32_t value2;
  uint32_t value3;
  uint16_t value4;
  uint16_t value5;
  uint32_t value6;
} WujDsPicOptions;
WUJ_CONF_STATIC_ASSERT(sizeof(WujDsPicOptions) == 24, "picture options are 24 bytes");

// ---- callbacks ----

// Sink messages of one conference: (the conference handle, message id,
// value 1, value 2, data, length). The data is lent for the call only.
typedef void (*WujConfUserCallback)(uint64_t user_value, uint32_t msg_id, uint32_t value1, int64_t value2,
                                    const void* data, uint32_t length);
// Sends one framed conference packet: (session id, packet type, data, data
// length, header length) -> a result that is only logged.
typedef int32_t (*WujConfSendPktCallback)(uint32_t session_id, uint32_t packet_type, const uint8_t* data,
                                          uint32_t data_len, uint32_t head_len);
// Decrypts one received payload in place: (data, length in/out, header
// length, packet type) -> 0 when the payload may be delivered.
typedef int32_t (*WujConfDecryptCallback)(uint8_t* data, uint32_t* length, uint32_t value, uint8_t packet_type);

#endif  // MEDIA_DATACONF_WUJ_CONF_RECORDS_H
