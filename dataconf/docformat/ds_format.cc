// The document model object: construction, destruction, the redraw timer
// and the process-wide resource and custom-type tables.
#include "dataconf/docformat/ds_format.h"

#include <map>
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
constexpr int32_t kDocArrayGrowStep = 16;

const char* BoolText(bool value) { return value ? "true" : "false"; }

// The tables every model of the process shares; never emptied while the
// process runs (resources are reached by pointer from drawn annotations).
struct ProcessTables {
  std::mutex lock;
  std::map<uint16_t, DsResource*> resources;
  std::map<uint16_t, int16_t> customTypes;
};

ProcessTables& Tables() {
  static ProcessTables* tables = new ProcessTables();
  return *tables;
}

void FreeResource(DsResource* resource) {
  if (resource == nullptr) return;
  delete[] resource->data;
  delete resource;
}

}  // namespace

// --- What documents and pages take from their model -----------------------

uint32_t DsFormatMyUserId(CDsFormat* format) { return format != nullptr ? format->m_myUserId : 0; }
uint64_t DsFormatMyUserNo(CDsFormat* format) { return format != nullptr ? format->m_myUserNo : 0; }
void DsFormatOnPageDelete(CDsFormat* format, uint32_t doc_id, uint32_t page_id) {
  if (format != nullptr && format->m_pFormatCB != nullptr) format->m_pFormatCB->OnPageDelete(doc_id, page_id);
}

// --- Redraw timer ----------------------------------------------------------

void CDsFormatRedrawTimer::on_heartbeat() {
  // The guard keeps the model alive for the whole tick: Detach waits here.
  std::lock_guard<std::mutex> hold(m_guard);
  if (m_pFormat != nullptr) m_pFormat->OnDrawTimer();
}

void CDsFormatRedrawTimer::Detach() {
  std::lock_guard<std::mutex> hold(m_guard);
  m_pFormat = nullptr;
}

// --- Factory -----------------------------------------------------------------

IDsFormat* CreateDsFormat(IDsFormatCB* callback, uint32_t myUserId, uint32_t defaultColor, uint32_t redrawInterval,
                          bool bViewOnly, bool isSharer, bool bWbFormat) {
  CDsFormat* format = new (std::nothrow)
      CDsFormat(callback, myUserId, defaultColor, redrawInterval, bViewOnly, isSharer, bWbFormat);
  if (format == nullptr) MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "pForamt new fail";
  return format;
}

void DestroyDsFormat(IDsFormat* format) {
  // Only our own objects: a foreign implementation of the interface is the
  // caller's to dispose of.
  CDsFormat* own = dynamic_cast<CDsFormat*>(format);
  if (own != nullptr) delete own;
}

// --- Construction and destruction -------------------------------------------

CDsFormat::CDsFormat(IDsFormatCB* callback, uint32_t myUserId, uint32_t defaultColor, uint32_t redrawInterval,
                     bool bViewOnly, bool isSharer, bool bWbFormat)
    : m_pFormatCB(callback), m_myUserId(myUserId), m_bIsSharer(isSharer), m_bWbFormat(bWbFormat) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::CDsFormat(),this = " << reinterpret_cast<uintptr_t>(this)
                      << ", bViewOnly=" << BoolText(bViewOnly) << ", isSharer=" << BoolText(isSharer)
                      << ", myUserId=" << myUserId << ", redrawInterval=" << redrawInterval
                      << ", bWbFormat=" << BoolText(bWbFormat);
  (void)RenderInit();
  m_bDisplayAnnoName = WujGetGlobalInt32CfgWithDefVal(kAnnoNameCfgId, 0) != 0;
  const errno_t ret = memset_s(&m_workingSet, sizeof(m_workingSet), 0, sizeof(m_workingSet));
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;

  m_pDocs = new (std::nothrow) MC_Array<CDsDoc*>(kDocArrayGrowStep);
  if (m_pDocs == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pDocs is null.";
    return;
  }
  m_workingSet.workingAnnots = new (std::nothrow) CDsCollection();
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
  m_defaultPen->SetDrawingPreset();
  m_pSelectPen->SetDrawingPreset();
  m_defaultHighlightPen->SetHighlighterPreset();
  m_defaultPen->m_Color = defaultColor;
  m_defaultBrush->m_Color = defaultColor;
  m_pSelectPen->m_Style = kSelectPenStyle;
  m_pSelectPen->m_Color = kSelectPenColour;
  m_pSelectPen->m_Width = 2 * DS_TWIPS_PER_PIXEL_X;
  m_pSelectPen->m_iWidthPixel = kSelectPenPixelWidth;

  MC_Server_Engine* engine = MC_Svr_Find_Engine(MC_NC_ENGINE_NAME);
  if (engine == nullptr) {
    // Without the node controller's engine nothing beats the timer: deferred
    // redraws wait, so say why the display stays as it is.
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsFormat::CDsFormat() no engine " << MC_NC_ENGINE_NAME
                           << ", deferred redraws do not run";
  }
  m_hDrawTimer = new (std::nothrow) CDsFormatRedrawTimer(engine, this);
  if (m_hDrawTimer == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_hDrawTimer is null.";
    return;
  }
  (void)m_hDrawTimer->start_heartbeat(redrawInterval);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::CDsFormat() End";
}

