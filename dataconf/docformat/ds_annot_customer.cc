/*
 * Implements picture annotations on a page and the laser pointer built on them. A picture comes
 * either from an embedded byte buffer or from a shared resource named by index; m_bLocal picks
 * which, and reading, writing and drawing branch on it. Create or CreateFromResource fills an
 * annotation, Write and Read carry it through an archive, and cloning is done by that same round
 * trip. Bounds are kept in page units, while fixed-size pictures are corrected for the page zoom
 * when drawn. The pointer adds a saved patch of the surface, which has to be put back before the
 * next patch is taken.
 */
#include "dataconf/docformat/ds_annot_customer.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "dataconf/docformat/ds_annot_kinds.h"
#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_archive_util.h"
#include "dataconf/docformat/ds_de.h"
#include "dataconf/docformat/mge_pic_helpers.h"
#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/mcs/mc_log.h"

namespace {

constexpr uint32_t kPictureTopBits = 0xC0000000u;
constexpr uint32_t kPictureGrowStep = 4096;
// Deflate gives at most about 1032 bytes per input byte: a picture stated
// larger than that of its compressed bytes cannot inflate to its size.
constexpr uint64_t kPictureMaxRatio = 1032;
// Constant allowance on top of the ratio, so that very small compressed inputs are not refused by
// the estimate.
constexpr uint64_t kPictureRatioSlack = 64;
constexpr uint16_t kLaserFlags = DS_ANNOT_FLAG_EXCLUSIVEPERUSER | DS_ANNOT_FLAG_FIXEDSIZE;
constexpr int32_t kNoPageFrameWidth = 960 * TwipsPerPixelX;
constexpr int32_t kNoPageFrameHeight = 720 * TwipsPerPixelY;
constexpr int32_t kFrameGrow = 2 * TwipsPerPixelX;

// True for a number with either of its two highest bits set: a negative one, or one of at least
// 0x40000000. One mask thus refuses both kinds of bad size.
bool TopBitsSet(uint32_t v) { return (v & kPictureTopBits) != 0; }

// Codes other than the three named ones keep their low byte. RenderImage lists 3 as a case apart
// from the JPEG, PNG and BMP constants, so a stored format of 3 can only come from the default
// branch here.
uint8_t FormatOfCode(int32_t code) {
  switch (code) {
    case kPicFormatStored: return DS_CUSTOM_PIC_JPEG;
    case kPicFormatKept: return DS_CUSTOM_PIC_PNG;
    case kPicFormatReencode: return DS_CUSTOM_PIC_BMP;
    default: return static_cast<uint8_t>(code & 0xFF);
  }
}

// Subtracts in 64 bits because the distance between two int32 edges can need 33 bits, as from
// INT32_MIN to INT32_MAX.
int64_t Extent(int32_t low, int32_t high) { return static_cast<int64_t>(high) - low; }

int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
}

}  // namespace

// ---- CDsAnnotCustomer ------------------------------------------------------

CDsAnnotCustomer::CDsAnnotCustomer(CDsDoc* doc, CDsPage* page, uint16_t custom_type)
    : CDsAnnotation(doc, page), m_ImageData(nullptr, 0, kPictureGrowStep) {
  // The custom type sits in the high 16 bits, and Clone shifts it back down from there to build a
  // copy of the same type.
  m_dwAnnotType = (static_cast<uint32_t>(custom_type) << 16) | DS_ANNOT_CUSTOMER;
  m_wFlag = DsCustomTypeFlags(custom_type);
}

void CDsAnnotCustomer::Read(CMufArchive* ar) {
  ReadCommon(ar);
  // Taken after the common part, because m_dwBodySize counts only the bytes of the body and the
  // skip is measured from here.
  const uint32_t body_at = ar->GetPosition();
  if (!ReadBody(ar)) return;
  DsSkipToRecordEnd(ar, body_at, m_DeHeader.m_dwBodySize);
}

