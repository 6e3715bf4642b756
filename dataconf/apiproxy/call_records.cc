#include "dataconf/apiproxy/call_records.h"

#include <cstring>

#include "dataconf/docformat/ds_annot_customer.h"
#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/ds_resources.h"
#include "dataconf/screenshare/ss_cast_render.h"
#include "dataconf/screenshare/ss_sharer.h"

namespace {

// The window message as the screen share reads it: the user number, the
// message, three 64-bit and one 32-bit parameter, natural alignment.
struct AsWindowMsgRecord {
  uint64_t user_no;
  uint32_t message;
  uint64_t param1;
  uint64_t param2;
  uint64_t param3;
  uint32_t param4;
};
static_assert(sizeof(AsWindowMsgRecord) == 48, "window message is 48 bytes");

void* Mutable(const void* copy) { return const_cast<void*>(copy); }

// What an empty list given by a non-null pointer travels as: the component
// reads no entry of it, and still tells it from a missing list.
alignas(std::max_align_t) const unsigned char kEmptyList[sizeof(DsResourceInput)] = {};
void* EmptyList() { return Mutable(kEmptyList); }

}  // namespace

void* LendAnnotResources(CCallMsg& msg, const void* items, int32_t count) {
  if (items == nullptr) return nullptr;
  if (count <= 0) return EmptyList();
  const size_t n = static_cast<size_t>(count);
  DsResourceInput* copy =
      static_cast<DsResourceInput*>(Mutable(msg.Lend(items, n * sizeof(DsResourceInput))));
  if (copy == nullptr) return nullptr;
  for (size_t i = 0; i < n; ++i) {
    // A record without bytes stays as it was: the model skips it.
    if (copy[i].data != nullptr && copy[i].length != 0) copy[i].data = msg.Lend(copy[i].data, copy[i].length);
  }
  return msg.LendFailed() ? nullptr : copy;
}

void* LendAnnotCustomTypes(CCallMsg& msg, const void* types, int32_t count) {
  if (types == nullptr) return nullptr;
  if (count <= 0) return EmptyList();
  return Mutable(msg.Lend(types, static_cast<size_t>(count) * sizeof(DsCustomTypeInput)));
}

void* LendAnnotUpdate(CCallMsg& msg, const void* update, bool custom_picture) {
  if (update == nullptr) return nullptr;
  if (!custom_picture) return msg.LendOut(const_cast<void*>(update), sizeof(DsPoint));
  AnnotCustomerInfo* copy = static_cast<AnnotCustomerInfo*>(Mutable(msg.Lend(update, sizeof(AnnotCustomerInfo))));
  if (copy == nullptr) return nullptr;
  if (copy->data != nullptr && copy->length != 0) {
    copy->data = static_cast<const uint8_t*>(msg.Lend(copy->data, copy->length));
  }
  return msg.LendFailed() ? nullptr : copy;
}

void* LendAnnotText(CCallMsg& msg, const void* text) {
  if (text == nullptr) return nullptr;
  AnnotTextInfo* copy = static_cast<AnnotTextInfo*>(Mutable(msg.Lend(text, sizeof(AnnotTextInfo))));
  if (copy == nullptr) return nullptr;
  if (copy->pRect != nullptr) copy->pRect = static_cast<DsRect*>(Mutable(msg.Lend(copy->pRect, sizeof(DsRect))));
  copy->pText = msg.LendText(copy->pText);
  copy->pFont = msg.LendText(copy->pFont);
  return msg.LendFailed() ? nullptr : copy;
}

void* LendAnnotTextOut(CCallMsg& msg, void* text_out) { return msg.LendOut(text_out, sizeof(AnnotTextInfo)); }

void* LendAnnotInfoOut(CCallMsg& msg, void* info_out) { return msg.LendOut(info_out, sizeof(DsAnnotInfo)); }

void* LendAnnotRect(CCallMsg& msg, const void* rect) { return Mutable(msg.Lend(rect, sizeof(DsRect))); }

void* LendAnnotListOut(CCallMsg& msg, void* out_list) { return msg.LendOut(out_list, sizeof(const uint32_t*)); }

void* LendAnnotCountOut(CCallMsg& msg, void* out_count) { return msg.LendOut(out_count, sizeof(uint32_t)); }

void* LendAnnotName(CCallMsg& msg, const void* name_record) {
  return Mutable(msg.Lend(name_record, sizeof(AnnotNameInfo)));
}

void* LendAnnotIds(CCallMsg& msg, const uint32_t* ids, int64_t count) {
  if (ids == nullptr) return nullptr;
  if (count <= 0) return EmptyList();
  return Mutable(msg.Lend(ids, static_cast<size_t>(count) * sizeof(uint32_t)));
}

void* LendAsWindowMsg(CCallMsg& msg, const void* window_msg) {
  return Mutable(msg.Lend(window_msg, sizeof(AsWindowMsgRecord)));
}

void* LendAsShareInfo(CCallMsg& msg, void* share_info) { return msg.LendOut(share_info, sizeof(AuxStreamInfo)); }

void* LendAsShareDataOut(CCallMsg& msg, void* share_data) { return msg.LendOut(share_data, sizeof(ShareDataInfo)); }

void* LendAsScreenDataOut(CCallMsg& msg, void* screen_data, uint64_t* caller_buffer) {
  *caller_buffer = 0;
  SsScreenDataRecord* copy = static_cast<SsScreenDataRecord*>(msg.LendOut(screen_data, sizeof(SsScreenDataRecord)));
  if (copy == nullptr) return nullptr;
  *caller_buffer = copy->buffer;
  if (copy->buffer == 0 || copy->capacity == 0) return copy;
  void* pixels = msg.LendOut(reinterpret_cast<void*>(static_cast<uintptr_t>(copy->buffer)),
                             static_cast<size_t>(copy->capacity));
  if (pixels == nullptr) return nullptr;
  copy->buffer = reinterpret_cast<uintptr_t>(pixels);
  return copy;
}

void RestoreAsScreenDataBuffer(void* screen_data, uint64_t caller_buffer) {
  if (screen_data != nullptr) static_cast<SsScreenDataRecord*>(screen_data)->buffer = caller_buffer;
}
