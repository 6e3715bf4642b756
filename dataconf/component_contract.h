// The contract between the conference side and the sharing components: the
// base every loadable component implements (ICOM_Base), the document-share
// and screen-share interfaces built on it, the sinks through which the
// components report to the conference proxy, and the component init record
// every component receives at Initialize.
//
// Declared once here so that the conference logic (conflogic/), the proxy
// and the component subsystems (docshare/, screenshare/) share one layout.
// Slot order matters to the components that implement these interfaces:
// operations are listed in their slot order and new ones go to the end.
// Everything here runs on the "MAIN" thread unless an operation says
// otherwise.
#ifndef DATACONF_COMPONENT_CONTRACT_H
#define DATACONF_COMPONENT_CONTRACT_H

#include <cstddef>
#include <cstdint>

class MC_Conference;
class IConfUserData;

// Component ids and their load-request flag bits.
constexpr uint32_t IID_COMPONENT_AS = 2;           // screen share
constexpr uint32_t IID_COMPONENT_WB = 512;         // document share and whiteboard
constexpr uint32_t IID_COMPONENT_KORVIX_WB = 1024;  // annotation: no factory creates it
constexpr uint32_t COM_FLAG_AS = 0x2;
constexpr uint32_t COM_FLAG_WB = 0x200;
constexpr uint32_t COM_FLAG_KORVIX_WB = 0x400;

// The component init record: 928 bytes, host byte order, zero unless set.
struct ComInitParam {
  uint32_t os_type;            // 0
  uint32_t dev_type;           // 4
  uint32_t user_type;          // 8
  uint8_t option_byte;         // 12
  char trace_path[256];        // 13; byte 268 always 0
  uint8_t pad_269[3];          // 269
  uint32_t ms_version[4];      // 272: major, sub, build time, reserve
  uint8_t reserved_288[64];    // 288
  uint32_t data_bit_rate;      // 352 (dwDataBitRate)
  uint32_t user_id;            // 356
  uint32_t cooperate_detect;   // 360
  uint32_t korvix_annotation_method;  // 364
  uint32_t korvix_render_method;      // 368
  uint32_t screen_share_method;       // 372
  uint32_t custom_cpu_level;          // 376
  uint32_t custom_h264;               // 380
  uint32_t h264_cpu_level;            // 384
  uint32_t h264_flag;                 // 388
  uint32_t mag_flag;                  // 392
  uint32_t win_client_type;           // 396
  uint32_t session_id;                // 400
  uint8_t reserved_404[524];          // 404 .. 927
};
static_assert(sizeof(ComInitParam) == 928, "component init record is 928 bytes");
static_assert(offsetof(ComInitParam, trace_path) == 13, "trace path at 13");
static_assert(offsetof(ComInitParam, ms_version) == 272, "server version at 272");
static_assert(offsetof(ComInitParam, data_bit_rate) == 352, "data bit rate at 352");
static_assert(offsetof(ComInitParam, session_id) == 400, "session id at 400");

// What a component reports about a local user (ComReadyNotify): six values
// widened to 32 bits.
struct ComLocalUserInfo {
  uint32_t values[6];
};

// The base of every loadable component. The component is reference counted
// (AddRef/Release); Release at zero destroys it.
class ICOM_Base {
 public:
  virtual ~ICOM_Base() = default;
  virtual uint32_t GetComponentID() = 0;
  // 0 (TC_OK) on success.
  virtual uint32_t Initialize(const ComInitParam* init) = 0;
  virtual uint32_t UnInitialize() = 0;
  virtual void SetSessionId(uint32_t session_id) { (void)session_id; }
  virtual void SetConfUserData(IConfUserData* user_data) { (void)user_data; }
  // The conference invites the component's session.
  virtual void AttachSessionInfo(MC_Conference* conference, uint8_t session_id, uint8_t session_flags,
                                 uint32_t info_length, const uint8_t* info) = 0;
  // The conference hands the node instead: the component creates and
  // attaches its session under `node_id`.
  virtual uint32_t AttachNodeInfo(MC_Conference* conference, uint32_t node_id) = 0;
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  virtual void OnLocalUserInfo(const ComLocalUserInfo* info) { (void)info; }
  virtual void ClearNodeLaserPointer(uint32_t* node_id) { (void)node_id; }
  virtual void ReservedOp1() {}
  virtual void ReservedOp2() {}
  virtual void SetOption(uint32_t option, const void* value, uint32_t length) {
    (void)option;
    (void)value;
    (void)length;
  }
};

