// The document model object: construction, destruction, the redraw timer
// and the process-wide resource and custom-type tables.
#include "dataconf/docformat/ds_format.h"

#include "dataconf/docformat/ds_annot_kinds.h"

#include <climits>
#include <new>

#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_node_controller.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kSelectPenColour = 0x79AAEAFF;
constexpr int32_t kSelectPenStyle = 2;
constexpr int32_t kSelectPenPixelWidth = 0x01000002;
constexpr uint32_t kAnnoNameCfgId = 1;
// Handed to the constructor of the document array as its growth step.
constexpr int32_t kDocArrayGrowStep = 16;

const char* BoolText(bool value) { return value ? "true" : "false"; }

}  // namespace

// --- What documents and pages take from their model -----------------------

uint32_t DsFormatMyUserId(CDsFormat* format) { return format != nullptr ? format->m_myUserId : 0; }
// Like its neighbours, this answers 0 for a null model, so a document or page without a model can
// ask without testing first.
uint64_t DsFormatMyUserNo(CDsFormat* format) { return format != nullptr ? format->m_myUserNo : 0; }
uint32_t DsFormatDefaultColor(CDsFormat* format) { return format != nullptr ? format->DefaultColor() : 0; }
// Passes a page's removal on to the receiver and takes no lock itself. The destructor clears
// m_pFormatCB only after the documents are deleted, so a report made while they are being freed
// still gets through.
void DsFormatOnPageDelete(CDsFormat* format, uint32_t doc_id, uint32_t page_id) {
  if (format != nullptr && format->m_pFormatCB != nullptr) format->m_pFormatCB->OnPageDelete(doc_id, page_id);
}

// --- Redraw timer ----------------------------------------------------------

void CDsFormat::TimerTarget::RedrawCurrentPage() {
  // The current document and page pointers are read under this lock, so no other thread can change
  // or free them during the draw. The tick already holds the timer's own lock here, which fixes
  // the order: timer lock first, then m_csFormat.
  MC_Lock_Guard hold(m_format->m_csFormat);
  m_format->UpdateSurface(m_format->m_pCurDoc, m_format->m_pCurPage, nullptr, true, true);
}

// --- Factory -----------------------------------------------------------------

IDsFormat* CreateDsFormat(IDsFormatCB* callback, uint32_t myUserId, uint32_t defaultColor, uint32_t redrawInterval,
                          bool bViewOnly, bool isSharer, bool bWbFormat) {
  // Null comes back only when the model's own storage cannot be had. An allocation that fails
  // inside the constructor is logged there and ends it early, and the model is still returned.
  CDsFormat* format = new (std::nothrow)
      CDsFormat(callback, myUserId, defaultColor, redrawInterval, bViewOnly, isSharer, bWbFormat);
  if (format == nullptr) MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "pForamt new fail";
  return format;
}

void DestroyDsFormat(IDsFormat* format) {
  // Only our own objects: a foreign implementation of the interface is the
  // caller's to dispose of.
  CDsFormat* own = dynamic_cast<CDsFormat*>(format);
  // The cast yields null for a null argument as well as for a foreign object, so this one test
  // covers both.
  if (own != nullptr) delete own;
}

// --- Construction and destruction -------------------------------------------

