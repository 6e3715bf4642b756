// The component's annotation calls carried to a role's annotation
// operations. The component packs each call's arguments as it got them from
// the proxy (SsAnnoCall); here they become the role's types: the
// application's points, sizes, pens and brushes are converted, the records
// whose layout belongs to the annotation layer (texts, annotation
// information, resource and custom-type lists, hit lists) pass as they are.
#include <climits>
#include <cstring>

#include "dataconf/component_records.h"
#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/ds_resources.h"
#include "dataconf/screenshare/ss_ctrl_roles.h"
#include "dataconf/screenshare/ss_role.h"

namespace {

template <typename T>
T* AnnoArgPtr(uint64_t value) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(value));
}

// A point the caller left out reads as the origin, as the proxy's
// whiteboard path reads it.
DsPoint AnnoArgPoint(uint64_t value) {
  const AnnotPoint* point = AnnoArgPtr<const AnnotPoint>(value);
  return point != nullptr ? DsPoint{point->x, point->y} : DsPoint{0, 0};
}

// Counts arrive as the interface's unsigned or signed words; the layer
// takes the other kind. A count that does not fit is no count at all.
int32_t AnnoArgCountSigned(uint64_t value) {
  const uint32_t count = static_cast<uint32_t>(value);
  return count > static_cast<uint32_t>(INT32_MAX) ? 0 : static_cast<int32_t>(count);
}
uint32_t AnnoArgCountUnsigned(uint64_t value) {
  const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(value));
  return count < 0 ? 0 : static_cast<uint32_t>(count);
}

bool AnnoArgFlag(uint64_t value) { return value != 0; }
uint32_t AnnoArgU32(uint64_t value) { return static_cast<uint32_t>(value); }
int32_t AnnoArgI32(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

uint32_t RoleAnnoSetPen(CSsRole* role, const SsAnnoCall& call) {
  const WujAnnotPen* given = AnnoArgPtr<const WujAnnotPen>(call.arg[1]);
  WujAnnotPen* previous = AnnoArgPtr<WujAnnotPen>(call.arg[2]);
  if (given == nullptr) return SS_ERR_NULL_ARG;
  const SsAnnoPen pen{static_cast<uint32_t>(given->style), given->color, given->width,
                      given->width_level};
  DsPenInfo old{};
  if (previous != nullptr) old = DsPenInfo{previous->style, previous->color, previous->width};
  const uint32_t result =
      role->SetPen(AnnoArgI32(call.arg[0]), &pen, previous != nullptr ? &old : nullptr);
  // The model keeps no width level: the caller's stays as it was.
  if (previous != nullptr) {
    previous->style = old.style;
    previous->color = old.color;
    previous->width = old.width;
  }
  return result;
}

uint32_t RoleAnnoSetBrush(CSsRole* role, const SsAnnoCall& call) {
  const WujAnnotBrush* given = AnnoArgPtr<const WujAnnotBrush>(call.arg[0]);
  WujAnnotBrush* previous = AnnoArgPtr<WujAnnotBrush>(call.arg[1]);
  if (given == nullptr) return SS_ERR_NULL_ARG;
  const SsAnnoBrush brush{static_cast<uint32_t>(given->style), given->color};
  DsBrushInfo old{};
  if (previous != nullptr) old = DsBrushInfo{previous->style, previous->color};
  const uint32_t result = role->SetBrush(&brush, previous != nullptr ? &old : nullptr);
  if (previous != nullptr) *previous = WujAnnotBrush{old.style, old.color};
  return result;
}

uint32_t RoleAnnoLaserPointerCreate(CSsRole* role, const SsAnnoCall& call) {
  const AnnotSize* display = AnnoArgPtr<const AnnotSize>(call.arg[0]);
  DsSize size;
  if (display != nullptr) {
    size.cx = display->cx;
    size.cy = display->cy;
  }
  return role->LaserPointerCreate(
      size, AnnoArgFlag(call.arg[1]), static_cast<uint16_t>(call.arg[2]), AnnoArgI32(call.arg[3]),
      AnnoArgPtr<const uint8_t>(call.arg[4]), AnnoArgCountSigned(call.arg[5]),
      AnnoArgI32(call.arg[6]), AnnoArgI32(call.arg[7]), AnnoArgPoint(call.arg[8]));
}

// The three results go to the caller's words: the hit code, the annotation
// type (its low half, as the layer keeps it) and the annotation hit.
uint32_t RoleAnnoHitTest(CSsRole* role, const SsAnnoCall& call) {
  uint32_t* code_out = AnnoArgPtr<uint32_t>(call.arg[3]);
  uint32_t* type_out = AnnoArgPtr<uint32_t>(call.arg[4]);
  uint32_t* hit_out = AnnoArgPtr<uint32_t>(call.arg[5]);
  int32_t code = code_out != nullptr ? static_cast<int32_t>(*code_out) : 0;
  uint16_t type = type_out != nullptr ? static_cast<uint16_t>(*type_out) : 0;
  uint32_t hit = 0;
  const uint32_t result = role->HitTest(AnnoArgPoint(call.arg[0]), AnnoArgI32(call.arg[1]),
                                        AnnoArgU32(call.arg[2]), code, type, hit);
  if (code_out != nullptr) *code_out = static_cast<uint32_t>(code);
  if (type_out != nullptr) *type_out = (*type_out & 0xFFFF0000u) | type;
  if (hit_out != nullptr) *hit_out = hit;
  return result;
}

// The layer turns the rectangle into shared-screen coordinates in place;
// the caller's rectangle is its own and stays as it was.
uint32_t RoleAnnoHitTestRect(CSsRole* role, const SsAnnoCall& call) {
  const DsRect* given = AnnoArgPtr<const DsRect>(call.arg[0]);
  DsRect rect{};
  if (given != nullptr) rect = *given;
  return role->HitTestRectByUserNo(given != nullptr ? &rect : nullptr, AnnoArgI32(call.arg[1]),
                                   call.arg[2], AnnoArgPtr<const uint32_t*>(call.arg[3]),
                                   AnnoArgPtr<uint32_t>(call.arg[4]));
}

uint32_t RoleAnnoHitTestLine(CSsRole* role, const SsAnnoCall& call) {
  return role->HitTestLine(
      AnnoArgPoint(call.arg[0]), AnnoArgPoint(call.arg[1]), AnnoArgI32(call.arg[2]), call.arg[3],
      AnnoArgPtr<const uint32_t*>(call.arg[4]), AnnoArgPtr<uint32_t>(call.arg[5]));
}

uint32_t RoleAnnoAddAnnotNameDisplay(CSsRole* role, const SsAnnoCall& call) {
  const void* given = AnnoArgPtr<const void>(call.arg[0]);
  if (given == nullptr) return role->AddAnnotNameDisplay(nullptr);
  // The model may shorten the name it is given; the caller's record stays
  // as it was, and its name ends within the record.
  SsAnnoNameRecord copy;
  std::memcpy(&copy, given, sizeof(copy));
  copy.name[sizeof(copy.name) - 1] = '\0';
  return role->AddAnnotNameDisplay(&copy);
}

}  // namespace

