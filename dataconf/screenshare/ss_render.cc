/*
 * Pictures enter through RendeFrame, which checks them, follows their size and fills a BMP image
 * kept in memory, then hands that image to the display table. A new size runs from
 * UpdateStreamSize through OnRmtScreenSizeUpdate to InitDIBFormat, which builds the image, and on
 * to UpdateRenderSize and ComputeScale. The pixel pointer and data size set by InitDIBFormat are
 * what the copy, the conversion and the cursor drawing work on, so the size step has to come
 * before them. Display calls go through one replaceable table, read anew by each Display() call.
 * OnSaveAsPic stands apart: it writes a caller's picture to disk without touching the image in
 * memory.
 */
#include "dataconf/screenshare/ss_render.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_cursor_bitmap.h"
#include "dataconf/screenshare/ss_i420_planes.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_util.h"
#include "support/securec/securec.h"

#define SS_RENDER_LOG(level) MC_LOG(level) << "[TCSS]"

namespace ss_render {

// The largest picture the render builds an image for: 8192 x 4320 pixels
// (an 8K screen), far above any screen a sharer captures. Sizes come from
// the decoded stream, so the image size is computed in 64 bits and a
// larger one is refused rather than wrapped.
constexpr uint64_t kMaxRenderPixels = 8192ull * 4320ull;

const SsScreenDisplayApi kRealDisplay = {
    .attachWnd = attachWnd,
    .detachWnd = detachWnd,
    .renderScreenShare = renderScreenShare,
    .handleRenderSizeChanged = handleRenderSizeChanged,
    .renderWaitMs = ScreenDisplayWaitMs,
};
// Null stands for the drawing surface's own table, so nothing has to be installed before the first
// picture.
std::atomic<const SsScreenDisplayApi*> g_display{nullptr};

const SsScreenDisplayApi& Display() {
  // Loaded once into a local, so a table swapped by another thread between the test and the use
  // cannot turn the result into a null dereference.
  const SsScreenDisplayApi* api = g_display.load();
  return api != nullptr ? *api : kRealDisplay;
}

unsigned long long Ptr(const void* p) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)); }

// memcpy rather than a pointer cast, because header fields sit at offsets such as 2 and 10, which
// are not aligned for a 32-bit store.
void PutU16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }
void PutU32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// The 14-byte file header and the 40-byte information header.
void WriteBmpHeaders(uint8_t* out, uint32_t fileSize, uint32_t width, uint32_t height, uint16_t bits,
                     uint32_t imageSize) {
  // Fields not set below stay zero, among them the compression field at offset 30, where zero
  // means uncompressed rows.
  memset(out, 0, SS_BMP_HEADER_BYTES);
  out[0] = 'B';
  out[1] = 'M';
  PutU32(out + 2, fileSize);
  // Offset from the start of the file to the first pixel: the rows follow the two headers
  // directly.
  PutU32(out + 10, SS_BMP_HEADER_BYTES);
  PutU32(out + 14, 40);
  PutU32(out + 18, width);
  // A negative height marks the rows as top-down: 1080 is stored as -1080. With a positive height
  // a reader would show the picture upside down.
  PutU32(out + 22, static_cast<uint32_t>(-static_cast<int32_t>(height)));
  PutU16(out + 26, 1);
  PutU16(out + 28, bits);
  // Zero is allowed here for uncompressed pixels; InitDIBFormat passes zero, OnSaveAsPic the real
  // byte count.
  PutU32(out + 34, imageSize);
}

}  // namespace ss_render

const SsScreenDisplayApi& SsRealScreenDisplayApi() { return ss_render::kRealDisplay; }
void SsSetScreenDisplayApi(const SsScreenDisplayApi* api) { ss_render::g_display.store(api); }

// ---- CSsRender ----------------------------------------------------------

