// The records that the document-share and annotation exports take and fill
// (wuj_conf_api.h), declared once for the application, the conference proxy
// and the components: fields in order, natural alignment, host byte order.
// Part of the exported interface, so it compiles as C as well as C++.
#ifndef DATACONF_WUJ_CONF_RECORDS_H
#define DATACONF_WUJ_CONF_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifndef WUJ_CONF_STATIC_ASSERT
#ifdef __cplusplus
#define WUJ_CONF_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define WUJ_CONF_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif
#endif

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

#endif  // DATACONF_WUJ_CONF_RECORDS_H
