/*
 * Reads and writes drawn shapes with their pen and brush, as three records in a row that each
 * start with their own length. Readers use that length to step to the next record, whatever they
 * understood of the current one; writers put 0 first and patch the length in afterwards. Write
 * produces version 1 records, while Read also takes newer ones, including pen-print shapes whose
 * paths are kept as fractions of the shape's bounds. The shape owns its points, paths and
 * additional data and frees them in its destructor.
 */
#include "dataconf/docformat/ds_drawing_shape.h"

#include <cstring>
#include <new>

#include "dataconf/docformat/ds_archive_util.h"
#include "dataconf/docformat/ds_collection.h"
#include "dataconf/mcs/mc_log.h"

double DsSaneFraction(double v) {
  // NaN is the one value unequal to itself and becomes 0; it would pass both comparisons below
  // unnoticed. Infinities end at the limit of their sign.
  if (!(v == v)) return 0;
  if (v > DS_MAX_POINT_FRACTION) return DS_MAX_POINT_FRACTION;
  if (v < -DS_MAX_POINT_FRACTION) return -DS_MAX_POINT_FRACTION;
  return v;
}

namespace {

// The pen colour word as its four bytes in hex, red first.
void LogPenColour(MC_Log_Line& line, uint32_t colour) {
  static const char kHex[] = "0123456789ABCDEF";
  char text[9];
  // Takes four bits at a time from the top: i = 0 shifts by 28, i = 7 by 0, so 0xFF0000FF becomes
  // "FF0000FF".
  for (int i = 0; i < 8; ++i) text[i] = kHex[(colour >> (28 - 4 * i)) & 0xF];
  text[8] = '\0';
  line << text;
}

}  // namespace

// ---- CDsDrawingPen ---------------------------------------------------------

CDsDrawingPen::~CDsDrawingPen() { DeleteAdditionalData(&m_pAdditionalData); }

void CDsDrawingPen::SetDrawingPreset() {
  m_Color = 0xFF0000FF;
  m_Width = 60;
  m_Style = 0;
  m_Rop2 = DS_ROP2_COPY_PEN;
  m_iWidthPixel = 0;
  m_iWidthLevel = 3;
}

// m_iWidthLevel is not set here, so a pen that had the drawing preset before keeps its level 3.
void CDsDrawingPen::SetHighlighterPreset() {
  m_Color = 0xFFFF00FF;
  m_Width = 360;
  m_Style = 0;
  m_Rop2 = DS_ROP2_MASK_PEN;
  m_iWidthPixel = 0x01000024;
}

void CDsDrawingPen::SetSelectionPreset() {
  // Has to come first, since it sets every field changed below. What remains of it is the copy
  // mode and width level 3.
  SetDrawingPreset();
  m_Color = 0x79AAEAFF;
  m_Width = 30;
  m_Style = 2;
  m_iWidthPixel = 0x01000002;
}

void CDsDrawingPen::Read(CMufArchive* ar) {
  const uint32_t start = ar->GetPosition();
  uint16_t length = 0;
  uint32_t version = 0;
  uint32_t colour = 0;
  int32_t width = 0;
  int32_t style = 0;
  int32_t rop2 = 0;
  ar->ReadUInt16(&length);
  ar->ReadUInt32(&version);
  ar->ReadUInt32(&colour);
  ar->ReadInt32(&width);
  ar->ReadInt32(&style);
  ar->ReadInt32(&rop2);
  m_wPenVersion = version;
  m_Color = colour;
  m_Width = width;
  m_Style = style;
  m_Rop2 = rop2;
  ReadAdditionalData(ar, &m_pAdditionalData);
  // The pixel width of records before version 4, and of later ones that carry none.
  m_iWidthPixel = m_Width;
  if (version >= 4) {
    float dropped = 0;
    ar->ReadFloat(&dropped);
    const uint64_t end = static_cast<uint64_t>(start) + length;
    // The pixel width is read only if it fits both the record and the archive; otherwise bytes of
    // the next record, the brush, would be taken for it. With start 100 and length 60 the record
    // ends at 160: at position 156 the four bytes fit, at 157 they do not. The 64-bit sum cannot
    // wrap.
    if (end >= static_cast<uint64_t>(ar->GetPosition()) + 4 && DsRemaining(ar) >= 4) {
      int32_t pixels = 0;
      ar->ReadInt32(&pixels);
      // -1 stands for "not given" and falls back to the plain width.
      m_iWidthPixel = pixels == -1 ? m_Width : pixels;
    }
  }
  DsSkipToRecordEnd(ar, start, length);
  MC_Log_Line line(MC_LOG_MODULE_NORMAL, MC_LOG_INFO, __FUNCTION__, __FILE__, __LINE__);
  line << "[TCDS]" << "CDsDrawingPen::Read, Color=";
  LogPenColour(line, m_Color);
  line << ", m_Rop2=" << m_Rop2 << ", m_Width=" << m_Width << ", m_iWidthPixel=" << m_iWidthPixel
       << ", m_wPenVersion=" << m_wPenVersion << ", m_iWidthLevel=" << m_iWidthLevel;
}