uint32_t CSsRender::UpdateStreamSize(uint32_t width, uint32_t height) {
  // An unchanged size and a size with a zero side both return 0 without any work, so RendeFrame
  // can call this for each picture and the image is rebuilt only on a real change.
  if ((width == m_streamWidth && height == m_streamHeight) || width == 0 || height == 0) return 0;
  SS_RENDER_LOG(MC_LOG_INFO) << "=== CSsRender::SetRmtScreenInfo." << " udpate WxH: " << width << "x" << height
                             << ", old WxH: " << m_streamWidth << "x" << m_streamHeight;
  // Stored before the virtual call, because OnRmtScreenSizeUpdate takes the new size from these
  // members rather than from arguments.
  m_streamWidth = width;
  m_streamHeight = height;
  return OnRmtScreenSizeUpdate();
}

// Records the size of the last picture drawn. RendeFrame calls it after the hand-over to the
// display, whereas UpdateStreamSize runs before the image is filled.
void CSsRender::UpdateViewStreamSize(uint32_t width, uint32_t height) {
  if ((width == m_dwViewStreamWidth.load() && height == m_dwViewStreamHeight.load()) || width == 0 || height == 0) {
    return;
  }
  SS_RENDER_LOG(MC_LOG_INFO) << "=== CSsRender::SetRmtScreenInfo." << " udpate WxH: " << width << "x" << height
                             << ", old WxH: " << m_dwViewStreamWidth.load() << "x" << m_dwViewStreamHeight.load();
  m_dwViewStreamWidth.store(width);
  m_dwViewStreamHeight.store(height);
}

void CSsRender::ComputeScale() {
  if ((m_renderWidth == m_streamWidth && m_renderHeight == m_streamHeight) || m_renderWidth == 0 ||
      m_renderHeight == 0 || m_streamWidth == 0 || m_streamHeight == 0) {
    // Equal sizes, or a side that is not known yet, give a scale of 1; this also keeps the
    // divisions below away from zero.
    m_scale.store(1.0f);
    return;
  }
  const float sx = static_cast<float>(m_renderWidth) / static_cast<float>(m_streamWidth);
  const float sy = static_cast<float>(m_renderHeight) / static_cast<float>(m_streamHeight);
  // The smaller ratio makes the whole picture fit. A 1920x1080 stream in a 1280x600 area gives
  // 0.667 and 0.556, so the scale is 0.556 and the width is not filled.
  m_scale.store(sx < sy ? sx : sy);
}

void CSsRender::GetRenderCostAverage(uint32_t* out) const {
  // Until the ring has filled once, only the slots written so far count: after costs of 10, 20 and
  // 33 the mean is 63 / 3 = 21. The order of the slots does not matter for a mean.
  const uint32_t n = renderCostCount < SS_RENDER_COST_SLOTS ? renderCostCount : SS_RENDER_COST_SLOTS;
  if (n == 0 || out == nullptr) return;
  // 64 bits wide, as 32 large 32-bit costs could overflow a 32-bit sum.
  uint64_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += renderCost[i];
  *out = static_cast<uint32_t>(sum / n);
}

void CSsRender::RecordRenderCost(uint32_t ms) {
  // The count keeps growing and its remainder picks the slot, so the 33rd cost (count 32) replaces
  // the one in slot 0.
  renderCost[renderCostCount % SS_RENDER_COST_SLOTS] = ms;
  ++renderCostCount;
}

// Returns the shared state to its starting values for Uninit. The message callback, the announced
// size, the annotating flag and the recorded costs are not reset here.
void CSsRender::ClearBase() {
  m_owner = nullptr;
  m_pTrack = nullptr;
  m_dwRenderParam = 0;
  m_scale.store(1.0f);
  m_clientInfo = 0;
  m_renderWidth = m_renderHeight = 0;
  // With the stream size back at zero, the next valid picture counts as a size change, which makes
  // InitDIBFormat prepare the image again.
  m_streamWidth = m_streamHeight = 0;
  dwRenderCount.store(0);
  dwRenderFailCount.store(0);
  dwEngineInputCount.store(0);
  m_dwViewStreamWidth.store(0);
  m_dwViewStreamHeight.store(0);
  m_lastWidth = m_lastHeight = 0;
}