uint32_t SsRoleAnnoCall(CSsRole* role, const SsAnnoCall& call) {
  if (role == nullptr) return SS_ERR_NULL_ARG;
  const uint64_t* a = call.arg;
  switch (call.op) {
    case SsAnnoOp::kInitResources:
      return role->InitResources(AnnoArgPtr<const DsResourceInput>(a[0]),
                                 AnnoArgCountUnsigned(a[1]));
    case SsAnnoOp::kRegCustomerAnnot:
      return role->RegCustomerAnnot(AnnoArgPtr<const DsCustomTypeInput>(a[0]),
                                    AnnoArgCountUnsigned(a[1]));
    case SsAnnoOp::kSetPen:
      return RoleAnnoSetPen(role, call);
    case SsAnnoOp::kSetBrush:
      return RoleAnnoSetBrush(role, call);
    case SsAnnoOp::kUpdateAnnoOwnerWnd:
      role->UpdateAnnoOwnerWnd(AnnoArgPtr<void>(a[0]));
      return SS_OK;
    case SsAnnoOp::kSetAnnoNameDisplayCtrl:
      return role->SetAnnoNameDisplayCtrl(AnnoArgFlag(a[0]));
    case SsAnnoOp::kEditAnnotStart:
      return role->EditAnnotStart(AnnoArgPtr<const uint32_t>(a[0]), AnnoArgI32(a[1]),
                                  AnnoArgU32(a[2]), AnnoArgU32(a[3]), AnnoArgPoint(a[4]));
    case SsAnnoOp::kEditAnnotUpdate:
      return role->EditAnnotUpdate(AnnoArgPoint(a[0]));
    case SsAnnoOp::kEditAnnotDone:
      return role->EditAnnotDone(AnnoArgU32(a[0]));
    case SsAnnoOp::kLaserPointerCreate:
      return RoleAnnoLaserPointerCreate(role, call);
    case SsAnnoOp::kLaserPointerMove:
      return role->LaserPointerMove(AnnoArgPoint(a[0]));
    case SsAnnoOp::kLaserPointerStop:
      return role->LaserPointerStop();
    case SsAnnoOp::kAnnotTextCreate:
      return role->AnnotTextCreate(AnnoArgPtr<const AnnotTextInfo>(a[0]),
                                   AnnoArgPtr<uint32_t>(a[1]));
    case SsAnnoOp::kAnnotTextUpdate:
      return role->AnnotTextUpdate(AnnoArgU32(a[0]), AnnoArgPtr<const AnnotTextInfo>(a[1]),
                                   AnnoArgFlag(a[2]));
    case SsAnnoOp::kAnnotTextGetInfo:
      return role->AnnotTextGetInfo(AnnoArgU32(a[0]), AnnoArgPtr<AnnotTextInfo>(a[1]));
    case SsAnnoOp::kSelectStart:
      return role->SelectStart(AnnoArgPoint(a[0]));
    case SsAnnoOp::kSelectUpdate:
      return role->SelectUpdate(AnnoArgPoint(a[0]));
    case SsAnnoOp::kUnSelectAnnots:
      return role->UnSelectAnnots(AnnoArgPtr<const uint32_t>(a[0]), AnnoArgCountSigned(a[1]),
                                  AnnoArgFlag(a[2]));
    case SsAnnoOp::kDeleteAnnots:
      return role->DeleteAnnots(AnnoArgPtr<const uint32_t>(a[0]), AnnoArgCountSigned(a[1]));
    case SsAnnoOp::kDeleteAllAnnots:
      return role->DeleteAllAnoots();
    case SsAnnoOp::kGetAnnotInfo:
      return role->GetAnnotInfo(AnnoArgU32(a[0]), AnnoArgPtr<DsAnnotInfo>(a[1]));
    case SsAnnoOp::kIsExistAnnoDets:
      return role->IsExistAnnoDets(AnnoArgPtr<bool>(a[0]));
    case SsAnnoOp::kSetAnnotWindowAttribute:
      return role->SetAnnotWindowAttribute(AnnoArgU32(a[0]));
    case SsAnnoOp::kHitTest:
      return RoleAnnoHitTest(role, call);
    case SsAnnoOp::kHitTestRectByUserNo:
      return RoleAnnoHitTestRect(role, call);
    case SsAnnoOp::kHitTestLine:
      return RoleAnnoHitTestLine(role, call);
    case SsAnnoOp::kSelectDone:
      // The layer ends the selection it tracked; the point, value and lists
      // of the call have no place in it.
      return role->SelectDone();
    case SsAnnoOp::kSelectAnnots:
      return role->SelectAnnots(AnnoArgPtr<const uint32_t>(a[0]), AnnoArgCountSigned(a[1]),
                                AnnoArgI32(a[2]), AnnoArgU32(a[3]), AnnoArgFlag(a[4]));
    case SsAnnoOp::kCreateAnnotStart:
      return role->CreateAnnotStart(AnnoArgU32(a[0]), AnnoArgU32(a[1]), AnnoArgPoint(a[2]));
    case SsAnnoOp::kNewAnnotData:
      // A free-drawing point is turned into shared-screen coordinates in the
      // caller's record, which the owner hands over for this.
      return role->NewAnnotData(AnnoArgPtr<void>(a[0]));
    case SsAnnoOp::kCreateAnnotDone:
      return role->CreateAnnotDone(AnnoArgU32(a[0]), AnnoArgPtr<uint32_t>(a[1]));
    case SsAnnoOp::kAddAnnotNameDisplay:
      return RoleAnnoAddAnnotNameDisplay(role, call);
    case SsAnnoOp::kNewPage:
    case SsAnnoOp::kDeletePage:
    case SsAnnoOp::kSetCurrentPage:
    case SsAnnoOp::kGetCurrentPageId:
    case SsAnnoOp::kSetBgColor:
    default:
      // A shared screen has its one page; the background colour belongs to
      // the sharer and the viewer themselves.
      return SS_ERR_NOT_IMPLEMENTED;
  }
}