void CDsDrawingPen::Write(CMufArchive* ar) {
  // The version 1 form ends with the additional data, so m_iWidthPixel and m_iWidthLevel are not
  // sent. A highlighter pen written here and read back has its m_Width of 360 as pixel width.
  m_wPenVersion = 1;
  const uint32_t start = ar->GetPosition();
  ar->WriteUInt16(0);
  ar->WriteUInt32(m_wPenVersion);
  ar->WriteUInt32(m_Color);
  ar->WriteInt32(m_Width);
  ar->WriteInt32(m_Style);
  ar->WriteInt32(m_Rop2);
  WriteAdditionalData(ar, m_pAdditionalData);
  // The length includes its own two bytes: 22 for the fixed fields, plus the additional data.
  DsPatchU16(ar, start, static_cast<uint16_t>(ar->GetPosition() - start));
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsDrawingPen::Write ,m_Width = " << m_Width
                      << ", m_iWidthPixel = " << m_iWidthPixel << ", m_wPenVersion = " << m_wPenVersion
                      << ", m_iWidthLevel: " << m_iWidthLevel;
}

// ---- CDsDrawingBrush -------------------------------------------------------

CDsDrawingBrush::~CDsDrawingBrush() { DeleteAdditionalData(&m_pAdditionalData); }

void CDsDrawingBrush::Read(CMufArchive* ar) {
  const uint32_t start = ar->GetPosition();
  uint16_t length = 0;
  uint32_t version = 0;
  uint8_t style = 0;
  uint32_t colour = 0;
  ar->ReadUInt16(&length);
  ar->ReadUInt32(&version);
  ar->ReadUInt8(&style);
  ar->ReadUInt32(&colour);
  m_wBrushVersion = version;
  m_Style = style;
  m_Color = colour;
  // Only styles 3 and 4 carry more after the colour. Fields a record does not contain keep their
  // former values, so they mean something only together with m_Style.
  if (style == 4) {
    uint32_t index = 0;
    bool flag = false;
    ar->ReadUInt32(&index);
    ar->ReadBool(&flag);
    m_dwIndex = index;
    m_bIndex = flag;
  } else if (style == 3) {
    uint8_t hatch = 0;
    ar->ReadUInt8(&hatch);
    m_Hatch = hatch;
    // Hatch 0xFF announces that the pattern itself follows; any other hatch has no pattern bytes.
    if (hatch == 0xFF) {
      memset(m_Pattern, 0, sizeof(m_Pattern));
      ar->Read(m_Pattern, sizeof(m_Pattern));
    }
  }
  ReadAdditionalData(ar, &m_pAdditionalData);
  DsSkipToRecordEnd(ar, start, length);
}

void CDsDrawingBrush::Write(CMufArchive* ar) {
  m_wBrushVersion = 1;
  const uint32_t start = ar->GetPosition();
  ar->WriteUInt16(0);
  ar->WriteUInt32(m_wBrushVersion);
  ar->WriteUInt8(m_Style);
  ar->WriteUInt32(m_Color);
  // These branches must match those in Read, or the reader would take pattern or index bytes for
  // additional data.
  if (m_Style == 4) {
    ar->WriteUInt32(m_dwIndex);
    ar->WriteBool(m_bIndex);
  } else if (m_Style == 3) {
    ar->WriteUInt8(m_Hatch);
    if (m_Hatch == 0xFF) ar->Write(m_Pattern, sizeof(m_Pattern));
  }
  WriteAdditionalData(ar, m_pAdditionalData);
  DsPatchU16(ar, start, static_cast<uint16_t>(ar->GetPosition() - start));
}