// Reads the local flag, then either a 16-bit resource index or the format, sizes, anchor, length
// and picture bytes. False means the picture part was refused or could not be unpacked, and Read
// then leaves out the skip to the record's end. An index that matches no resource still returns
// true: the record itself was read, and only the anchor stays as it was.
bool CDsAnnotCustomer::ReadBody(CMufArchive* ar) {
  int8_t local = 0;
  ar->ReadInt8(&local);
  m_bLocal = local != 0;
  if (m_bLocal) {
    int16_t index = 0;
    ar->ReadInt16(&index);
    m_localIndex = index;
    std::shared_ptr<const DsResource> resource = DsGetResource(static_cast<uint16_t>(index));
    if (resource != nullptr) {
      m_ptAnchor = {resource->anchorX, resource->anchorY};
    } else {
      MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsAnnotCustomer::Read()... GetResource return NULL, m_localIndex = "
                             << m_localIndex;
    }
    return true;
  }
  int8_t format = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t anchor_x = 0;
  int32_t anchor_y = 0;
  uint32_t length = 0;
  ar->ReadInt8(&format);
  ar->ReadInt32(&width);
  ar->ReadInt32(&height);
  ar->ReadInt32(&anchor_x);
  ar->ReadInt32(&anchor_y);
  ar->ReadUInt32(&length);
  m_szFormat = static_cast<uint8_t>(format);
  m_picWidth = width;
  m_picHeight = height;
  m_ptAnchor = {anchor_x, anchor_y};
  if (TopBitsSet(static_cast<uint32_t>(width)) || TopBitsSet(static_cast<uint32_t>(height)) || TopBitsSet(length)) {
    return false;
  }
  m_ImageData.Reset();
  // The stated length sizes an allocation: it must be within the element
  // body cap and what the record's bytes can carry.
  const bool compressed = (m_DeHeader.m_byDeFlags & DS_DE_FLAG_COMPRESSED) != 0;
  // The number of bytes the picture takes up in the archive, which is the stated length itself
  // when nothing is compressed.
  const uint32_t packed = compressed ? m_DeHeader.m_dwCompressedSize : length;
  // The ratio test is done in 64 bits so the product cannot wrap. With 100 compressed bytes, a
  // stated length of up to 100 * 1032 + 64 = 103264 passes.
  const bool fits = length <= DS_DE_MAX_BODY_BYTES && packed <= DsRemaining(ar) &&
                    (!compressed || length <= static_cast<uint64_t>(packed) * kPictureMaxRatio + kPictureRatioSlack);
  if (!fits) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsAnnotCustomer::Read(),uncompress failed,err = " << Z_BUF_ERROR
                         << ", length " << length << ", compressed " << packed;
    return false;
  }
  if (length != 0) {
    m_ImageData.Expand(length);
    // Whether Expand got the memory is judged from the capacity and the pointer, before anything
    // is written to the buffer.
    if (m_ImageData.m_nCapacity < length || m_ImageData.m_pData == nullptr) return false;
  }
  if (compressed) {
    // Goes in as the room available and comes back as the bytes produced, which may be fewer than
    // the stated length; the buffer takes the real count.
    uLongf inflated = length;
    // Gives zlib a valid destination address when the length is 0 and no buffer was allocated.
    uint8_t none = 0;
    const int rc = uncompress(length != 0 ? m_ImageData.m_pData : &none, &inflated, ar->m_pData + ar->m_nPosition,
                              packed);
    if (rc != Z_OK) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsAnnotCustomer::Read(),uncompress failed,err = " << rc;
      m_ImageData.Reset();
      return false;
    }
    m_ImageData.m_nLength = static_cast<uint32_t>(inflated);
    // uncompress took its input straight from the archive's memory, so the read position has to be
    // moved past those bytes by hand.
    ar->Skip(packed);
  } else if (length != 0) {
    m_ImageData.Write(ar, length);
  }
  m_ImageData.m_nPosition = 0;
  return true;
}