CDsFormat::~CDsFormat() {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::~CDsFormat() begin, this = " << reinterpret_cast<uintptr_t>(this);
  // The timer goes first and outside the model's lock: a tick in progress
  // holds the timer's guard and then waits for the model's lock, so
  // detaching under the model's lock would deadlock against it.
  if (m_hDrawTimer != nullptr) {
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "m_hDrawTimer != NULL, begin";
    m_hDrawTimer->stop_heartbeat();
    m_hDrawTimer->Detach();
    // The creator's reference; a tick still queued holds its own.
    m_hDrawTimer->release_reference();
    m_hDrawTimer = nullptr;
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "m_hDrawTimer != NULL, end";
  }
  {
    MC_Lock_Guard hold(m_csFormat);
    for (CDsAnnotation*& laser : m_pLaserPointers) {
      if (laser == nullptr) continue;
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
    delete m_defaultPen;
    delete m_defaultHighlightPen;
    delete m_defaultBrush;
    delete m_pSelectPen;
    if (m_pSelectLine != nullptr) m_pSelectLine->Release();
    m_defaultPen = m_defaultHighlightPen = m_pSelectPen = nullptr;
    m_defaultBrush = nullptr;
    m_pSelectLine = nullptr;
    if (m_surfaceId > 0) {
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::~CDsFormat() begin, release surface";
      releaseSurface(m_surfaceId);
      m_surfaceId = 0;
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::~CDsFormat() end, release surface";
    }
    {
      MC_Lock_Guard hold_record(m_csRecordSurface);
      if (m_recordSurfaceId > 0) {
        MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::~CDsFormat() begin, release m_recordSurfaceId";
        releaseSurface(m_recordSurfaceId);
        m_recordSurfaceId = 0;
        MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::~CDsFormat() end, release m_recordSurfaceId";
      }
    }
    RenderDestroy();
    m_pFormatCB = nullptr;
    m_pCurDoc = nullptr;
    m_pCurPage = nullptr;
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::~CDsFormat() END";
}

// --- Resources and custom annotation types ----------------------------------

void CDsFormat::InitResources(const DsResourceInput* records, uint32_t count) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::InitResources()...";
  if (records == nullptr || count == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::InitResources()... pRes = " << reinterpret_cast<uintptr_t>(records)
                         << ", nCount = " << count;
    return;
  }
  {
    ProcessTables& tables = Tables();
    std::lock_guard<std::mutex> hold(tables.lock);
    for (uint32_t i = 0; i < count; ++i) {
      const DsResourceInput& in = records[i];
      if (in.data == nullptr || in.dataLen == 0) {
        MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::InitResources()... index = " << i
                             << ", pData = " << reinterpret_cast<uintptr_t>(in.data) << ", dataLen = " << in.dataLen;
        continue;
      }
      DsResource* resource = new (std::nothrow) DsResource();
      if (resource == nullptr) {
        MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "pTmp is null.";
        for (uint32_t j = 0; j < i; ++j) {
          auto it = tables.resources.find(records[j].id);
          if (it == tables.resources.end()) continue;
          FreeResource(it->second);
          it->second = nullptr;
        }
        return;
      }
      resource->data = new (std::nothrow) uint8_t[in.dataLen];
      if (resource->data == nullptr) {
        MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::InitResources()... error i = " << i
                             << ", dataLen = " << in.dataLen;
        delete resource;
        continue;
      }
      const errno_t ret = memcpy_s(resource->data, in.dataLen, in.data, in.dataLen);
      if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
      resource->id = in.id;
      resource->dataLen = in.dataLen;
      resource->reserved = in.reserved;
      resource->width = in.width;
      resource->height = in.height;
      resource->anchorX = in.anchorX;
      resource->anchorY = in.anchorY;
      DsResource*& slot = tables.resources[in.id];
      FreeResource(slot);
      slot = resource;
    }
  }
  MC_Lock_Guard hold(m_csFormat);
  RedrawCurrentPage();
}

const DsResource* DsFormatGetResource(uint16_t id) {
  ProcessTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.lock);
  auto it = tables.resources.find(id);
  return it != tables.resources.end() ? it->second : nullptr;
}

uint32_t CDsFormat::RegCustomerAnnot(const DsCustomAnnotInput* records, uint32_t count) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::RegCustomerAnnot() nCount = " << count;
  if (records == nullptr) return DS_OK;
  ProcessTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.lock);
  for (uint32_t i = 0; i < count; ++i) tables.customTypes[records[i].type] = records[i].flags;
  return DS_OK;
}

bool DsFormatGetCustomAnnotFlags(uint16_t type, int16_t* flags) {
  ProcessTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.lock);
  auto it = tables.customTypes.find(type);
  if (it == tables.customTypes.end()) return false;
  if (flags != nullptr) *flags = it->second;
  return true;
}

void CDsFormat::SetAnnoWndID(uint32_t windowId) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetAnnoWndID dwWndID = " << windowId;
}