void CDsDrawingBrush::Clone(const CDsDrawingBrush* other) {
  // Version and additional data are not copied. Each brush deletes its own m_pAdditionalData, so
  // sharing the pointer would free it twice.
  if (other == nullptr) return;
  m_Style = other->m_Style;
  m_Color = other->m_Color;
  m_Hatch = other->m_Hatch;
  memcpy(m_Pattern, other->m_Pattern, sizeof(m_Pattern));
  m_dwIndex = other->m_dwIndex;
  m_bIndex = other->m_bIndex;
}

// ---- CDsDrawingShape -------------------------------------------------------

CDsDrawingShape::CDsDrawingShape(CDsDoc* doc, CDsPage* page)
    : m_pDoc(doc), m_pPage(page), m_paths(MC_ARRAY_GROW_STEP) {}

CDsDrawingShape::~CDsDrawingShape() {
  delete[] m_pPoint;
  delete[] m_pUnitPoints;
  delete[] m_pfloatPoints;
  ClearPaths();
  DeleteAdditionalData(&m_pAdditionalData);
}

void CDsDrawingShape::ClearPaths() {
  // The array holds plain pointers that the shape owns; clear() does not delete what they point
  // to.
  for (int32_t i = 0; i < m_paths.size(); ++i) delete m_paths.GetAt(i);
  m_paths.clear();
}

bool CDsDrawingShape::SetPoints(const DsNormPoint* points, uint16_t count) {
  // The old points go before the new ones are copied, so the argument must not be the shape's own
  // m_pPoint. The count is reset as well, which leaves a failed allocation with a consistent shape
  // without points.
  delete[] m_pPoint;
  m_pPoint = nullptr;
  pointCount = 0;
  if (count == 0 || points == nullptr) return true;
  m_pPoint = new (std::nothrow) DsNormPoint[count]();
  if (m_pPoint == nullptr) return false;
  for (uint16_t i = 0; i < count; ++i) m_pPoint[i] = points[i];
  pointCount = count;
  return true;
}

void CDsDrawingShape::Read(CMufArchive* ar) {
  const uint32_t start = ar->GetPosition();
  uint32_t length = 0;
  uint32_t version = 0;
  uint16_t type = 0;
  uint16_t flags = 0;
  int32_t bounds[4] = {};
  uint16_t count = 0;
  ar->ReadUInt32(&length);
  ar->ReadUInt32(&version);
  ar->ReadUInt16(&type);
  ar->ReadUInt16(&flags);
  for (int32_t& side : bounds) ar->ReadInt32(&side);
  ar->ReadUInt16(&count);
  drawingVersion = version;
  shapeType = type;
  flag = flags;
  shapeBounds = {bounds[0], bounds[1], bounds[2], bounds[3]};
  delete[] m_pPoint;
  m_pPoint = nullptr;
  // A count beyond the bytes the record can still hold keeps the points
  // that are there.
  const uint32_t room = DsRemaining(ar) / sizeof(DsNormPoint);
  // At two doubles a point, 320 bytes left hold 20 points, so a received count of 500 is cut to
  // 20. The cast loses nothing because room is below a 16-bit count here.
  if (count > room) count = static_cast<uint16_t>(room);
  pointCount = count;
  if (count != 0) {
    m_pPoint = new (std::nothrow) DsNormPoint[count]();
    if (m_pPoint == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pPoint is null.";
      pointCount = 0;
      // Pen and brush are not read in this case and keep their former values.
      return;
    }
    for (uint16_t i = 0; i < count; ++i) {
      ar->ReadDouble(&m_pPoint[i].x);
      ar->ReadDouble(&m_pPoint[i].y);
      // Received coordinates can be any bit pattern, so they are limited before anything
      // calculates with them.
      m_pPoint[i].x = DsSaneFraction(m_pPoint[i].x);
      m_pPoint[i].y = DsSaneFraction(m_pPoint[i].y);
    }
  }
  // A shape with a single point takes the annotation's bounds in place of its own, so
  // annotationBounds must be set before Read is called.
  if (count == 1) shapeBounds = annotationBounds;
  if (drawingVersion >= 2 && shapeType == DS_SHAPE_PEN_PRINT) {
    // Pen-print shapes from version 2 on have the pen point and then the paths where others have
    // additional data. The pen point is not kept, but it must be passed over to reach the paths.
    SkipPenPoint(ar);
    ReadPenPrintPaths(ar);
  } else {
    ReadAdditionalData(ar, &m_pAdditionalData);
  }
  // Brings the archive to the pen record even when the paths above were given up halfway.
  DsSkipToRecordEnd(ar, start, length);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsDrawingShape::Read() size=" << length << ", type=" << shapeType
                      << ", pointcount=" << pointCount << ", shapeBounds=[" << shapeBounds.left << ","
                      << shapeBounds.top << "," << shapeBounds.right << "," << shapeBounds.bottom << "]"
                      << ", annotationBounds=[" << annotationBounds.left << "," << annotationBounds.top
                      << "," << annotationBounds.right << "," << annotationBounds.bottom << "]"
                      << ", move=[" << static_cast<long long>(annotationBounds.left) - shapeBounds.left << ","
                      << static_cast<long long>(annotationBounds.top) - shapeBounds.top << ","
                      << static_cast<long long>(annotationBounds.right) - shapeBounds.right << ","
                      << static_cast<long long>(annotationBounds.bottom) - shapeBounds.bottom << "]";
  // Pen and brush lie outside the shape's length and carry lengths of their own.
  m_pen.Read(ar);
  m_brush.Read(ar);
}