// Builds the body in a separate archive first, since its size and compression state belong in
// m_DeHeader before WriteCommon is called. A picture with an out-of-range size or length is logged
// and nothing reaches the output archive.
void CDsAnnotCustomer::Write(CMufArchive* ar, int32_t) {
  CMufArchive body(nullptr, 0, kPictureGrowStep);
  body.WriteInt8(m_bLocal ? 1 : 0);
  if (m_bLocal) {
    body.WriteInt16(m_localIndex);
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotCustomer::Write() LOCAL m_localIndex = " << m_localIndex;
    // The header may still carry the flag and size of an earlier compressed picture, and a
    // resource index is stored plain.
    m_DeHeader.m_byDeFlags = static_cast<uint8_t>(m_DeHeader.m_byDeFlags & ~DS_DE_FLAG_COMPRESSED);
    m_DeHeader.m_dwCompressedSize = 0;
  } else {
    const uint32_t length = m_ImageData.m_nLength;
    if (TopBitsSet(static_cast<uint32_t>(m_picWidth)) || TopBitsSet(static_cast<uint32_t>(m_picHeight)) ||
        TopBitsSet(length)) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsAnnotCustomer::Write   Invalid  number:  m_picWidth:" << m_picWidth
                           << "  m_picHeight:" << m_picHeight << "   m_ImageData.GetArchiveSize():" << length;
      return;
    }
    body.WriteInt8(static_cast<int8_t>(m_szFormat));
    body.WriteInt32(m_picWidth);
    body.WriteInt32(m_picHeight);
    body.WriteInt32(m_ptAnchor.x);
    body.WriteInt32(m_ptAnchor.y);
    body.WriteUInt32(length);
    uint8_t* packed = length != 0 ? new (std::nothrow) uint8_t[length] : nullptr;
    // The output room equals the input length, so compress succeeds only if the result is no
    // larger than the picture. The zlib wrapper alone takes 6 bytes, so a 4-byte picture fails
    // here and is stored as it is. A failed allocation and an empty picture take the same
    // uncompressed branch.
    uLongf packed_length = length;
    if (packed != nullptr && compress(packed, &packed_length, m_ImageData.m_pData, length) == Z_OK) {
      m_DeHeader.m_byDeFlags |= DS_DE_FLAG_COMPRESSED;
      m_DeHeader.m_dwCompressedSize = static_cast<uint32_t>(packed_length);
      body.Write(packed, static_cast<uint32_t>(packed_length));
    } else {
      m_DeHeader.m_byDeFlags = static_cast<uint8_t>(m_DeHeader.m_byDeFlags & ~DS_DE_FLAG_COMPRESSED);
      m_DeHeader.m_dwCompressedSize = 0;
      if (length != 0) body.Write(m_ImageData.m_pData, length);
    }
    delete[] packed;
  }
  m_DeHeader.m_dwBodySize = body.m_nLength;
  WriteCommon(ar);
  if (body.m_nLength != 0) ar->Write(body.m_pData, body.m_nLength);
}