// The document-share component's sink, implemented by the conference proxy.
class IComponentDSSink {
 public:
  virtual ~IComponentDSSink() = default;
  virtual void onDsComponentReady(uint32_t value) = 0;
  virtual void onDsMsg2814(uint32_t value1, uint32_t value2) = 0;
  virtual void onDsCurrentPageInd(uint32_t doc_id, uint32_t page_id) = 0;
  virtual void onDsCurrentPage(uint32_t doc_id, uint32_t page_id) = 0;
  virtual void onDsMsg2804(uint32_t value1, uint32_t value2, const void* record32) = 0;
  virtual void onDsReciveDocPage(uint32_t doc_id, uint32_t page_id) = 0;
  // `track` points to two u32 values (id, direction 0 send / 1 receive) or is null.
  virtual void onDsDocChange(uint32_t flag, uint32_t doc_id, uint32_t value, uint32_t ignored,
                             const uint32_t* track) = 0;
  virtual void* onDsGetShareTokenInfo(void** out, int need_wait) = 0;
  virtual void onDsTokenMsg(const uint8_t* buffer, uint32_t length) = 0;
  virtual void onDsDocDataNotify(uint32_t doc_id, uint32_t page_id) = 0;
  virtual void onDsDocPageSize(uint32_t doc_id, const void* page_size) = 0;
  virtual uint32_t OnAnnoGetUserName(uint32_t user_id, char* name64) = 0;
  virtual void OnAnnoAddAnnotNameDisPlay(void* name_record) = 0;
};

// The screen-share component's sink, implemented by the conference proxy.
class IComponentASSink {
 public:
  virtual ~IComponentASSink() = default;
  virtual void onAsStateUpdate(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                               uint32_t length) = 0;
  virtual void onAsScreenDataUpdate(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                                    uint32_t length) = 0;
  virtual void onAsAnnotationBGUpdate(void* record) = 0;
  virtual void onAsAnnotationDataUpdate(uint32_t event, uint32_t sub_type, uint32_t param,
                                        const void* data, uint32_t length) = 0;
  virtual void onAsUserDefineMsg(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                                 uint32_t length) = 0;
  virtual void onAsMsg3001(uint32_t value, const char* text, uint32_t length) = 0;
  virtual void onAsMsg3003(uint32_t ignored, uint32_t value1, uint32_t value2) = 0;
  virtual void onAsMsg3004(uint32_t ignored, uint32_t value1, uint32_t value2) = 0;
  virtual void onAsMsg3008(uint32_t ignored, uint32_t value1, uint32_t value2) = 0;
  virtual void onAsMsg3006(uint32_t ignored, uint32_t value1, uint32_t value2) = 0;
  virtual void onAsMsg3007(uint32_t ignored, uint32_t value1, uint32_t value2) = 0;
  virtual void onAsMsg3002(uint32_t value, const char* text, uint32_t length) = 0;
  virtual void* onAsGetShareTokenInfo(void** out) = 0;
  virtual void onAsUpdateScreenSize(uint32_t event_id, uint32_t first, int32_t second) = 0;
  virtual void onAsResetCapThread() = 0;
  virtual uint32_t onAsAnnotationGetUsername(uint32_t user_id, char* name64) = 0;
  virtual void onAsAnnotDataUpdate(const void* data, uint32_t length, uint32_t update_type) = 0;
  virtual uint32_t onAsAnnotMsgCallback(uint32_t msg_type, uint32_t ignored, uint32_t value, void* record,
                                        uint32_t length) = 0;
  virtual void onAsScreenLock() = 0;
};

// The annotation component's sink (component 1024, which no factory creates
// in this system).
class IComponentAnnotSink {
 public:
  virtual ~IComponentAnnotSink() = default;
  virtual void onAnnotDataChange(uint32_t data_type, const void* data, uint32_t length) = 0;
  virtual void onAnnotComponentReady(uint32_t value) = 0;
};

// The document-share component (id 512). Its document, page and annotation
// operations follow RegSink in slot order; they are declared by the
// document-share subsystem when it lands, after this first one.
class IComponentDS : public ICOM_Base {
 public:
  virtual void RegSink(IComponentDSSink* sink) = 0;
};

// The screen-share component (id 2). Its share, view and annotation
// operations follow RegSink in slot order; they are declared by the
// screen-share subsystem when it lands, after this first one.
class IComponentAS : public ICOM_Base {
 public:
  // 0, or 440001202 when the sink cannot be kept.
  virtual uint32_t RegSink(IComponentASSink* sink, uint32_t value_m, uint32_t value_t) = 0;
};

// Factories of the two components that exist. Each answers a new component
// (one reference) or null when it cannot be created. Until the component
// subsystems land they answer null: the conference logic treats that as a
// creation failure. Tests install their own through set_component_factories.
ICOM_Base* CreateDsComponent(const ComInitParam* init);
ICOM_Base* CreateComponentSS();

struct ComponentFactories {
  ICOM_Base* (*create_ds)(const ComInitParam* init) = nullptr;
  ICOM_Base* (*create_ss)() = nullptr;
};
// Replaces the factories the component manager calls (null entries mean the
// library's own). Set while no component is being created; null restores.
void set_component_factories(const ComponentFactories* factories);
const ComponentFactories& get_component_factories();

#endif  // DATACONF_COMPONENT_CONTRACT_H