void CDsDrawingShape::Write(CMufArchive* ar) {
  // Version 1 has no place for pen-print paths, so m_paths is not written.
  drawingVersion = 1;
  const uint32_t start = ar->GetPosition();
  ar->WriteUInt32(0);
  ar->WriteUInt32(drawingVersion);
  ar->WriteUInt16(shapeType);
  ar->WriteUInt16(flag);
  ar->WriteInt32(shapeBounds.left);
  ar->WriteInt32(shapeBounds.top);
  ar->WriteInt32(shapeBounds.right);
  ar->WriteInt32(shapeBounds.bottom);
  if (pointCount == 0 || m_pPoint == nullptr) {
    // Keeps the count in step with a missing array, so the two never disagree in the record or the
    // log.
    pointCount = 0;
    ar->WriteUInt16(0);
  } else {
    ar->WriteUInt16(pointCount);
    for (uint16_t i = 0; i < pointCount; ++i) {
      ar->WriteDouble(m_pPoint[i].x);
      ar->WriteDouble(m_pPoint[i].y);
    }
  }
  WriteAdditionalData(ar, m_pAdditionalData);
  // Patched before pen and brush are written, so that it covers the shape alone: 30 bytes of fixed
  // fields, 16 for each point and the additional data. 20 points make 350 bytes before the
  // additional data.
  DsPatchU32(ar, start, ar->GetPosition() - start);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsDrawingShape::Write dwSize:" << 0
                      << " drawingVersion:" << drawingVersion << " shapeType:" << shapeType
                      << " flag:" << flag << " pointCount = " << pointCount
                      << " boundsLeft:" << shapeBounds.left << " boundsTop:" << shapeBounds.top
                      << " boundsRight:" << shapeBounds.right << " boundsBottom" << shapeBounds.bottom;
  m_pen.Write(ar);
  m_brush.Write(ar);
}

// Two outlines of up to 8 cubic segments and two optional caps per record;
// nothing of it is used here.
void CDsDrawingShape::SkipPenPoint(CMufArchive* ar) {
  uint32_t word = 0;
  float value = 0;
  for (int i = 0; i < 4; ++i) ar->ReadUInt32(&word);
  ar->ReadFloat(&value);
  uint32_t records = 0;
  ar->ReadUInt32(&records);
  // The count comes from the sender; running out of bytes ends the loop long before an absurd
  // count would.
  for (uint32_t r = 0; r < records && DsRemaining(ar) != 0; ++r) {
    for (int outline = 0; outline < 2; ++outline) {
      int32_t segments = 0;
      ar->ReadInt32(&segments);
      if (segments > 8) return;
      // Four points of two floats for each segment: 8 segments are 64 floats. A negative count
      // reads none.
      const int32_t values = segments > 0 ? segments * 4 * 2 : 0;
      for (int32_t s = 0; s < values; ++s) ar->ReadFloat(&value);
    }
    for (int cap = 0; cap < 2; ++cap) {
      bool present = false;
      ar->ReadBool(&present);
      if (present) {
        for (int k = 0; k < 8; ++k) ar->ReadFloat(&value);
      }
    }
  }
}

