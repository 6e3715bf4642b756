// Plain records that cross the component contract (component_contract.h):
// the geometry values of the annotation operations here, the pen, brush and
// query records of the document-share component in wuj_conf_records.h,
// where the exported data-conference interface declares them, so the
// exports, the conference proxy and the components pass one object through
// unchanged.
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

#include "dataconf/wuj_conf_records.h"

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

// The capability record of the screen-share negotiation. Its layout (with
// the codec capability entries it points to) belongs to the screen-share
// component, which declares it.
struct SsNegotiateInfo;

// The application's record callback: the component id and the record
// block, called on the component's record thread.
using ComRecordCallback = void (*)(uint32_t com_id, void* record);

#endif  // DATACONF_COMPONENT_RECORDS_H