// Copies by writing this annotation to a scratch archive and reading it back into the other one,
// so whatever Read and Write carry is copied and a field left out of them is not. Write also
// updates the compression fields and body size in this object's own header.
void CDsAnnotCustomer::CopyPictureFrom(CDsAnnotCustomer* copy) {
  CMufArchive scratch(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  Write(&scratch, 0);
  // Rewinds the scratch archive so that the copy reads from the first byte written.
  scratch.m_nPosition = 0;
  copy->Read(&scratch);
}

CDsDe* CDsAnnotCustomer::Clone() {
  CDsAnnotCustomer* copy =
      new (std::nothrow) CDsAnnotCustomer(m_pDoc, m_pPage, static_cast<uint16_t>(m_dwAnnotType >> 16));
  if (copy == nullptr) return nullptr;
  CopyPictureFrom(copy);
  return copy;
}

// Embeds a picture and returns 1, or returns 0 before changing any member if IsPicValid refuses
// the data. A picture whose format ends up as 3 also has its bounds adjusted to the page frame.
int32_t CDsAnnotCustomer::Create(const DsRect& rect, int32_t pic_format, const uint8_t* data, uint32_t length,
                                 int32_t width, int32_t height, const DsPoint& anchor) {
  if (IsPicValid(data, length) == 0) return 0;
  m_bLocal = false;
  m_ImageData.Reset();
  m_picWidth = width;
  m_picHeight = height;
  DsSize frame{kNoPageFrameWidth, kNoPageFrameHeight};
  if (m_pPage != nullptr) frame = m_pPage->m_PageHeader.m_sizePageFrame;
  int32_t format = pic_format;
  // Format, width and height are passed by pointer, so the format is mapped and the picture size
  // used only after this call.
  if (OptimizePic(&m_ImageData, data, length, &format, &m_picWidth, &m_picHeight) == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsAnnotCustomer::Create()... OptimizePic error";
  }
  m_ImageData.m_nPosition = 0;  // the picture is read from its start
  m_rcBounds = rect;
  m_szFormat = FormatOfCode(format);
  m_ptAnchor = anchor;
  if (m_szFormat == 3 && m_pPage != nullptr) {
    // Pulled into the page frame.
    DsRect& r = m_rcBounds;
    const int32_t W = frame.cx;
    const int32_t H = frame.cy;
    const int64_t pw = m_picWidth;
    const int64_t ph = m_picHeight;
    bool pull_vertical = r.right < W;
    if (r.right >= W) {
      r.right = W;
      // With a frame 1000 wide, a picture 200 wide and a rectangle from 700 to 1100, right becomes
      // 1000; the 300 left over exceeds 200, so left becomes 800. If the remaining width does not
      // exceed the picture's, left goes to 0 instead.
      if (Extent(r.left, W) > pw) {
        r.left = ToInt32(W - pw);
        pull_vertical = true;
      } else {
        r.left = 0;
        if (r.bottom > H) {
          r.bottom = ToInt32(H < ph ? H : ph);
          r.top = 0;
        }
      }
    }
    if (pull_vertical && r.bottom > H) {
      r.bottom = H;
      // The same rule on the vertical axis: with a frame 800 high, a picture 100 high and top at
      // 650, the remaining 150 exceeds 100 and top becomes 700.
      r.top = Extent(r.top, H) > ph ? ToInt32(H - ph) : 0;
    }
  }
  return 1;
}

// Stores the index and bounds and returns 1 even if no resource has that index; the lookup is
// repeated at drawing time.
int32_t CDsAnnotCustomer::CreateFromResource(const DsRect& rect, int16_t index) {
  m_bLocal = true;
  m_rcBounds = rect;
  m_localIndex = index;
  std::shared_ptr<const DsResource> resource = DsGetResource(static_cast<uint16_t>(index));
  if (resource != nullptr) m_ptAnchor = {resource->anchorX, resource->anchorY};
  return 1;
}

void CDsAnnotCustomer::RenderGetLocalData(const uint8_t** data, int32_t* length) {
  // Cleared first, so a caller finds null and 0 when the lookup fails.
  if (data != nullptr) *data = nullptr;
  if (length != nullptr) *length = 0;
  // Kept in a member rather than a local, because the data pointer handed out points into the
  // resource and needs it alive after the return.
  m_pResource = DsGetResource(static_cast<uint16_t>(m_localIndex));
  if (m_pResource == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsAnnotCustomer::RenderGetLocalData()... GetResource return NULL";
    return;
  }
  const int32_t code = static_cast<int32_t>(m_pResource->picFormat);
  // An unlisted code leaves m_szFormat at its former value.
  if (code == kPicFormatStored || code == kPicFormatKept || code == kPicFormatReencode) m_szFormat = FormatOfCode(code);
  if (data != nullptr) *data = m_pResource->data.data();
  if (length != nullptr) *length = static_cast<int32_t>(m_pResource->data.size());
  m_ptAnchor = {m_pResource->anchorX, m_pResource->anchorY};
  m_pFixPicWidth = m_pResource->width;
  m_pFixPicHeight = m_pResource->height;
}

// Picks the picture bytes, works out the target rectangle and draws the image, then the selection
// marks on top of it. Without a page or picture bytes nothing is drawn.
void CDsAnnotCustomer::Render(int32_t surface_id, int32_t flags) {
  if (m_pPage == nullptr) return;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  if (m_bLocal) {
    RenderGetLocalData(&data, &length);
  } else {
    data = m_ImageData.m_pData;
    length = static_cast<int32_t>(m_ImageData.m_nLength);
  }
  if (data == nullptr || length <= 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsAnnotCustomer::Render()... pImage = "
                         << static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data)) << ", imageSize = " << length;
    return;
  }
  const DsRect& b = m_rcBounds;
  float rect[4] = {static_cast<float>(b.left), static_cast<float>(b.top), static_cast<float>(Extent(b.left, b.right)),
                   static_cast<float>(Extent(b.top, b.bottom))};
  // Fixed-size pictures are divided by the zoom so that they keep their size on a zoomed surface,
  // with the anchor placed on the centre of the bounds. At zoom 200, a centre of 1000 and an
  // anchor of 16 give (2000 - 16) * 100 / 200 = 992, and a width of 32 becomes 16.
  if ((m_wFlag & DS_ANNOT_FLAG_FIXEDSIZE) != 0) {
    const float w = m_bLocal ? static_cast<float>(m_pFixPicWidth) : rect[2];
    const float h = m_bLocal ? static_cast<float>(m_pFixPicHeight) : rect[3];
    float z = m_pPage->m_zoomPercent;
    // Written as a negation so that NaN is caught along with zero and negative zooms, before the
    // divisions below.
    if (!(z > 0)) z = 100.0f;
    const float cx = (static_cast<float>(b.left) + static_cast<float>(b.right)) / 2;
    const float cy = (static_cast<float>(b.top) + static_cast<float>(b.bottom)) / 2;
    rect[0] = (cx * z / 100 - static_cast<float>(m_ptAnchor.x)) * 100 / z;
    rect[1] = (cy * z / 100 - static_cast<float>(m_ptAnchor.y)) * 100 / z;
    rect[2] = w * 100 / z;
    rect[3] = h * 100 / z;
  }
  // The frame follows the stored bounds, not the rectangle corrected for zoom above.
  if (m_bSelected && m_pPage->IsMulSelected()) {
    DsDrawMultiSelectFrame(surface_id, static_cast<float>(b.left), static_cast<float>(b.top),
                           static_cast<float>(Extent(b.left, b.right) + kFrameGrow),
                           static_cast<float>(Extent(b.top, b.bottom) + kFrameGrow));
  }
  RenderImage(surface_id, data, length, rect);
  DsRenderSelection(this, surface_id, flags);
}