// ---- CSsRenderInternalQel ---------------------------------------------

CSsRender* NewRender(uint32_t clientInfo, uint64_t sharer, uint32_t type) {
  SS_RENDER_LOG(MC_LOG_INFO) << "=== CSsRender::NewRender. new CSsRenderInternalQel. dwDevOsType=" << clientInfo
                             << ", enType=" << type;
  return new (std::nothrow) CSsRenderInternalQel(sharer);
}

CSsRenderInternalQel::CSsRenderInternalQel(uint64_t sharer) : m_sharerUserNo(sharer) {
  SS_RENDER_LOG(MC_LOG_INFO) << "=== CCSharingView::CSsRenderInternalQel. constructor." << sharer;
}

CSsRenderInternalQel::~CSsRenderInternalQel() {
  SS_RENDER_LOG(MC_LOG_INFO) << "=== CCSharingView::~CSsRenderInternalQel. delete." << m_sharerUserNo;
  // A virtual call inside a destructor runs this class's own version, even for an object of a
  // derived class. Zero as the argument also detaches the display's view.
  Uninit(0);
  m_hOxeRender = nullptr;
  m_hTrivialDecoder = nullptr;
  // The two buffers are released in different ways: the region buffer with delete[], the image
  // with FreeMemery because it came from AllocMemery.
  delete[] m_pRegionBuffer;
  m_pRegionBuffer = nullptr;
  CSsUtil::FreeMemery(m_pUpdateBuffer);
  m_pUpdateBuffer = nullptr;
}

uint32_t CSsRenderInternalQel::Init(SsComponentCallback owner, uint32_t clientInfo, CSsEventTrack* track,
                                    uint64_t sharer) {
  m_owner = owner;
  m_clientInfo = clientInfo;
  m_pTrack = track;
  m_sharerUserNo = sharer;
  SS_RENDER_LOG(MC_LOG_INFO) << "CSsRenderInternalQel::InitRender. nRet=" << 0 << ", m_sharerUserNo:" << sharer;
  return 0;
}

// Detaches the window, destroys the engine instance and resets the state, in that order. The image
// buffer is kept, so a later picture of the same byte size can reuse it; the destructor frees it.
uint32_t CSsRenderInternalQel::Uninit(uint32_t reset) {
  const uint32_t detach = DetachWnd(reset);
  SS_RENDER_LOG(MC_LOG_INFO) << "==> CSsRenderInternalQel::UninitRender. DetachWnd nRet:" << detach
                             << ", isReset: " << reset;
  const uint32_t destroy = DestroyRenderInstance(1);
  // After this, a paint setting other than the all-zero one counts as changed in SetPaintProp and
  // is applied again.
  m_paintProp = {};
  SS_RENDER_LOG(MC_LOG_INFO) << "==> CSsRenderInternalQel::UninitRender. DestroyRenderInstance nRet:" << destroy;
  ClearBase();
  hOxeCap = nullptr;
  SS_RENDER_LOG(MC_LOG_INFO) << "==< CSsRenderInternalQel::UninitRender. nRet:" << 0;
  return 0;
}

uint32_t CSsRenderInternalQel::SetOxeCapHandle(OXE_V_HANDLE handle) {
  // A null handle is refused and the one stored earlier stays; Uninit is what clears it.
  if (handle == nullptr) {
    SS_RENDER_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::SetOxeCapHandle. hOxeCap is NULL.";
    return SS_ERR_NULL_ARG;
  }
  SS_RENDER_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::SetOxeCapHandle  hOxeCap: " << ss_render::Ptr(handle);
  hOxeCap = handle;
  return 0;
}

