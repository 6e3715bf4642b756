// The component's annotation operations, passed on to the model. The
// component's records (points, sizes, pens) are converted to the model's
// types; the records whose layout the model owns (texts, annotation
// information, rectangles, hit lists) pass as they come.
#include <cstring>

#include "dataconf/docformat/ds_format.h"
#include "dataconf/docshare/ds_component_model.h"

namespace {

// Copies by field name instead of casting, so the two point types need not share a layout. The
// values are not scaled: (10, 20) goes out as (10, 20).
DsPoint ModelPoint(AnnotPoint point) {
  DsPoint out;
  out.x = point.x;
  out.y = point.y;
  return out;
}

// Two 32-bit values as the model's 64-bit pair: `low` in the low half.
uint64_t Pack(uint32_t low, uint32_t high) { return static_cast<uint64_t>(high) << 32 | low; }

}  // namespace

uint32_t CDsComponentLink::SetMyUserNo(uint64_t user_no) {
  // The annotation operations answer DS_FORMAT_NOT_AVAILABLE without a model, apart from
  // CreateAnnotDone and HitTest, whose results are ids.
  return m_format != nullptr ? m_format->SetMyUserNo(user_no) : DS_FORMAT_NOT_AVAILABLE;
}

// ---- creation, selection outline, editing ----