// Translates the stored format into the kind number DsDrawImage takes; formats 3, 4 and 5 share
// kind 5, and an unknown format is logged and not drawn.
void CDsAnnotCustomer::RenderImage(int32_t surface_id, const uint8_t* data, int32_t length, const float rect[4]) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotCustomer::RenderImage imageSize = " << length
                      << " m_szFormat = " << static_cast<int>(m_szFormat);
  int32_t kind = 0;
  switch (m_szFormat) {
    case DS_CUSTOM_PIC_JPEG: kind = 2; break;
    case DS_CUSTOM_PIC_PNG: kind = 3; break;
    case 3:
    case 4:
    case 5: kind = 5; break;
    case DS_CUSTOM_PIC_BMP: kind = 1; break;
    default: MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotCustomer::RenderImage UNKNOWN"; return;
  }
  if (data == nullptr || length <= 0) return;
  DsDrawImage(surface_id, data, static_cast<uint32_t>(length), kind, rect[0], rect[1], rect[2], rect[3]);
}

// Turns the picture and swaps the sides of its bounds around their centre. If RotateImg returns 0,
// the sizes and bounds stay as they were, so they keep matching the picture.
void CDsAnnotCustomer::Rotate() {
  m_ImageData.m_nPosition = 0;
  if (RotateImg(&m_ImageData, m_szFormat) == 0) return;
  const int32_t w = m_picWidth;
  m_picWidth = m_picHeight;
  m_picHeight = w;
  const DsRect b = m_rcBounds;
  const int64_t dx = Extent(b.left, b.right) / 2;
  const int64_t dy = Extent(b.top, b.bottom) / 2;
  // Bounds of (0, 0, 100, 40) give dx 50 and dy 20, hence (30, -30, 70, 70): 40 wide, 100 high and
  // still centred on (50, 20).
  m_rcBounds = {DsAdd(b.left, dx - dy), DsAdd(b.top, dy - dx), DsAdd(b.left, dx + dy), DsAdd(b.top, dy + dx)};
}

