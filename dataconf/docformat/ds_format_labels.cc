// Owner-name labels of the model: the request that labels an annotation
// with its owner's name, the shortening of long names in their middle, the
// hiding of a user's older label, and the small operations that carry the
// display switch and the user numbers.
#include <cstdint>
#include <cstring>

#include "dataconf/docformat/ds_format.h"
#include "dataconf/mcs/mc_log.h"
#include "support/securec/securec.h"

namespace {

// Size of the whole name buffer, terminator included, so the text itself has at most one byte
// less.
constexpr size_t kNameBytes = sizeof(AnnotNameInfo::name);
constexpr int32_t kNarrowWidth = 8;
constexpr int32_t kWideWidth = 16;
constexpr int32_t kEllipsisWidth = 16;
// The parts add up to 104 + 16 + 80 = 200, within 224, so a label shortened with these widths
// never needs rescaling. 28 ASCII characters take exactly 224 and stay whole; 30 take 240 and
// become the first 13, the dots and the last 10.
constexpr int32_t kLabelMaxWidth = 224;
constexpr int32_t kLabelHeadWidth = 104;
constexpr int32_t kLabelTailWidth = 80;
// What stands for a last character cut short by the end of the name.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

const char* LabelBoolText(bool value) { return value ? "true" : "false"; }

// One character as a span of bytes in the name, which is not copied; it holds only while the name
// is unchanged.
struct NameChar {
  uint16_t start;
  uint8_t length;
  bool cut;  // its lead byte announced more bytes than the name holds
  int32_t width;
};

// Length of a UTF-8 sequence as its first byte announces it: 0xE4 gives 3. A continuation byte or
// an invalid lead gives 1, so splitting always moves on.
uint8_t LeadLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Splits the name into characters by their lead bytes; never looks past
// the terminating NUL or the buffer's end.
int32_t SplitName(const char* name, NameChar* chars) {
  // `chars` needs kNameBytes entries, because each character takes at least one byte. Following
  // bytes are checked only for the NUL and the buffer's end: a lead announcing 3 bytes with one
  // byte after it gives length 2 and `cut`.
  int32_t count = 0;
  size_t pos = 0;
  while (pos < kNameBytes && name[pos] != '\0') {
    const uint8_t lead = static_cast<uint8_t>(name[pos]);
    const uint8_t wanted = LeadLength(lead);
    uint8_t length = 1;
    while (length < wanted && pos + length < kNameBytes && name[pos + length] != '\0') ++length;
    NameChar& c = chars[count++];
    c.start = static_cast<uint16_t>(pos);
    c.length = length;
    c.cut = length < wanted;
    // Only ASCII is narrow. A stray byte of 0x80 or above has length 1 but still counts as wide.
    c.width = (wanted == 1 && lead < 0x80) ? kNarrowWidth : kWideWidth;
    pos += length;
  }
  return count;
}

// Appends one character (its replacement when cut) to `out`; false when it
// does not fit.
bool AppendChar(const char* name, const NameChar& c, char* out, size_t* used, size_t room) {
  // A cut character may be 1 to 3 bytes long but is always written as the 3-byte replacement, so
  // the output can need more bytes than the input had.
  const char* bytes = c.cut ? kReplacement : name + c.start;
  const size_t length = c.cut ? sizeof(kReplacement) - 1 : c.length;
  // Using >= keeps one byte free for the terminator; nothing is written when the character doesn't
  // fit.
  if (*used + length >= room) return false;
  std::memcpy(out + *used, bytes, length);
  *used += length;
  return true;
}

// Shortens the name in place. Gives 0 for a null name, a width of 0 or less or a failed copy, and
// 1 otherwise, also when the name is empty or short enough to stay as it is.
int32_t EllipsisMiddle(char* name, int32_t max_width, int32_t head_width, int32_t tail_width, bool may_rescale) {
  if (name == nullptr || max_width <= 0) return 0;
  NameChar chars[kNameBytes];
  const int32_t count = SplitName(name, chars);
  if (count == 0) {
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "chars is empty";
    return 1;
  }
  int32_t total = 0;
  for (int32_t i = 0; i < count; ++i) total += chars[i].width;
  if (total <= max_width) {
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "username no need EllipsisMiddleByPixelWidth";
    return 1;
  }
  int32_t head_count = 0;
  int32_t head_used = 0;
  // Takes whole characters from the front while they fit; the first that would pass `head_width`
  // ends the head.
  while (head_count < count && head_used + chars[head_count].width <= head_width) {
    head_used += chars[head_count].width;
    ++head_count;
  }
  int32_t tail_first = count;
  int32_t tail_used = 0;
  // Walks back from the end in the same way and stops at the head, so no character is used twice.
  while (tail_first > head_count && tail_used + chars[tail_first - 1].width <= tail_width) {
    tail_used += chars[tail_first - 1].width;
    --tail_first;
  }
  // Scales both parts down to what the dots leave. For 30 ASCII characters with widths 100, 80 and
  // 80, d is 84 / 160 = 0.525, both limits become 42, and 5 characters a side take 80 + 16 = 96.
  // The sum above 0 rules out a division by zero, and `may_rescale` limits this to one repeat.
  if (head_used + tail_used + kEllipsisWidth > max_width && may_rescale && head_used + tail_used > 0) {
    const double d = static_cast<double>(max_width - kEllipsisWidth) / (head_used + tail_used);
    return EllipsisMiddle(name, max_width, static_cast<int32_t>(d * head_used), static_cast<int32_t>(d * tail_used),
                          false);
  }
  // Built in a separate buffer, since the spans in `chars` still point into the name.
  char result[kNameBytes];
  size_t used = 0;
  bool fits = true;
  for (int32_t i = 0; i < head_count && fits; ++i) fits = AppendChar(name, chars[i], result, &used, sizeof(result));
  if (fits && used + 3 < sizeof(result)) {
    std::memcpy(result + used, "...", 3);
    used += 3;
  }
  for (int32_t i = tail_first; i < count && fits; ++i) fits = AppendChar(name, chars[i], result, &used, sizeof(result));
  result[used] = '\0';
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "result length: " << used;
  // `used` is below kNameBytes at this point, so the text and its terminator fit.
  if (strncpy_s(name, kNameBytes, result, used) != EOK) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::EllipsisMiddleByPixelWidth strncpy_s error";
    return 0;
  }
  return 1;
}

}  // namespace

