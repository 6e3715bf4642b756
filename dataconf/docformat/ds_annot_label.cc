// The owner-name label of a drawing: a dark rounded box with the owner's
// name in white, placed next to the stroke's last point. The label is two
// ordinary annotations of the drawing's page (a drawing of subtype 6 and a
// text) that carry the owner's ids, so the model can hide them later.
#include <cmath>
#include <cstddef>
#include <new>

#include "dataconf/docformat/ds_annot_drawing.h"
#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_page.h"
#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "support/securec/securec.h"

namespace {

constexpr char kLabelFont[] = "Microsoft YaHei";
constexpr double kReferenceSize = 1170.0;
constexpr uint32_t kMeasureValid = 2000;
constexpr uint32_t kBoxColour = 0x000000B4;
constexpr uint32_t kTextColour = 0xFFFFFFFF;
constexpr uint16_t kBoxSubtype = 6;
constexpr uint8_t kBoxBrushStyle = 1;

// The measuring record of the drawing layer, with the font name in the
// bytes the layer itself does not read.
struct LabelMeasureRecord {
  uint32_t font_size;
  char font_name[64];
  const char* text;
  uint32_t valid;
  uint32_t second_size;
  float ppi_x;
  float ppi_y;
  float scale;
  int32_t page_width;
  int32_t page_height;
};
static_assert(offsetof(LabelMeasureRecord, text) == offsetof(TextDisplayInfoRecord, text), "text");
static_assert(offsetof(LabelMeasureRecord, valid) == offsetof(TextDisplayInfoRecord, valid), "valid");
static_assert(offsetof(LabelMeasureRecord, scale) == offsetof(TextDisplayInfoRecord, text_scale), "scale");
static_assert(offsetof(LabelMeasureRecord, page_width) == offsetof(TextDisplayInfoRecord, reference_width), "width");
static_assert(sizeof(LabelMeasureRecord) >= sizeof(TextDisplayInfoRecord), "size");

// Scale of the label against the reference page size.
double LabelScale(const CDsPage* page) {
  const DsSize pixels = page->m_PageHeader.m_sizePageFramePixel;
  const int32_t larger = pixels.cx > pixels.cy ? pixels.cx : pixels.cy;
  return static_cast<double>(larger) / kReferenceSize;
}

}  // namespace

int32_t CDsAnnotDrawing::GetAnnoTextDisplayInfo(int32_t, const char* name, CDsAnnotation* owner, float* size,
                                                DsPointF* end) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotDrawing::GetAnnoTextDisplayInfo begin";
  CDsPage* page = CDsAnnotation::m_pPage;
  if (name == nullptr || name[0] == '\0' || owner == nullptr || page == nullptr || size == nullptr ||
      end == nullptr || page->m_PageHeader.m_sizePPI.cx == 0 || page->m_PageHeader.m_sizePPI.cy == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "param error";
    return -1;
  }
  const DsSize ppi = page->m_PageHeader.m_sizePPI;
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotDrawing::GetAnnoTextDisplayInfo ppi.x: " << ppi.cx
                      << "ppi.y: " << ppi.cy;
  if (getEndPointInCanvas(end) == 0) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsAnnotDrawing::AddAnnoNameAll , no valid endPoint";
    return -1;
  }
  const double s = LabelScale(page);
  LabelMeasureRecord record;
  errno_t ret = memset_s(&record, sizeof(record), 0, sizeof(record));
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
  record.font_size = static_cast<uint32_t>(21 * s);
  ret = strcpy_s(record.font_name, sizeof(record.font_name), kLabelFont);
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
  record.text = name;
  record.valid = kMeasureValid;
  record.second_size = static_cast<uint32_t>(27 * s);
  record.ppi_x = static_cast<float>(ppi.cx);
  record.ppi_y = static_cast<float>(ppi.cy);
  record.scale = static_cast<float>(s);
  record.page_width = page->m_PageHeader.m_sizePageFramePixel.cx;
  record.page_height = page->m_PageHeader.m_sizePageFramePixel.cy;
  TextDisplaySize measured{};
  // The measuring works on the record alone; it needs no surface.
  const int result = GetTextDisplayInfo(nullptr, &record, &measured);
  if (result != 0) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsAnnotDrawing::GetAnnoTextDisplayInfo, failed!";
    return result;
  }
  size[0] = measured.width;
  size[1] = measured.height;
  return 0;
}

