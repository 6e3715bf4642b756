// Plain records that cross the component contract (component_contract.h):
// the geometry values of the annotation operations and the query records
// of the document-share component (the pen, brush, page-information and
// picture-option records are shared with the media layer and declared in
// media/dataconf/wuj_conf_records.h). Each is laid out as the exported
// data-conference interface hands it over (fields in order, natural
// alignment), so the exports, the conference proxy and the components can
// pass one object through unchanged.
//
// Records whose layout belongs to the component behind the interface (text
// and annotation information, resource and custom-type lists, hit-test
// rectangles and result lists, the screen-share receive, window-message and
// screen-data records) are not declared here: the contract passes them as
// untyped pointers and only that component reads them.
#ifndef DATACONF_COMPONENT_RECORDS_H
#define DATACONF_COMPONENT_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "media/dataconf/wuj_conf_records.h"

// A point of an annotation (x, y). Operations take it by value or by
// address as each one says.
struct AnnotPoint {
  int32_t x;
  int32_t y;
};
static_assert(sizeof(AnnotPoint) == 8, "point is two 32-bit values");

// A display or canvas size (width, height).
struct AnnotSize {
  int32_t cx;
  int32_t cy;
};
static_assert(sizeof(AnnotSize) == 8, "size is two 32-bit values");

// One document: its zoom, its current page and the size given to its new
// pages (written only while flag_a is set).
struct WujDsDocInfo {
  uint16_t zoom_type;
  uint16_t zoom_percent;
  uint8_t flag_a;         // bit 0 of the document header's flag word
  uint32_t current_page_id;
  uint32_t page_width;
  uint32_t page_height;
};
static_assert(offsetof(WujDsDocInfo, current_page_id) == 8, "natural alignment");

// What the conference registry holds as the shared view; cleared before
// it is filled.
struct WujDsSyncInfo {
  uint32_t doc_id;        // the "CurrentDocument" parameter
  uint32_t page_id;       // that document's current page
  int32_t frame_width;    // twips
  int32_t frame_height;
  int32_t origin_x;       // "PageOrg", when it names the same page
  int32_t origin_y;
  int32_t rotation;       // "PageRotate"
  float zoom_percent;
  uint8_t flag_a;
  uint8_t flag_b;
};
static_assert(offsetof(WujDsSyncInfo, flag_a) == 32, "flags after the zoom");

// The page the document model shows, in pixels.
struct WujDsWbPageInfo {
  int32_t frame_width;
  int32_t frame_height;
  int32_t ppi_x;
  int32_t ppi_y;
  uint32_t doc_id;
  uint32_t page_id;
};
static_assert(sizeof(WujDsWbPageInfo) == 24, "current page information is 24 bytes");

// The capability record of the screen-share negotiation. Its layout (with
// the codec capability entries it points to) belongs to the screen-share
// component, which declares it.
struct SsNegotiateInfo;

// The application's record callback: the component id and the record
// block, called on the component's record thread.
using ComRecordCallback = void (*)(uint32_t com_id, void* record);

#endif  // DATACONF_COMPONENT_RECORDS_H