// `name` must point to a buffer of at least kNameBytes bytes: reading and writing go by that size,
// not by a length from the caller.
int32_t EllipsisMiddleByPixelWidth(char* name, int32_t maxWidth, int32_t headWidth, int32_t tailWidth) {
  return EllipsisMiddle(name, maxWidth, headWidth, tailWidth, true);
}

void CDsFormat::invisblePreAnnoNameByUserNo(uint64_t userNo) {
  // Runs under the caller's lock and searches the current page only.
  if (m_pCurPage == nullptr || m_pCurPage->m_AnnotDets.GetDeCount() == 0) return;
  CDsAnnotationDets& dets = m_pCurPage->m_AnnotDets;
  for (int32_t t = 0; t < dets.TableCount(); ++t) {
    CDsDet* table = dets.Table(t);
    if (table == nullptr) continue;
    for (int32_t i = 0; i < table->Count(); ++i) {
      CDsDe* element = table->At(i);
      // An element whose number is 0 belongs to no label owner, so a `userNo` of 0 hides nothing.
      if (element == nullptr || element->basedOnAnnoUserNo == 0 || element->basedOnAnnoUserNo != userNo) continue;
      if (element->m_dwNameShowTime == 0 || element->m_bInvisible) continue;
      MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsFormat::invisblePreAnnoNameByUserNo, userNo:" << userNo;
      // The element stays in its table; clearing the time also makes later calls skip it.
      element->m_dwNameShowTime = 0;
      element->m_bInvisible = true;
    }
  }
}