CDsFormat::CDsFormat(IDsFormatCB* callback, uint32_t myUserId, uint32_t defaultColor, uint32_t redrawInterval,
                     bool bViewOnly, bool isSharer, bool bWbFormat)
    : m_pFormatCB(callback),
      m_myUserId(myUserId),
      m_bIsSharer(isSharer),
      m_bWbFormat(bWbFormat),
      m_defaultColor(defaultColor) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::CDsFormat(),this = " << reinterpret_cast<uintptr_t>(this)
                      << ", bViewOnly=" << BoolText(bViewOnly) << ", isSharer=" << BoolText(isSharer)
                      << ", myUserId=" << myUserId << ", redrawInterval=" << redrawInterval
                      << ", bWbFormat=" << BoolText(bWbFormat);
  (void)RenderInit();
  // Received annotations become their real kinds from now on.
  DsUseAnnotationKinds();
  // Owner names are shown only when the setting is present and not zero; the default of 0 leaves
  // them off.
  m_bDisplayAnnoName = WujGetGlobalInt32CfgWithDefVal(kAnnoNameCfgId, 0) != 0;
  // WorkingSet has no initialisers of its own, so its pointers would otherwise hold garbage. This
  // has to come before workingAnnots is assigned below, or the new pointer would be wiped.
  const errno_t ret = memset_s(&m_workingSet, sizeof(m_workingSet), 0, sizeof(m_workingSet));
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;

  m_pDocs = new (std::nothrow) MC_Array<CDsDoc*>(kDocArrayGrowStep);
  if (m_pDocs == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pDocs is null.";
    // Each early return from here on leaves the later members at their null initialisers and the
    // redraw timer unmade. The destructor relies on those nulls to tell what exists.
    return;
  }
  m_workingSet.workingAnnots = new (std::nothrow) CDsAnnotations();
  if (m_workingSet.workingAnnots == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_workingSet.workingAnnots is null.";
    return;
  }
  m_defaultPen = new (std::nothrow) CDsDrawingPen();
  if (m_defaultPen == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_defaultPen is null.";
    return;
  }
  m_defaultHighlightPen = new (std::nothrow) CDsDrawingPen();
  if (m_defaultHighlightPen == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_defaultHighlightPen is null.";
    return;
  }
  m_defaultBrush = new (std::nothrow) CDsDrawingBrush();
  if (m_defaultBrush == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_defaultBrush is null.";
    return;
  }
  m_pSelectPen = new (std::nothrow) CDsDrawingPen();
  if (m_pSelectPen == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pSelectPen is null.";
    return;
  }
  // The presets go in before the single fields, so the values assigned below are the ones that
  // remain. The highlighter pen keeps its preset colour; only the drawing pen and the brush take
  // defaultColor.
  m_defaultPen->SetDrawingPreset();
  m_pSelectPen->SetDrawingPreset();
  m_defaultHighlightPen->SetHighlighterPreset();
  m_defaultPen->m_Color = defaultColor;
  m_defaultBrush->m_Color = defaultColor;
  m_pSelectPen->m_Style = kSelectPenStyle;
  m_pSelectPen->m_Color = kSelectPenColour;
  // Two pixels expressed in twips, the page's unit.
  m_pSelectPen->m_Width = 2 * DS_TWIPS_PER_PIXEL_X;
  m_pSelectPen->m_iWidthPixel = kSelectPenPixelWidth;

  MC_Server_Engine* engine = MC_Svr_Find_Engine(MC_NC_ENGINE_NAME);
  if (engine == nullptr) {
    // Without the node controller's engine nothing beats the timer: deferred
    // redraws wait, so say why the display stays as it is.
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsFormat::CDsFormat() no engine " << MC_NC_ENGINE_NAME
                           << ", deferred redraws do not run";
  }
  // The timer comes last because a tick can arrive on the engine's thread as soon as it is
  // started, and by then the documents and pens must be in place. It keeps a pointer to
  // m_timerTarget, a member of this model, so it must be stopped before the model goes.
  m_hDrawTimer = new (std::nothrow) CDrawTimer(engine, &m_timerTarget);
  if (m_hDrawTimer == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_hDrawTimer is null.";
    return;
  }
  (void)m_hDrawTimer->Start(redrawInterval);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::CDsFormat() End";
}