void CDsAnnotDrawing::AnnoNamePointCalc(uint32_t w, uint32_t h, DsRect* box, float end_x, float end_y) {
  CDsPage* page = CDsAnnotation::m_pPage;
  if (box == nullptr || page == nullptr) return;
  const DsSize frame = page->m_PageHeader.m_sizePageFramePixel;
  const DsSize ppi = page->m_PageHeader.m_sizePPI;
  const double s = LabelScale(page);
  // A zero PPI cannot reach here from the label path; a direct caller gets
  // the default screen's units instead of a division by zero.
  const float ux = 1440.0f / static_cast<float>(ppi.cx != 0 ? ppi.cx : 96);
  const float uy = 1440.0f / static_cast<float>(ppi.cy != 0 ? ppi.cy : 96);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotDrawing::AnnoNamePointCalc GetPageSize, surW: " << frame.cx
                      << " surH:" << frame.cy;
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "scale: " << s;
  const int32_t min_left = static_cast<int32_t>(4 * ux);
  const int32_t min_top = static_cast<int32_t>(4 * uy);
  const int32_t bw = static_cast<int32_t>(12 * s + w);
  const int32_t bh = static_cast<int32_t>(6 * s + h);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotDrawing::AnnoNamePointCalc end, surLeft: " << min_left
                      << " surRight:" << (frame.cx - 4 * ux) << " surTop:" << min_top
                      << " surBottom:" << (frame.cy - 4 * uy) << " diffX:" << bw << " diffY:" << bh;
  const int32_t x = static_cast<int32_t>(end_x);
  const int32_t y = static_cast<int32_t>(end_y);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotDrawing::AnnoNamePointCalc , endPoint.x: " << x
                      << " endPoint.y:" << y;
  box->top = static_cast<int32_t>(y - 5 * uy);
  box->bottom = DsAdd(box->top, static_cast<int64_t>(bh) + 2);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << ", roundRect->top: " << box->top << " roundRect->bottom:" << box->bottom;
  if (box->top < min_top) {
    box->top = min_top;
    box->bottom = DsAdd(box->top, static_cast<int64_t>(bh) + 2);
  }
  box->left = static_cast<int32_t>(x + 5 * ux);
  box->right = DsAdd(box->left, bw);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << ", roundRect->left: " << box->left << " roundRect->right:" << box->right;
  if (box->left < min_left) {
    box->left = min_left;
    box->right = DsAdd(box->left, bw);
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotDrawing::AnnoNamePointCalc end, left: " << box->left
                      << " right:" << box->right << " top:" << box->top << " bottom:" << box->bottom;
}

void CDsAnnotDrawing::AddAnnoNameAll(int32_t, const char* name, CDsAnnotation* owner, const float* size,
                                     const DsPointF& end) {
  CDsPage* page = CDsAnnotation::m_pPage;
  CDsDoc* doc = CDsAnnotation::m_pDoc;
  if (owner == nullptr || size == nullptr || page == nullptr) return;
  const uint32_t w = static_cast<uint32_t>(std::ceil(size[0]));
  const uint32_t h = static_cast<uint32_t>(std::ceil(size[1]));
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotDrawing::AddAnnoNameAll GetTextDisplayInfo, textWidth: " << w
                      << " textHeight: " << h;
  if (w == 0 || h == 0) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsAnnotDrawing::AddAnnoNameAll, textWidth or textHeight invalid";
    return;
  }
  const uint32_t shown_at = get_tick_count();
  const uint32_t user_id = owner->GetCreatorID();
  const uint64_t user_no = owner->GetUserNo();
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotDrawing::AddAnnoNameAll, basedOnAnnoUserId: " << user_id
                      << " basedOnAnnoUserNo: " << user_no;
  CDsAnnotDrawing* box_annot = new (std::nothrow) CDsAnnotDrawing(doc, page);
  if (box_annot == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsAnnotDrawing::AddAnnoNameAll pAnnotationRect malloc error";
    return;
  }
  box_annot->m_dwNameShowTime = shown_at;
  box_annot->basedOnAnnoUserId = user_id;
  box_annot->basedOnAnnoUserNo = user_no;
  DsRect box{};
  AnnoNamePointCalc(w, h, &box, end.x, end.y);
  const DsSize ppi = page->m_PageHeader.m_sizePPI;
  const float ux = 1440.0f / static_cast<float>(ppi.cx != 0 ? ppi.cx : 96);
  const float uy = 1440.0f / static_cast<float>(ppi.cy != 0 ? ppi.cy : 96);
  CDsDrawingPen pen;
  pen.m_Color = kBoxColour;
  pen.m_Width = static_cast<int32_t>(ux);
  pen.m_Style = 0;
  CDsDrawingBrush brush;
  brush.m_Style = kBoxBrushStyle;
  brush.m_Color = kBoxColour;
  box_annot->Create(kBoxSubtype, box, &pen, &brush);
  box_annot->m_bInCreating = false;
  page->AddAnnot(box_annot, false);
  m_associatedRectAnnoId = box_annot->GetDeID();
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotDrawing::AddAnnoNameAll, m_associatedRectAnnoId: "
                      << m_associatedRectAnnoId;

  CDsAnnotationText* text = new (std::nothrow) CDsAnnotationText(doc, page);
  if (text == nullptr) {
    page->RemoveAnnot(box_annot);
    m_associatedRectAnnoId = 0;
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsAnnotDrawing::AddAnnoNameAll pAnnotationText malloc error";
    return;
  }
  text->m_dwNameShowTime = shown_at;
  text->basedOnAnnoUserId = user_id;
  text->basedOnAnnoUserNo = user_no;
  const double s = LabelScale(page);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "scale: " << s;
  const int32_t x = static_cast<int32_t>(box.left + 6 * ux * s);
  const int32_t y = static_cast<int32_t>(box.top + 3 * uy * s);
  DsRect text_rect{x, y, DsAdd(x, w), DsAdd(y, h)};
  const AnnotTextInfo info{&text_rect, name, kLabelFont, kTextColour, static_cast<uint16_t>(21 * s)};
  (void)text->Create(&info);
  page->AddAnnot(text, false);
  m_associatedTextAnnoId = text->GetDeID();
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotDrawing::AddAnnoNameAll, m_associatedTextAnnoId: "
                      << m_associatedTextAnnoId;
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotDrawing::AddAnnoNameAll end";
}