uint32_t CSsRenderInternalQel::AttachWnd(void* wnd, uint32_t renderMode) {
  if (wnd == nullptr) {
    SS_RENDER_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::AttachWnd. hWnd is NULL.";
    return SS_ERR_NULL_ARG;
  }
  SS_RENDER_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::AttachWnd. hWnd:" << ss_render::Ptr(wnd) << ", renderMode:" << renderMode;
  hWnd.store(wnd);
  ss_render::Display().attachWnd(wnd);
  // Set last: once the RENDER task sees 1 it skips CreateRenderInstance and draws to the display,
  // which by then has been given the window.
  m_bWndAttached.store(1);
  return 0;
}

uint32_t CSsRenderInternalQel::DetachWnd(uint32_t reset) {
  SS_RENDER_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::DetachWnd. isReset: " << reset;
  // A non-zero reset clears this object's own state but leaves the display's view attached. In
  // both cases a picture that arrives before the next AttachWnd takes the CreateRenderInstance
  // path.
  if (reset == 0) ss_render::Display().detachWnd();
  hWnd.store(nullptr);
  m_bWndAttached.store(0);
  return 0;
}

uint32_t CSsRenderInternalQel::DisplayWaitMs() {
  // One reference serves both the null test and the call, so both use the same table.
  const SsScreenDisplayApi& display = ss_render::Display();
  if (display.renderWaitMs == nullptr) return 0;
  const int32_t wait = display.renderWaitMs();
  // A negative wait becomes 0; cast directly, -1 would turn into a wait of about 4.29 billion
  // milliseconds.
  return wait > 0 ? static_cast<uint32_t>(wait) : 0;
}