// Takes the model apart from the users down to what they use: first the timer, then the gesture,
// laser pointers and documents, then pens and surfaces, and the renderer at the end. Keep that
// order when adding a member.
CDsFormat::~CDsFormat() {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::~CDsFormat() begin, this = " << reinterpret_cast<uintptr_t>(this);
  // The timer goes first and outside the model's lock: a tick in progress
  // holds the timer's guard and then waits for the model's lock, so
  // detaching under the model's lock would deadlock against it.
  if (m_hDrawTimer != nullptr) {
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "m_hDrawTimer != NULL, begin";
    // Waits for a tick in progress, so afterwards no tick is working on the members freed below.
    m_hDrawTimer->Stop();
    // The creator's reference; a tick still queued holds its own.
    m_hDrawTimer->release_reference();
    m_hDrawTimer = nullptr;
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "m_hDrawTimer != NULL, end";
  }
  {
    MC_Lock_Guard hold(m_csFormat);
    // A move or resize in progress points into the pages freed below; the
    // gesture ends first.
    DiscardWorkingSet();
    // Taken by reference so that the null written at the end of the round lands in the vector
    // itself.
    for (CDsAnnotation*& laser : m_pLaserPointers) {
      if (laser == nullptr) continue;
      // Only the laser pointer this user created is reported as deleted, under document 0 and page
      // 0, where laser pointers are addressed. The report comes before Release, since the id is
      // read from the annotation and Release may free it.
      if (m_pFormatCB != nullptr && laser->m_CreatorID == m_myUserId) {
        const uint32_t id = laser->GetDeID();
        m_pFormatCB->OnAnnotsDelete(m_sharerUserNo, 0, 0, &id, 1);
      }
      laser->Release();
      laser = nullptr;
    }
    m_pLaserPointers.clear();
    if (m_pDocs != nullptr) {
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "m_pDocs != NULL, begin";
      // The array holds plain pointers, so each document is deleted before the array is. Taking
      // the front entry until none is left avoids adjusting an index after a removal: three
      // documents give sizes 3, 2, 1, 0.
      while (m_pDocs->size() > 0) {
        delete m_pDocs->GetAt(0);
        (void)m_pDocs->remove_at(0);
      }
      delete m_pDocs;
      m_pDocs = nullptr;
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "m_pDocs != NULL, end";
    }
    if (m_workingSet.workingAnnots != nullptr) {
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "m_workingSet.workingAnnots != NULL, begin";
      DiscardWorkingSet();
      delete m_workingSet.workingAnnots;
      m_workingSet.workingAnnots = nullptr;
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "m_workingSet.workingAnnots != NULL, end";
    }
    if (m_cacheHitDes != nullptr) {
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "m_cacheHitDes != NULL, begin";
      delete[] m_cacheHitDes;
      m_cacheHitDes = nullptr;
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "m_cacheHitDes != NULL, end";
    }
    // Deleting null does nothing, so pens a shortened construction never made need no test. The
    // selection line is reference counted and is released instead, which does need one.
    delete m_defaultPen;
    delete m_defaultHighlightPen;
    delete m_defaultBrush;
    delete m_pSelectPen;
    if (m_pSelectLine != nullptr) m_pSelectLine->Release();
    m_defaultPen = m_defaultHighlightPen = m_pSelectPen = nullptr;
    m_defaultBrush = nullptr;
    m_pSelectLine = nullptr;
    // Ids of 0 or less mean no surface.
    if (m_surfaceId > 0) {
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::~CDsFormat() begin, release surface";
      releaseSurface(m_surfaceId);
      m_surfaceId = 0;
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::~CDsFormat() end, release surface";
    }
    {
      // The recording surface has a lock of its own, taken here inside m_csFormat; code that needs
      // both must take them in the same order.
      MC_Lock_Guard hold_record(m_csRecordSurface);
      if (m_recordSurfaceId > 0) {
        MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::~CDsFormat() begin, release m_recordSurfaceId";
        releaseSurface(m_recordSurfaceId);
        m_recordSurfaceId = 0;
        MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::~CDsFormat() end, release m_recordSurfaceId";
      }
    }
    // Balances RenderInit in the constructor and follows the release of both surfaces.
    RenderDestroy();
    // Cleared only now because the laser pointer reports above and DsFormatOnPageDelete still go
    // through it.
    m_pFormatCB = nullptr;
    m_pCurDoc = nullptr;
    m_pCurPage = nullptr;
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::~CDsFormat() END";
}

// --- Resources and custom annotation types ----------------------------------

void CDsFormat::InitResources(const DsResourceInput* records, uint32_t count) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::InitResources()...";
  // The table functions take a signed count. Without the limit a count of 3000000000 would turn
  // into -1294967296; with it, 2147483647 is passed.
  const int32_t wanted = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
  // Nothing stored (no records, or out of memory): no redraw either.
  if (DsResourcesInit(records, wanted) == 0) return;
  // Custom pictures of every model's pages draw from these resources.
  DsPagePicture::InvalidateAll();
  // Taken only after the table is filled, as the table's own lock comes last in the order. The
  // kept pictures are already dropped, so the redraw asked for here cannot reuse one drawn from
  // the old resources. Other models lose their pictures too but are not asked to redraw.
  MC_Lock_Guard hold(m_csFormat);
  RedrawCurrentPage();
}

// Answers DS_OK whatever the table made of the records. No redraw is requested either: the
// pictures are dropped, and the new types appear when a page is next drawn.
uint32_t CDsFormat::RegCustomerAnnot(const DsCustomTypeInput* records, uint32_t count) {
  const int32_t wanted = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
  DsRegCustomTypes(records, wanted);
  DsPagePicture::InvalidateAll();
  return DS_OK;
}

// The id is logged and not kept; the interface declares the slot pure virtual, so a body is
// required.
void CDsFormat::SetAnnoWndID(uint32_t windowId) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetAnnoWndID dwWndID = " << windowId;
}