// Looks up document, page and element in turn, each with its own error code, and changes nothing
// until all are found. `info->name` is shortened in place, so the caller sees the shortened name
// afterwards.
uint32_t CDsFormat::AddAnnotNameDisplay(AnnotNameInfo* info) {
  if (info == nullptr) return DS_ERR_NULL_OUTPUT;
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(info->docId);
  if (doc == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::AddAnnotNameDisplay TC_DS_ERROR_DOC_NOTEXIST";
    return DS_ERR_NO_DOC;
  }
  CDsPage* page = doc->GetPageById(info->pageId);
  if (page == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::AddAnnotNameDisplay TC_DS_ERROR_PAGE_NOTEXIST";
    return DS_ERR_NO_PAGE;
  }
  CDsDe* element = page->m_AnnotDets.GetDe(info->annotId);
  if (element == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::AddAnnotNameDisplay TC_DS_ERROR_DE_NOTEXIST";
    return DS_ERR_NO_DE;
  }
  // The table may hold elements that are not annotations; one of those is answered like a missing
  // element.
  CDsAnnotation* annot = dynamic_cast<CDsAnnotation*>(element);
  if (annot == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::AddAnnotNameDisplay dynamic_cast error";
    return DS_ERR_NO_DE;
  }
  // Earlier labels are hidden in place: the kept page picture still shows
  // them.
  invisblePreAnnoNameByUserNo(info->creatorUserNo);
  InvalidatePagePicture();
  (void)EllipsisMiddleByPixelWidth(info->name, kLabelMaxWidth, kLabelHeadWidth, kLabelTailWidth);
  // The name came from the application; it is used as a string below, so
  // it ends inside its buffer whatever was handed in.
  info->name[kNameBytes - 1] = '\0';
  float size[2] = {0, 0};
  DsPointF end{0, 0};
  // Any result but 0 means that size and position are unusable, so no label is added. The call
  // still returns DS_OK, and the older labels stay hidden.
  if (annot->GetAnnoTextDisplayInfo(m_surfaceId, info->name, annot, size, &end) != 0) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "GetAnnoTextDisplayInfo failed";
  } else {
    annot->AddAnnoNameAll(m_surfaceId, info->name, annot, size, end);
  }
  // Only a label on the page being shown calls for a new drawing.
  if (page == m_pCurPage) {
    MC_LOG_OPER(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::AddAnnotNameDisplay()... set m_bDelayDraw true...";
    m_bDelayDraw = true;
  }
  return DS_OK;
}

// The switch and the user numbers are read by operations under the model's
// lock on other threads, so they are written under it too.
uint32_t CDsFormat::SetAnnoNameDisplayCtrl(bool bDisplay) {
  {
    // The inner block releases the lock before logging, which uses the parameter instead of the
    // member.
    MC_Lock_Guard hold(m_csFormat);
    m_bDisplayAnnoName = bDisplay;
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetAnnoNameDisplayCtrl, this = " << reinterpret_cast<uintptr_t>(this)
                      << " bDisplay:" << LabelBoolText(bDisplay);
  return DS_OK;
}

bool CDsFormat::GetAnnoNameDisplayCtrl() {
  MC_Lock_Guard hold(m_csFormat);
  return m_bDisplayAnnoName;
}

uint32_t CDsFormat::IsExistAnnoDets(bool* isExist) {
  MC_Lock_Guard hold(m_csFormat);
  // No current page and a null output share one error code; in both cases nothing is written.
  if (m_pCurPage == nullptr || isExist == nullptr) return DS_ERR_NULL_OUTPUT;
  *isExist = m_pCurPage->m_AnnotDets.GetDeCount() > 0;
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::IsExistAnnoDets, this = " << reinterpret_cast<uintptr_t>(this)
                      << " isExist:" << LabelBoolText(*isExist);
  return DS_OK;
}

void CDsFormat::UpdateAnnoOwnerWnd(void* ownerWnd) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::UpdateAnnoOwnerWnd, this = " << reinterpret_cast<uintptr_t>(this)
                      << " pOwnerWnd:" << reinterpret_cast<uintptr_t>(ownerWnd);
}

uint32_t CDsFormat::SetMyUserNo(uint64_t userNo) {
  {
    MC_Lock_Guard hold(m_csFormat);
    m_myUserNo = userNo;
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetMyUserNo, this = " << reinterpret_cast<uintptr_t>(this)
                      << " userNo:" << userNo;
  return DS_OK;
}

uint32_t CDsFormat::SetRenderAspectRatioType(uint32_t type) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetRenderAspectRatioType, aspectRatioType: " << type;
  return DS_OK;
}

void CDsFormat::SetSharerUserNo(uint64_t userNo) {
  {
    MC_Lock_Guard hold(m_csFormat);
    // This number goes with the edit and delete reports to the callback, which read it under the
    // same lock.
    m_sharerUserNo = userNo;
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetSharerUserNo, this = " << reinterpret_cast<uintptr_t>(this)
                      << " userNo:" << userNo;
}