// Draws one picture from start to end: checks, size update, fill, cursor, hand-over, then counters
// and cursor clean-up. Each early return adds to dwRenderFailCount, and dwRenderCount grows only
// after the hand-over step.
uint32_t CSsRenderInternalQel::RendeFrame(SsFrameSlot* picture, uint32_t cursorPos, CSsCursorBitmap* cursor,
                                          uint32_t, void*) {
  if (picture == nullptr) {
    SS_RENDER_LOG(MC_LOG_ERROR) << "E== CSsRenderInternalQel::RendeFrame. Invalid paramters, pData: " << 0;
    ++dwRenderFailCount;
    return SS_ERR_NULL_ARG;
  }
  if (picture->pBuffer == nullptr || picture->dwSize == 0 || picture->dwWidth == 0 || picture->dwHeight == 0) {
    SS_RENDER_LOG(MC_LOG_ERROR) << "E== CSsRenderInternalQel::RendeFrame. Invalid paramters," << ", pBuffer: "
                                << ss_render::Ptr(picture->pBuffer) << ", dwSize: " << picture->dwSize
                                << ", uiBmpWidth: " << picture->dwWidth << ", uiBmpHeight: " << picture->dwHeight
                                << ", eColorFormat" << picture->dwFormat;
    ++dwRenderFailCount;
    return SS_ERR_NULL_ARG;
  }
  // Without an attached window an engine render instance has to exist first. When that fails the
  // picture is dropped and counted as failed, yet the caller gets 0; when it works, the flag
  // spares later pictures the attempt.
  if (m_bWndAttached.load() == 0) {
    if (CreateRenderInstance() != 0) {
      ++dwRenderFailCount;
      return 0;
    }
    m_bWndAttached.store(1);
  }
  const uint32_t width = picture->dwWidth, height = picture->dwHeight;
  UpdateStreamSize(width, height);
  // Sets the render size back to the picture's own if an outside UpdateRenderSize call had changed
  // it. Right after a stream size change it does nothing, as OnRmtScreenSizeUpdate has already set
  // the same size.
  UpdateRenderSize(static_cast<uint64_t>(width) | (static_cast<uint64_t>(height) << 32));
  // A picture beyond kMaxRenderPixels ends here, because InitDIBFormat then leaves a null pointer
  // and a size of zero.
  if (m_dwUpdateDataSize == 0 || m_pUpdateData == nullptr) {
    SS_RENDER_LOG(MC_LOG_ERROR) << "E== CSsRenderExternal::RendeFrame. m_pUpdateData:"
                                << ss_render::Ptr(m_pUpdateData) << ",m_dwUpdateDataSize:" << m_dwUpdateDataSize;
    ++dwRenderFailCount;
    return SS_ERR_NULL_ARG;
  }
  // The copy reads the image's size from the picture, the conversion the
  // planes its pitch places: a picture whose buffer is shorter than that,
  // or whose rows are wider than their pitch, would be read past its end.
  const bool planar = picture->dwFormat == SS_FRAME_FORMAT_I420;
  // For 32-bit rows the need is width x height x 4: a 1280x720 picture must bring at least 3686400
  // bytes. Planar pictures are smaller than that and are measured by their planes instead.
  if (planar ? !SsI420Drawable(*picture) : picture->dwSize < m_dwUpdateDataSize) {
    SS_RENDER_LOG(MC_LOG_ERROR) << "E== CSsRenderInternalQel::RendeFrame. picture shorter than its size, dwSize: "
                                << picture->dwSize << ", need: "
                                << (planar ? SsI420PlanesOf(*picture).end : m_dwUpdateDataSize)
                                << ", line size: " << picture->dwLineSize;
    ++dwRenderFailCount;
    return SS_ERR_NULL_ARG;
  }
  if (planar) {
    // Decoded pictures arrive as planar 4:2:0: converted into the image's
    // 32-bit rows (B, G, R, A), which the cursor is then drawn on.
    SsI420ToRgb32(*picture, m_pUpdateData);
  } else if (memcpy_s(m_pUpdateData, m_dwUpdateDataSize, picture->pBuffer, m_dwUpdateDataSize) != 0) {
    SS_RENDER_LOG(MC_LOG_WARNING) << "secure function return=" << 1;
  }
  // The settings are read for each picture, so a change shows without a separate notice;
  // SetPaintProp drops values that have not changed.
  const SsPaintProp prop = CSsSetting::GetInstance()->GetPaintProp(m_sharerUserNo);
  SetPaintProp(&prop);

  const bool drawCursor = cursor != nullptr && cursor->GetShapeId() != SS_CURSOR_SHAPE_HIDDEN;
  if (drawCursor) {
    // Both coordinates share one word: 0x00640032 gives x = 50 and y = 100.
    uint32_t x = cursorPos & 0xFFFF, y = cursorPos >> 16;
    const uint32_t aw = m_announcedWidth.load(), ah = m_announcedHeight.load();
    // The position refers to the announced screen size, which can differ from the picture's. With
    // 3840x2160 announced and a 1920x1080 picture, (50, 100) becomes (25, 50).
    if (aw != 0 && ah != 0 && (aw != width || ah != height)) {
      const float fx = static_cast<float>(width) / static_cast<float>(aw) *
                       static_cast<float>(static_cast<int16_t>(cursorPos & 0xFFFF));
      const float fy = static_cast<float>(height) / static_cast<float>(ah) *
                       static_cast<float>(static_cast<int16_t>(cursorPos >> 16));
      // The halves were read as signed, so 0xFFFF is -1 and a cursor partly off the left or top
      // edge scales to a negative value. It is clamped to 0, since converting a negative float to
      // an unsigned integer is undefined.
      x = fx > 0.0f ? static_cast<uint32_t>(fx) : 0;
      y = fy > 0.0f ? static_cast<uint32_t>(fy) : 0;
    }
    // The cursor is drawn with the picture's row pitch (the image's rows
    // for a converted planar picture); one that does not fit the image
    // leaves the cursor out rather than writing past it.
    const uint32_t stride = planar ? width * 4 : picture->dwLineSize;
    const uint32_t format = planar ? SS_CURSOR_FORMAT_RGB32 : picture->dwFormat;
    if (stride >= width * 4 && static_cast<uint64_t>(stride) * height <= m_dwUpdateDataSize) {
      cursor->DrawCursor(m_pUpdateData, width, height, stride, x, y, format);
    }
  }
  if (m_pUpdateBuffer != nullptr) {
    // The whole BMP goes out, headers included, so the receiver can read the size and row order
    // from the data itself.
    ss_render::Display().renderScreenShare(m_pUpdateBuffer, static_cast<int>(m_dwUpdateBufferSize));
  }
  ++dwRenderCount;
  m_lastWidth = width;
  m_lastHeight = height;
  UpdateViewStreamSize(width, height);
  // The saved pixels go back (and the list empties). A converted planar
  // picture was never written: its image copy takes them instead.
  if (drawCursor) {
    if (planar) {
      cursor->RestoreFrame(m_pUpdateData, SS_CURSOR_FORMAT_RGB32, m_dwUpdateDataSize);
    } else {
      cursor->RestoreFrame(picture->pBuffer, picture->dwFormat, picture->dwSize);
    }
  }

  if (m_hOxeRender != nullptr) {
    SsPaintInfo info = {};
    GetPaintInfo(&info);
    // A reported scale of 0 is taken as 1, so GetScale never hands out that zero as a factor.
    m_scale.store(info.fScale != 0.0f ? info.fScale : 1.0f);
    // While annotation is on, the paint info kept in the settings stays as it was; only the
    // render's own scale follows the engine.
    if (!bAnnotating.load()) CSsSetting::GetInstance()->SetPaintInfo(m_sharerUserNo, &info);
  }
  return 0;
}