void CDsDrawingShape::ReadPenPrintPaths(CMufArchive* ar) {
  ClearPaths();
  // Taken before the length field, so the block length includes its own four bytes. The path
  // length below is measured from after its field.
  const uint32_t block_start = ar->GetPosition();
  int32_t block_length = 0;
  ar->ReadInt32(&block_length);
  if (block_length < 1) return;
  int32_t paths = 0;
  ar->ReadInt32(&paths);
  for (int32_t p = 0; p < paths && DsRemaining(ar) != 0; ++p) {
    int32_t path_length = 0;
    ar->ReadInt32(&path_length);
    const uint32_t path_start = ar->GetPosition();
    ReadPenPrintPathData(ar);
    // A path that was refused or only partly read costs only itself; the next one starts at its
    // proper place.
    DsSkipToRecordEnd(ar, path_start, path_length > 0 ? static_cast<uint32_t>(path_length) : 0);
  }
  DsSkipToRecordEnd(ar, block_start, static_cast<uint32_t>(block_length));
}

void CDsDrawingShape::ReadPenPrintPathData(CMufArchive* ar) {
  int32_t dropped = 0;
  for (int i = 0; i < 4; ++i) ar->ReadInt32(&dropped);
  int32_t verbs = 0;
  int32_t points = 0;
  int32_t conics = 0;
  ar->ReadInt32(&verbs);
  ar->ReadInt32(&points);
  ar->ReadInt32(&conics);
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsAnnotDrawing::ReadPenPrintPathData VerbCount=" << verbs
                       << ", PointCount=" << points << ", ConicCount=" << conics;
  // With at least one verb and no fewer points than verbs, zero and negative point counts are
  // refused too. The unsigned cast turns a conic count of -1 into 0xFFFFFFFF, so one comparison
  // catches both ends; 0 conics is allowed.
  if (verbs < 1 || verbs > DS_PEN_PRINT_MAX_COUNT || points > DS_PEN_PRINT_MAX_COUNT || points < verbs ||
      static_cast<uint32_t>(conics) > static_cast<uint32_t>(DS_PEN_PRINT_MAX_COUNT)) {
    return;
  }
  // The points become fractions of the bounds: a bounds box without width
  // or height has no fraction to give, so such a path is not kept.
  const int64_t width = static_cast<int64_t>(shapeBounds.right) - shapeBounds.left;
  // Subtracted in 64 bits, as for the width, because the sides come from the sender: 2147483647
  // minus -2147483648 does not fit in 32.
  const int64_t height = static_cast<int64_t>(shapeBounds.bottom) - shapeBounds.top;
  if (width == 0 || height == 0) return;
  DsPenPrintPath* path = new (std::nothrow) DsPenPrintPath();
  if (path == nullptr) return;
  path->VerbTypes = new (std::nothrow) uint8_t[verbs]();
  path->Points = new (std::nothrow) DsPointF[points]();
  if (path->VerbTypes == nullptr || path->Points == nullptr) {
    delete path;
    return;
  }
  // The counts are set only once both arrays exist, so they never promise more than was allocated.
  path->VerbCount = verbs;
  path->PointCount = points;
  path->ConicCount = conics;
  ar->Read(path->VerbTypes, static_cast<uint32_t>(verbs));
  for (int32_t i = 0; i < points; ++i) {
    float x = 0;
    float y = 0;
    ar->ReadFloat(&x);
    ar->ReadFloat(&y);
    // Scales x to the unit of the bounds, then takes its place within them: with left 100 and
    // right 300, a scaled x of 150 gives 0.25. shapeBounds must therefore be final before the
    // paths are read.
    path->Points[i].x = (DS_PEN_PRINT_SCALE * x - static_cast<float>(shapeBounds.left)) / static_cast<float>(width);
    path->Points[i].y = (DS_PEN_PRINT_SCALE * y - static_cast<float>(shapeBounds.top)) / static_cast<float>(height);
  }
  float weight = 0;
  // The weights are not kept, but must be read to reach the four sides behind them. Those sides
  // are stored as received, not as fractions.
  for (int32_t i = 0; i < conics; ++i) ar->ReadFloat(&weight);
  ar->ReadFloat(&path->fLeft);
  ar->ReadFloat(&path->fTop);
  ar->ReadFloat(&path->fRight);
  ar->ReadFloat(&path->fBottom);
  // Inserting at the end keeps the received order. The array has the path only if this succeeds,
  // so on failure it is deleted here.
  if (!m_paths.insert_at(m_paths.size(), path)) delete path;
}