uint32_t CDsComponentLink::CreateAnnotStart(uint32_t doc_id, uint32_t page_id, int32_t type, int32_t subtype,
                                            AnnotPoint point) {
  // Only the chosen branch of the conditional is evaluated, so the point is not converted when
  // there is no model.
  return m_format != nullptr ? m_format->CreateAnnotStart(doc_id, page_id, type, subtype, ModelPoint(point))
                             : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsComponentLink::CreateAnnotUpdateData(const void* update) {
  return m_format != nullptr ? m_format->CreateAnnotUpdateData(update) : DS_FORMAT_NOT_AVAILABLE;
}

// The new annotation's id; 0 when nothing was made.
uint32_t CDsComponentLink::CreateAnnotDone(bool cancel) {
  // An error code would be taken for an annotation id here, so 0 is the answer without a model,
  // whatever `cancel` says.
  return m_format != nullptr ? m_format->CreateAnnotDone(cancel) : 0;
}

uint32_t CDsComponentLink::SelectStart(uint32_t doc_id, uint32_t page_id, AnnotPoint point) {
  return m_format != nullptr ? m_format->SelectStart(doc_id, page_id, ModelPoint(point)) : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsComponentLink::SelectUpdate(AnnotPoint point) {
  return m_format != nullptr ? m_format->SelectUpdate(ModelPoint(point)) : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsComponentLink::SelectDone() {
  return m_format != nullptr ? m_format->SelectDone() : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsComponentLink::EditAnnotStart(uint32_t doc_id, uint32_t page_id, const uint32_t* ids, int32_t count,
                                          uint32_t grabbed, uint32_t edit_type, AnnotPoint point) {
  // The id array goes on as the caller's own pointer, not as a copy, and has to stay valid until
  // the call returns.
  return m_format != nullptr
             ? m_format->EditAnnotStart(doc_id, page_id, ids, count, grabbed, edit_type, ModelPoint(point))
             : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsComponentLink::EditAnnotUpdate(AnnotPoint point) {
  return m_format != nullptr ? m_format->EditAnnotUpdate(ModelPoint(point)) : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsComponentLink::EditAnnotDone(bool cancel) {
  return m_format != nullptr ? m_format->EditAnnotDone(cancel) : DS_FORMAT_NOT_AVAILABLE;
}

// ---- laser pointer and texts ----

uint32_t CDsComponentLink::LaserPointerCreate(AnnotSize display, bool local, uint16_t local_index,
                                              int32_t picture_format, const uint8_t* picture, int32_t length,
                                              int32_t width, int32_t height, AnnotPoint offset) {
  // Tested before the rest because the size is built in statements of its own, which do not fit
  // into a conditional expression.
  if (m_format == nullptr) return DS_FORMAT_NOT_AVAILABLE;
  DsSize size;
  size.cx = display.cx;
  size.cy = display.cy;
  return m_format->LaserPointerCreate(size, local, local_index, picture_format, picture, length, width, height,
                                      ModelPoint(offset));
}

uint32_t CDsComponentLink::LaserPointerMove(AnnotPoint point) {
  return m_format != nullptr ? m_format->LaserPointerMove(ModelPoint(point)) : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsComponentLink::LaserPointerStop() {
  return m_format != nullptr ? m_format->LaserPointerStop() : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsComponentLink::AnnotTextCreate(uint32_t doc_id, uint32_t page_id, const void* text, uint32_t* annot_id) {
  // The cast from void checks nothing; it relies on the caller having passed an AnnotTextInfo, or
  // null if the model is to see null.
  return m_format != nullptr
             ? m_format->AnnotTextCreate(doc_id, page_id, static_cast<const AnnotTextInfo*>(text), annot_id)
             : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsComponentLink::AnnotTextUpdate(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, const void* text,
                                           bool delay_draw) {
  return m_format != nullptr ? m_format->AnnotTextUpdate(doc_id, page_id, annot_id,
                                                         static_cast<const AnnotTextInfo*>(text), delay_draw)
                             : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsComponentLink::AnnotTextGetInfo(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, void* text) {
  return m_format != nullptr
             ? m_format->AnnotTextGetInfo(doc_id, page_id, annot_id, static_cast<AnnotTextInfo*>(text))
             : DS_FORMAT_NOT_AVAILABLE;
}

// ---- hit tests, selection, deletion ----

// The hit annotation's id (0: nothing hit). `second` receives the hit kind,
// the low 16 bits of `third` the annotation's type, each only when the
// model reports it.
uint32_t CDsComponentLink::HitTest(uint32_t doc_id, uint32_t page_id, AnnotPoint point, int32_t mode, uint32_t value,
                                   uint32_t* second, uint32_t* third) {
  // 0 reads as "nothing hit"; an error code would pass for an id. `second` and `third` keep their
  // values on this path.
  if (m_format == nullptr) return 0;
  // Starts from the caller's value, so that if the model does not report a hit kind, the copy back
  // below writes the same value again.
  int32_t hit = second != nullptr ? static_cast<int32_t>(*second) : 0;
  // Starts from the low 16 bits of the caller's value for the same reason, since the model's type
  // is 16 bits wide.
  uint16_t type = third != nullptr ? static_cast<uint16_t>(*third) : 0;
  // An output the caller left out is passed as null, not as the local, so the model can tell that
  // it is not wanted.
  const uint32_t id = m_format->HitTest(doc_id, page_id, ModelPoint(point), mode, value, second != nullptr ? &hit : nullptr,
                                        third != nullptr ? &type : nullptr);
  if (second != nullptr) *second = static_cast<uint32_t>(hit);
  // Only the low half is replaced: with 0xABCD0007 in `third` and a reported type of 5, the caller
  // gets 0xABCD0005. Assigning `type` directly would clear the upper half.
  if (third != nullptr) *third = (*third & 0xFFFF0000u) | type;
  return id;
}

// `ids` is the caller's `const uint32_t*` that receives the model's list,
// `count` its `uint32_t` length.
uint32_t CDsComponentLink::HitTestRect(uint32_t doc_id, uint32_t page_id, const void* rect, int32_t mode,
                                       uint64_t user_no, void* ids, void* count) {
  if (m_format == nullptr) return DS_FORMAT_NOT_AVAILABLE;
  // The model's call has a different name, HitTestRectByUserNo. The casts give `ids` and `count`
  // back the types they lost in the interface; what `ids` then receives is a pointer to the list,
  // not the ids themselves.
  return m_format->HitTestRectByUserNo(doc_id, page_id, static_cast<const DsRect*>(rect), mode, user_no,
                                       static_cast<const uint32_t**>(ids), static_cast<uint32_t*>(count));
}

uint32_t CDsComponentLink::HitTestLine(uint32_t doc_id, uint32_t page_id, AnnotPoint start, AnnotPoint end,
                                       int32_t mode, uint64_t user_no, void* ids, void* count) {
  if (m_format == nullptr) return DS_FORMAT_NOT_AVAILABLE;
  // Both ends of the line are converted, and the outputs are treated as in HitTestRect.
  return m_format->HitTestLine(doc_id, page_id, ModelPoint(start), ModelPoint(end), mode, user_no,
                               static_cast<const uint32_t**>(ids), static_cast<uint32_t*>(count));
}

uint32_t CDsComponentLink::SelectAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* ids, int32_t count,
                                        int32_t select_type, uint32_t user_no, bool delay_draw) {
  // Forwards `count` as it comes, negative or 0 included; the same goes for UnSelectAnnots and
  // DeleteAnnots.
  return m_format != nullptr
             ? m_format->SelectAnnots(doc_id, page_id, ids, count, select_type, user_no, delay_draw)
             : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsComponentLink::UnSelectAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* ids, int32_t count,
                                          bool delay_draw) {
  return m_format != nullptr ? m_format->UnSelectAnnots(doc_id, page_id, ids, count, delay_draw)
                             : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsComponentLink::DeleteAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* ids, int32_t count) {
  return m_format != nullptr ? m_format->DeleteAnnots(doc_id, page_id, ids, count) : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsComponentLink::DeleteAllAnnots(uint32_t doc_id, uint32_t page_id) {
  return m_format != nullptr ? m_format->DeleteAllAnnots(doc_id, page_id) : DS_FORMAT_NOT_AVAILABLE;
}

// ---- pens, brush, information ----

// The previous pen's style, colour and width reach `previous`; its width
// level stays as the caller left it.
uint32_t CDsComponentLink::SetPen(uint32_t pen_type, WujAnnotPen pen, WujAnnotPen* previous) {
  if (m_format == nullptr) return DS_FORMAT_NOT_AVAILABLE;
  DsPenInfo old = {};
  // Seeds the record with the caller's values, so that fields the model leaves alone survive the
  // copy back.
  if (previous != nullptr) old = DsPenInfo{previous->style, previous->color, previous->width};
  // The pen travels as two 64-bit pairs: style low with colour high, then width low with width
  // level high. Style 1 and colour 0x00FF0000 make 0x00FF000000000001; width 3 and level 2 make
  // 0x0000000200000003. Swapping the arguments of Pack would exchange the two fields without a
  // compiler error.
  const uint32_t result = m_format->SetPen(static_cast<int32_t>(pen_type),
                                           Pack(static_cast<uint32_t>(pen.style), pen.color),
                                           Pack(static_cast<uint32_t>(pen.width), static_cast<uint32_t>(pen.width_level)),
                                           previous != nullptr ? &old : nullptr);
  // Copied field by field because DsPenInfo is filled here without a width level; assigning a
  // whole new pen would overwrite the caller's. This runs whatever `result` is.
  if (previous != nullptr) {
    previous->style = old.style;
    previous->color = old.color;
    previous->width = old.width;
  }
  return result;
}

uint32_t CDsComponentLink::SetBrush(WujAnnotBrush brush, WujAnnotBrush* previous) {
  if (m_format == nullptr) return DS_FORMAT_NOT_AVAILABLE;
  DsBrushInfo old = {};
  if (previous != nullptr) old = DsBrushInfo{previous->style, previous->color};
  // One pair is enough for a brush: style in the low half, colour in the high half.
  const uint32_t result =
      m_format->SetBrush(Pack(static_cast<uint32_t>(brush.style), brush.color), previous != nullptr ? &old : nullptr);
  // The whole record can be replaced here, as style and colour are the two values seeded above.
  if (previous != nullptr) *previous = WujAnnotBrush{old.style, old.color};
  return result;
}

uint32_t CDsComponentLink::GetAnnotInfo(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, void* info) {
  return m_format != nullptr
             ? m_format->GetAnnotInfo(doc_id, page_id, annot_id, static_cast<DsAnnotInfo*>(info))
             : DS_FORMAT_NOT_AVAILABLE;
}

// ---- owner names ----

uint32_t CDsComponentLink::SetAnnoNameDisplayCtrl(bool display) {
  return m_format != nullptr ? m_format->SetAnnoNameDisplayCtrl(display) : DS_FORMAT_NOT_AVAILABLE;
}

uint32_t CDsComponentLink::IsExistAnnoDets(bool* exists) {
  if (m_format == nullptr) {
    // Gives the caller a defined value even if it ignores the result; with a model, writing
    // `exists` is left to the model.
    if (exists != nullptr) *exists = false;
    return DS_FORMAT_NOT_AVAILABLE;
  }
  return m_format->IsExistAnnoDets(exists);
}

// The model may shorten the name it is given; the caller's record stays
// as it was.
uint32_t CDsComponentLink::AddAnnotNameDisplay(const void* name_record) {
  if (m_format == nullptr) return DS_FORMAT_NOT_AVAILABLE;
  // Null is passed on for the model to judge. It has to leave before the copy, because memcpy from
  // a null pointer is undefined.
  if (name_record == nullptr) return m_format->AddAnnotNameDisplay(nullptr);
  AnnotNameInfo copy;
  // Reads sizeof(AnnotNameInfo) bytes, so the caller's record must be at least that long, however
  // short the name in it is.
  memcpy(&copy, name_record, sizeof(copy));
  // Ends the name inside its array even when the caller filled it to the last byte, which costs
  // that last character. In an array of 32 bytes, index 31 would be set.
  copy.name[sizeof(copy.name) - 1] = '\0';
  // The copy lives on the stack, so its address is good only until this call returns.
  return m_format->AddAnnotNameDisplay(&copy);
}