uint32_t CSsRenderInternalQel::UpdateRenderSize(uint64_t packed) {
  // Width is in the low 32 bits and height in the high 32: 1920x1080 arrives as
  // 0x0000043800000780.
  const uint32_t width = static_cast<uint32_t>(packed), height = static_cast<uint32_t>(packed >> 32);
  if ((width == m_renderWidth && height == m_renderHeight) || width == 0 || height == 0) return 0;
  m_renderWidth = width;
  m_renderHeight = height;
  const uint32_t ret = OnRenderSizeUpdate();
  // The display is told only about a real change, and after the members and the scale hold the new
  // values.
  ss_render::Display().handleRenderSizeChanged(static_cast<int>(m_renderWidth), static_cast<int>(m_renderHeight));
  return ret;
}

uint32_t CSsRenderInternalQel::OnRmtScreenSizeUpdate() {
  SS_RENDER_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::OnRmtScreenInfoUpdate. WxH: " << m_streamWidth << "x"
                             << m_streamHeight;
  if (m_streamWidth == 0 || m_streamHeight == 0) {
    SS_RENDER_LOG(MC_LOG_ERROR) << "E== CSsRenderInternalQel::OnRmtScreenInfoUpdate. Remote Screen size is zero!";
    return SS_ERR_NULL_ARG;
  }
  const uint32_t ret = InitDIBFormat();
  if (ret != 0) {
    SS_RENDER_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::OnRmtScreenInfoUpdate. InitDIBFormat Failed!";
  }
  // The render size follows the stream even when the image could not be built; the failure is
  // still reported through the return value.
  UpdateRenderSize(static_cast<uint64_t>(m_streamWidth) | (static_cast<uint64_t>(m_streamHeight) << 32));
  // Needed although UpdateRenderSize leads to the same computation: it returns early when the
  // render size already matches, and the scale would then keep its value for the old stream size.
  ComputeScale();
  return ret;
}

uint32_t CSsRenderInternalQel::OnRenderSizeUpdate() {
  if (m_renderWidth == 0 || m_renderHeight == 0) {
    SS_RENDER_LOG(MC_LOG_ERROR) << "E== CSsRenderInternalQel::OnRenderSizeUpdate. Render size is zeror.";
    return SS_ERR_NULL_ARG;
  }
  ComputeScale();
  return 0;
}

