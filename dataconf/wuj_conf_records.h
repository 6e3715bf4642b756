// The records that the document-share and annotation exports take and fill
// (wuj_conf_api.h), declared once for the application, the conference proxy
// and the components: fields in order, natural alignment, host byte order.
// Part of the exported interface, so it compiles as C as well as C++.
#ifndef DATACONF_WUJ_CONF_RECORDS_H
#define DATACONF_WUJ_CONF_RECORDS_H

#include <stddef.h>
#include <stdint.h>

// The pen, brush, point, size, page-information and picture-option records
// are shared with the media layer, which sits below this one.
#include "media/dataconf/wuj_conf_records.h"

#ifndef WUJ_CONF_STATIC_ASSERT
#ifdef __cplusplus
#define WUJ_CONF_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define WUJ_CONF_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif
#endif

// One document: its zoom, its current page and the size given to its new
// pages (written only while flag_a is set).
typedef struct WujDsDocInfo {
  uint16_t zoom_type;
  uint16_t zoom_percent;
  uint8_t flag_a;            // bit 0 of the document header's flag word
  uint32_t current_page_id;
  uint32_t page_width;
  uint32_t page_height;
} WujDsDocInfo;
WUJ_CONF_STATIC_ASSERT(offsetof(WujDsDocInfo, current_page_id) == 8, "natural alignment");

// What the conference registry holds as the shared view; cleared before
// it is filled.
typedef struct WujDsSyncInfo {
  uint32_t doc_id;           // the "CurrentDocument" parameter
  uint32_t page_id;          // that document's current page
  int32_t frame_width;       // twips
  int32_t frame_height;
  int32_t origin_x;          // "PageOrg", when it names the same page
  int32_t origin_y;
  int32_t rotation;          // "PageRotate"
  float zoom_percent;
  uint8_t flag_a;
  uint8_t flag_b;
} WujDsSyncInfo;
WUJ_CONF_STATIC_ASSERT(offsetof(WujDsSyncInfo, flag_a) == 32, "flags after the zoom");

// The page the document model shows, in pixels.
typedef struct WujDsWbPageInfo {
  int32_t frame_width;
  int32_t frame_height;
  int32_t ppi_x;
  int32_t ppi_y;
  uint32_t doc_id;
  uint32_t page_id;
} WujDsWbPageInfo;
WUJ_CONF_STATIC_ASSERT(sizeof(WujDsWbPageInfo) == 24, "current page information is 24 bytes");

#endif  // DATACONF_WUJ_CONF_RECORDS_H