// Lets the base class resize first, then shrinks one side of the resulting bounds to restore the
// picture's aspect ratio. A zero picture width or height skips the correction, which would
// otherwise divide by it.
void CDsAnnotCustomer::Resize(int32_t handle, double fx, double fy) {
  CDsAnnotation::Resize(handle, fx, fy);
  if (m_picWidth == 0 || m_picHeight == 0) return;
  const DsRect old = m_rcBounds;
  DsRect r = old;
  const int64_t W = Extent(r.left, r.right);
  const int64_t H = Extent(r.top, r.bottom);
  const int64_t pw = m_picWidth;
  const int64_t ph = m_picHeight;
  // Compares the two aspect ratios by cross-multiplying, which avoids rounding, and 64 bits hold
  // the products. A 200 by 100 picture in bounds of 500 by 100 gives 20000 < 50000: the bounds are
  // too wide and nw becomes 200.
  if (pw * H < ph * W) {
    const int64_t nw = pw * H / ph;
    // A corner handle keeps the opposite side in place, so dragging a right corner moves only the
    // right edge.
    if (handle == DS_HIT_TOP_RIGHT || handle == DS_HIT_BOTTOM_RIGHT) {
      r.right = DsAdd(r.left, nw);
    } else if (handle == DS_HIT_TOP_LEFT || handle == DS_HIT_BOTTOM_LEFT) {
      r.left = DsAdd(r.right, -nw);
    } else {
      // Other handles take the surplus equally from both sides: 500 wide with nw 200 gives a
      // margin of 150 each.
      const int64_t margin = (W - nw) / 2;
      r.left = DsAdd(r.left, margin);
      r.right = DsAdd(r.right, -margin);
    }
  } else {
    // Too tall or already in proportion: 300 by 400 bounds for a 200 by 100 picture give nh 150,
    // while matching ratios leave the height the same, rounding aside.
    const int64_t nh = ph * W / pw;
    if (handle == DS_HIT_TOP_LEFT || handle == DS_HIT_TOP_RIGHT) {
      r.top = DsAdd(r.bottom, -nh);
    } else if (handle == DS_HIT_BOTTOM_RIGHT || handle == DS_HIT_BOTTOM_LEFT) {
      r.bottom = DsAdd(r.top, nh);
    } else {
      const int64_t margin = (H - nh) / 2;
      r.top = DsAdd(r.top, margin);
      r.bottom = DsAdd(r.bottom, -margin);
    }
  }
  SetBoundsRect(&r);
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsAnnotCustomer::Resize,old rect = [" << old.left << "," << old.top << ","
                       << old.right << "," << old.bottom << "]";
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsAnnotCustomer::Resize,new rect = [" << r.left << "," << r.top << ","
                       << r.right << "," << r.bottom << "]";
}

// Draws the outline of a resize in progress with the corner arithmetic of Resize, on a local copy
// so that no bounds change. The range test on the handle relies on the corner constants being
// consecutive from DS_HIT_TOP_LEFT to DS_HIT_BOTTOM_LEFT.
void CDsAnnotCustomer::DrawResizeFeedback(int32_t surface_id, int32_t handle) {
  DsRect r = m_bResizing ? m_rcResized : m_rcBounds;
  const int64_t W = Extent(r.left, r.right);
  const int64_t H = Extent(r.top, r.bottom);
  const int64_t pw = m_picWidth;
  const int64_t ph = m_picHeight;
  // Without a picture size (a resource picture) there is no aspect to keep:
  // the outline is the dragged rectangle itself.
  if (pw != 0 && ph != 0 && handle >= DS_HIT_TOP_LEFT && handle <= DS_HIT_BOTTOM_LEFT) {
    const bool too_wide = pw * H < ph * W;
    const int64_t nw = pw * H / ph;
    const int64_t nh = ph * W / pw;
    // The sides away from the dragged corner stay fixed; these flags tell which edge is to be
    // recalculated.
    const bool keeps_right = handle == DS_HIT_TOP_LEFT || handle == DS_HIT_BOTTOM_LEFT;
    const bool keeps_bottom = handle == DS_HIT_TOP_LEFT || handle == DS_HIT_TOP_RIGHT;
    if (too_wide) {
      if (keeps_right) r.left = DsAdd(r.right, -nw); else r.right = DsAdd(r.left, nw);
    } else {
      if (keeps_bottom) r.top = DsAdd(r.bottom, -nh); else r.bottom = DsAdd(r.top, nh);
    }
  }
  // Adds 1 so that both edges are included: 10 to 20 is drawn 11 wide.
  DsDrawFeedbackRect(surface_id, r.left, r.top, DsAdd(DsSub(r.right, r.left), 1), DsAdd(DsSub(r.bottom, r.top), 1));
}

// Tests the stored bounds, which for a fixed-size picture can differ from the rectangle it is
// drawn in.
int32_t CDsAnnotCustomer::HitTestByRect(const DsRect& rect) { return DsRectsTouchClamped(m_rcBounds, rect); }

int32_t CDsAnnotCustomer::HitTestByLine(const DsPoint& p1, const DsPoint& p2) {
  return DsSegmentCrossesRectEdge(m_rcBounds, p1, p2);
}

// ---- CDsAnnotLaserPointer --------------------------------------------------

CDsAnnotLaserPointer::CDsAnnotLaserPointer(CDsDoc* doc, CDsPage* page, uint32_t creator)
    : CDsAnnotCustomer(doc, page, 0) {
  // Replaces the type and flags that the base constructor derived from custom type 0.
  m_dwAnnotType = DS_ANNOT_LASERPOINTER;
  m_wFlag = kLaserFlags;
  m_CreatorID = creator;
}

// The pointer owns the copied patch of screen and has to give it back.
CDsAnnotLaserPointer::~CDsAnnotLaserPointer() { ReleaseSavedScreen(); }

// Overrides the base version so that the copy is a laser pointer too, not a plain picture
// annotation.
CDsDe* CDsAnnotLaserPointer::Clone() {
  CDsAnnotLaserPointer* copy = new (std::nothrow) CDsAnnotLaserPointer(m_pDoc, m_pPage, 0);
  if (copy == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsAnnotLaserPointer::Clone()... new CDsAnnotLaserPointer ERROR";
    return nullptr;
  }
  CopyPictureFrom(copy);
  return copy;
}

int32_t CDsAnnotLaserPointer::Create(const DsSize& size, int32_t pic_format, const uint8_t* data, uint32_t length,
                                     int32_t width, int32_t height, const DsPoint& anchor) {
  // The bounds start empty, so the size is kept here until the first LaserMoveTo applies it.
  m_sizePointer = size;
  return CDsAnnotCustomer::Create({0, 0, 0, 0}, pic_format, data, length, width, height, anchor);
}

int32_t CDsAnnotLaserPointer::CreateFromResource(const DsSize& size, int16_t index) {
  m_sizePointer = size;
  return CDsAnnotCustomer::CreateFromResource({0, 0, 0, 0}, index);
}

// Equal edges mean the pointer has no size yet on that axis: bounds of all zeros with a 32 by 32
// pointer become (0, 0, 32, 32) before the move. Bounds that already have an extent are only
// moved.
void CDsAnnotLaserPointer::LaserMoveTo(const DsPoint& point) {
  if (m_rcBounds.right == m_rcBounds.left) m_rcBounds.right = DsAdd(m_rcBounds.left, m_sizePointer.cx);
  if (m_rcBounds.bottom == m_rcBounds.top) m_rcBounds.bottom = DsAdd(m_rcBounds.top, m_sizePointer.cy);
  MoveTo(point);
}

// Falls back to 100 without a page or with an unusable zoom, so that callers can divide by the
// result.
float CDsAnnotLaserPointer::ZoomPercent() const {
  const float z = m_pPage != nullptr ? m_pPage->m_zoomPercent : 100.0f;
  return z > 0 ? z : 100.0f;
}

// Moves the pointer's image without repainting the page. The old patch is restored first, or the
// new copy would contain the previous pointer image; the copy must then be taken before the
// picture covers it. A right or bottom edge of 0 counts as not placed yet.
void CDsAnnotLaserPointer::Render(int32_t surface_id, int32_t) {
  if (m_rcBounds.right == 0 || m_rcBounds.bottom == 0) return;
  RestoreSavedScreen(surface_id);
  SaveScreen(surface_id);
  CDsAnnotCustomer::Render(surface_id, 0);
}

// Copies the part of the surface that the pointer is about to cover. The position is scaled by the
// zoom here, whereas Render works in page units.
void CDsAnnotLaserPointer::SaveScreen(int32_t surface_id) {
  if (m_bLocal) {
    std::shared_ptr<const DsResource> resource = DsGetResource(static_cast<uint16_t>(m_localIndex));
    if (resource == nullptr) {
      MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsAnnotCustomer::SaveScreen()... GetResource return NULL";
      return;
    }
    m_ptAnchor = {resource->anchorX, resource->anchorY};
    m_pFixPicWidth = resource->width;
    m_pFixPicHeight = resource->height;
  }
  const DsRect& b = m_rcBounds;
  const float w = static_cast<float>(Extent(b.left, b.right));
  const float h = static_cast<float>(Extent(b.top, b.bottom));
  m_OldPos = {static_cast<float>(b.left), static_cast<float>(b.top), w, h};
  // A resource picture covers its own size, not that of the bounds, although the centre is still
  // taken from the bounds.
  if (m_bLocal) {
    m_OldPos.width = static_cast<float>(m_pFixPicWidth);
    m_OldPos.height = static_cast<float>(m_pFixPicHeight);
  }
  const float f = ZoomPercent() / 100;
  // With left 100, width 40, zoom 200 and anchor 16 this gives (100 + 20) * 2 - 16 = 224.
  m_OldPos.position_x = (static_cast<float>(b.left) + w * 0.5f) * f - static_cast<float>(m_ptAnchor.x);
  m_OldPos.position_y = (static_cast<float>(b.top) + h * 0.5f) * f - static_cast<float>(m_ptAnchor.y);
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << " SaveScreen m_bLocal = " << (m_bLocal ? 1 : 0);
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << " SaveScreen zoomFact = " << f;
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << " SaveScreen m_OldPos.width = " << m_OldPos.width
                       << ",m_OldPos.height =" << m_OldPos.height;
  // Must come before the assignment below, which would otherwise lose the only pointer to an
  // earlier copy.
  ReleaseSavedScreen();
  m_pSavedImage = copyImageByArea(surface_id, &m_savedImageSize, &m_savedImageKind, m_OldPos.position_x,
                                  m_OldPos.position_y, m_OldPos.width, m_OldPos.height);
}

// Draws the saved patch back and drops it. m_OldPos is converted to page units in place, so it may
// be scaled only once per save; releasing the patch ensures that, because a second call returns at
// the null test.
void CDsAnnotLaserPointer::RestoreSavedScreen(int32_t surface_id) {
  if (m_pSavedImage == nullptr) return;
  // Undoes the zoom factor of SaveScreen: at zoom 200, k is 0.5 and a saved position of 224
  // becomes 112.
  const float k = 100 / ZoomPercent();
  m_OldPos.position_x *= k;
  m_OldPos.position_y *= k;
  m_OldPos.width *= k;
  m_OldPos.height *= k;
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "m_OldPos.lefttop.position_x = " << m_OldPos.position_x
                       << ",m_OldPos.lefttop.position_y =" << m_OldPos.position_y;
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "RestoreSavedScreen m_OldPos.width = " << m_OldPos.width
                       << ",m_OldPos.height =" << m_OldPos.height;
  drawImage(surface_id, m_pSavedImage, m_savedImageSize, m_savedImageKind, 0, 0, m_OldPos.position_x,
            m_OldPos.position_y, m_OldPos.width, m_OldPos.height);
  ReleaseSavedScreen();
}

void CDsAnnotLaserPointer::ReleaseSavedScreen() {
  if (m_pSavedImage != nullptr) releaseCopiedImage(m_pSavedImage);
  // Cleared so that a repeated release, such as the one in the destructor, does nothing.
  m_pSavedImage = nullptr;
  m_savedImageSize = 0;
}