uint32_t CSsRenderInternalQel::InitDIBFormat() {
  const uint64_t pixels = static_cast<uint64_t>(m_streamWidth) * m_streamHeight;
  // Each row is padded to a multiple of 4 bytes as BMP requires, which 32-bit pixels meet by
  // themselves: 1920 pixels give 7680 bytes. With 1080 rows and the 54 header bytes the total is
  // 8294454.
  const uint64_t rowSize = (static_cast<uint64_t>(m_streamWidth) * 32 + 31) / 32 * 4;
  const uint64_t total = SS_BMP_HEADER_BYTES + rowSize * m_streamHeight;
  if (pixels > ss_render::kMaxRenderPixels) {
    SS_RENDER_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::InitDIBFormat. picture too large, WxH: "
                                << m_streamWidth << "x" << m_streamHeight;
    // Clearing both members makes RendeFrame refuse pictures of this size instead of writing into
    // an image built for another one.
    m_pUpdateData = nullptr;
    m_dwUpdateDataSize = 0;
    return SS_ERR_ALLOC;
  }
  // The narrowing loses nothing: at the pixel limit the total is 141557814 bytes, well within 32
  // bits.
  const uint32_t newSize = static_cast<uint32_t>(total);
  m_bitmapLock.lock();
  SS_RENDER_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::InitDIBFormat. dwNewSize:" << newSize
                             << " m_dwUpdateBufferSize:" << m_dwUpdateBufferSize;
  // Only the byte size is compared, so a turn from 1920x1080 to 1080x1920 reuses the buffer. The
  // old pixels are cleared and the headers below are written again with the new sides.
  if (newSize == m_dwUpdateBufferSize && m_pUpdateBuffer != nullptr) {
    SS_RENDER_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::InitDIBFormat. bzero m_dwUpdateBufferSize";
    memset(m_pUpdateBuffer, 0, newSize);
  } else {
    SS_RENDER_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::InitDIBFormat. recreate m_pUpdateBuffer";
    uint8_t* fresh = CSsUtil::AllocMemery(newSize);
    if (fresh == nullptr) {
      m_bitmapLock.unlock();
      SS_RENDER_LOG(MC_LOG_ERROR) << "=== CSsRenderInternalQel::OnRmtScreenInfoUpdate. alloc error!";
      return SS_ERR_ALLOC;
    }
    CSsUtil::FreeMemery(m_pUpdateBuffer);
    m_pUpdateBuffer = fresh;
    m_dwUpdateBufferSize = newSize;
  }
  ss_render::WriteBmpHeaders(m_pUpdateBuffer, newSize, m_streamWidth, m_streamHeight, m_bitsPerPixel, 0);
  // Points into m_pUpdateBuffer and owns nothing, so it has to be set again whenever that buffer
  // is replaced.
  m_pUpdateData = m_pUpdateBuffer + SS_BMP_HEADER_BYTES;
  m_dwUpdateDataSize = newSize - SS_BMP_HEADER_BYTES;
  m_bitmapLock.unlock();
  return 0;
}

void CSsRenderInternalQel::SetPaintProp(const SsPaintProp* prop) {
  if (prop == nullptr) {
    SS_RENDER_LOG(MC_LOG_ERROR) << "E== CSsRenderInternalQel::SetPaintProp. invalid param.";
    return;
  }
  // Only the type and the two offsets decide whether a setting is new.
  if (prop->dwType == m_paintProp.dwType && prop->X == m_paintProp.X && prop->Y == m_paintProp.Y) return;
  m_paintProp = *prop;
  SS_RENDER_LOG(MC_LOG_INFO) << "=== CSsRenderInternalQel::SetPaintProp. showMode: " << prop->dwType
                             << ", offsetx: " << prop->X << ", offsety: " << prop->Y;
  // The setting is remembered even without an engine instance; it is passed on only when one
  // exists.
  if (m_hOxeRender != nullptr) SetPaintPropToRenderInstance(prop);
}

