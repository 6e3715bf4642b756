// The conference information record the application fills (2008 bytes,
// host byte order) as the conference logic reads it, and the bounded
// readers of its text fields: the application may leave a text
// unterminated, so every text is read within its field's size.
//
// The record is part of the exported interface (wuj_conf_api.h), so it
// compiles as C as well as C++.
#ifndef DATACONF_CONFLOGIC_WUJ_CONF_INFO_H
#define DATACONF_CONFLOGIC_WUJ_CONF_INFO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define WUJ_CONF_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define WUJ_CONF_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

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
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, customCpuLevel) == 1144, "customCpuLevel at 1144");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, customH264) == 1276, "customH264 at 1276");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, channel_id) == 1292, "channel id at 1292");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, user_no) == 1304, "user number at 1304");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, server_ip) == 1312, "server IP at 1312");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, udp_port) == 1440, "UDP port at 1440");
WUJ_CONF_STATIC_ASSERT(offsetof(WujConfInfo, devType) == 1476, "devType at 1476");

#ifdef __cplusplus
// Writes a NUL into the last byte of every text field, so that each reads as
// a text of at most its size less one wherever it came from.
void wuj_conf_info_terminate(WujConfInfo* info);
#endif

#endif  // DATACONF_CONFLOGIC_WUJ_CONF_INFO_H