uint32_t CSsRenderInternalQel::OnSaveAsPic(const char* path, const SsFrameSlot* picture) {
  SS_RENDER_LOG(MC_LOG_INFO) << "CSsRenderInternalQel::OnSaveAsPic begin";
  if (path == nullptr || picture == nullptr || picture->pBuffer == nullptr) {
    SS_RENDER_LOG(MC_LOG_WARNING) << "CSsRenderInternalQel::OnSaveAsPic frame is "
                                  << ss_render::Ptr(picture);
    return SS_ERR_NULL_ARG;
  }
  // Computed in 64 bits, so that a large width and height cannot wrap to a small size and pass the
  // check below.
  const uint64_t pixelBytes = static_cast<uint64_t>(picture->dwWidth) * picture->dwHeight * 4;
  // A decoded picture is planar 4:2:0: written as its bytes it would be a
  // file no reader shows as the picture (and 4 bytes a pixel read past its
  // planes), so it is converted into 32-bit rows as the drawing does. A
  // picture with fewer bytes than its geometry needs (or an image beyond
  // the limit) is not written.
  const bool planar = picture->dwFormat == SS_FRAME_FORMAT_I420;
  const bool fits = planar ? SsI420Drawable(*picture) : pixelBytes <= picture->dwSize;
  SS_RENDER_LOG(MC_LOG_INFO) << "CSsRenderInternalQel::OnSaveAsPic picture " << picture->dwWidth << "x"
                             << picture->dwHeight << ", format: " << picture->dwFormat
                             << ", line size: " << picture->dwLineSize << ", bits: " << picture->dwBitCount
                             << ", size: " << picture->dwSize;
  // The pixel limit also keeps the file size, headers included, within the 32-bit BMP field.
  if (!fits || static_cast<uint64_t>(picture->dwWidth) * picture->dwHeight > ss_render::kMaxRenderPixels) {
    SS_RENDER_LOG(MC_LOG_WARNING) << "CSsRenderInternalQel::OnSaveAsPic frame is "
                                  << ss_render::Ptr(picture);
    return SS_ERR_NULL_ARG;
  }
  std::unique_ptr<uint8_t[]> converted;
  // Points at the caller's buffer or at the converted copy; the copy is freed when the function
  // returns, whichever way it leaves.
  const uint8_t* pixels = picture->pBuffer;
  if (planar) {
    converted.reset(new (std::nothrow) uint8_t[static_cast<size_t>(pixelBytes)]);
    if (!converted) return SS_ERR_MISSING;
    SsI420ToRgb32(*picture, converted.get());
    pixels = converted.get();
  }
  // Opened only after the checks and the conversion, because "wb" empties an existing file: a
  // refused picture leaves an earlier file at this path as it was.
  FILE* file = fopen(path, "wb");
  if (file == nullptr) {
    SS_RENDER_LOG(MC_LOG_ERROR) << "CSsRenderInternalQel::OnSaveAsPic fopen is failed. filename=" << path;
    return SS_ERR_MISSING;
  }
  uint8_t header[SS_BMP_HEADER_BYTES];
  // Converted pictures have 32 bits a pixel whatever their own bit count says, and a count of 0 is
  // taken as 32.
  const uint16_t bits = planar || picture->dwBitCount == 0 ? 32 : static_cast<uint16_t>(picture->dwBitCount);
  ss_render::WriteBmpHeaders(header, static_cast<uint32_t>(SS_BMP_HEADER_BYTES + pixelBytes), picture->dwWidth,
                             picture->dwHeight, bits, static_cast<uint32_t>(pixelBytes));
  fwrite(header, 1, sizeof(header), file);
  fwrite(pixels, 1, static_cast<size_t>(pixelBytes), file);
  fclose(file);
  SS_RENDER_LOG(MC_LOG_INFO) << "CSsRenderInternalQel::OnSaveAsPic end";
  return 0;
}
