// Names and records of the aux side's share control: the conference's
// message ids that the aux manager acts on, the sub-codes of application
// event 1801 that it raises, and the plain records it reads from conference
// messages, hands to the aux media session's streams, or takes from the
// media API's share calls.
//
// Fields in order, natural alignment, host byte order; the sizes are the
// wire of the application and of the conference, so each record states and
// checks its size. Records that arrive as conference message data are read
// only after the message's length was checked against their size
// (rtc_aux_manager_msg.cc).
#ifndef MEDIA_DATACONF_RTC_AUX_SHARE_RECORDS_H
#define MEDIA_DATACONF_RTC_AUX_SHARE_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_api_records.h"

// ---- configuration items the share control reads (default 0) ----
constexpr uint32_t kAuxCfgMaxBandwidth = 2;        // maximum aux bandwidth, kbit/s
constexpr uint32_t kAuxCfgCaptureType = 22;        // capture type of the share
constexpr uint32_t kAuxCfgVipSwitch = 39;
constexpr uint32_t kAuxCfgMinUpBandwidthOn = 61;   // switch of item 62
constexpr uint32_t kAuxCfgMinUpBandwidth = 62;     // minimum up-stream bandwidth, kbit/s
constexpr uint32_t kAuxCfgServerMaxBitrate = 124;  // the server's maximum bit rate, kbit/s

// The VIP bandwidth and the floor of the normal one (kbit/s).
constexpr uint32_t kAuxVipBandwidth = 5120;
constexpr uint32_t kAuxNormalBandwidthFloor = 3072;

// ---- conference message ids (ReceiveMsg) ----
// kAuxMsgState<id> are state messages of the share component that this
// layer only passes on to the application as an aux state sub-code (the
// table in rtc_aux_manager_msg.cc) without reading them: their id is all
// that is known of them here, so it stays their name.
enum AuxConfMsgId : uint32_t {
  kAuxMsgScreenDataChanged = 2111,
  kAuxMsgOriginSize = 2112,
  kAuxMsgScreenKeyFrame = 2115,
  kAuxMsgScreenDataIgnored = 2118,
  kAuxMsgShareState = 2121,
  kAuxMsgStateIgnored = 2122,
  kAuxMsgStateReady = 2123,
  kAuxMsgState2127 = 2127,
  kAuxMsgUserText = 2128,
  kAuxMsgCaptureTypeSwitched = 2129,
  kAuxMsgSuperResolution = 2131,
  kAuxMsgAppNotForeground = 2132,
  kAuxMsgCaptureFallback = 2133,
  kAuxMsgState2155 = 2155,
  kAuxMsgState2156 = 2156,
  kAuxMsgState2168 = 2168,
  kAuxMsgStateIgnored2169 = 2169,
  kAuxMsgShareCodecType = 2170,
  kAuxMsgUpdateShareData = 2171,
  kAuxMsgShareStartResult = 2172,
  kAuxMsgShareInitFailed = 2173,
  kAuxMsgState2174 = 2174,
  kAuxMsgRecvAux = 2175,
  kAuxMsgStartAux = 2176,
  kAuxMsgStopAux = 2177,
  kAuxMsgIdrRequest = 2178,
  kAuxMsgMotionType = 2179,
  kAuxMsgExpectFrameRate = 2180,
  kAuxMsgWbCurrentPageInd = 2805,
  kAuxMsgWbCurrentPage = 2806,
  kAuxMsgWbDocData = 2808,
  kAuxMsgAnnotNoRecord = 2907,
  kAuxMsgAnnotRecord = 2908,
  kAuxMsgEventTrack = 3001,
  kAuxMsgCaptureState = 3003,
  kAuxMsgCapOsModule = 3004,
  kAuxMsgScreenLocked = 3005,
  kAuxMsgUserSelectDisplay = 3006,
  kAuxMsgUserSelected = 3007,
  kAuxMsgPrivacyProtect = 3008,
  kAuxMsgHeartbeatAnswer = 5000,
};

// ---- sub-codes of event 1801 raised by the share control ----
enum AuxEventSubCode : int32_t {
  kAuxSubScreenDataChanged = 2,
  kAuxSubOriginSize = 3,
  kAuxSubUpdateShareData = 4,
  kAuxSubEventTrack = 5,
  kAuxSubShareState = 6,
  kAuxSubState8 = 8,
  kAuxSubState9 = 9,
  kAuxSubAnnotNoRecord = 10,
  kAuxSubState11 = 11,
  kAuxSubShareCodecType = 12,
  kAuxSubShareFailed = 13,  // prepare or up-stream open failed; value2 the result
  kAuxSubShareInitFailed = 14,
  kAuxSubState15 = 15,
  kAuxSubStartAux = 16,
  kAuxSubScreenKeyFrame = 17,
  kAuxSubRecvAux = 18,
  kAuxSubAnnotRecord = 19,
  kAuxSubShareStartResult = 20,
  kAuxSubState21 = 21,
  kAuxSubCapOsModule = 22,
  kAuxSubCaptureState = 23,
  kAuxSubRecvShare = 26,
  kAuxSubUserText = 27,
  kAuxSubCaptureTypeSwitched = 28,
  kAuxSubScreenLocked = 29,
  kAuxSubCancelWatch = 30,
  kAuxSubCommonTrack = 31,
  kAuxSubUserSelectDisplay = 32,
  kAuxSubState33 = 33,
  kAuxSubIFrameCountTimeout = 34,
  kAuxSubUserSelected = 35,
  kAuxSubAppNotForeground = 39,
  kAuxSubCaptureFallback = 40,
  kAuxSubPrivacyProtect = 41,
  kAuxSubWbLocalPage = 50,
  kAuxSubWbDocData = 51,
  kAuxSubStateReady = 70,
};

// value2 of sub-code 13 when the session's up-stream open failed with a
// negative result.
constexpr int32_t kAuxUpStreamOpenFailed = 1001;

// ---- records read from conference messages ----

// The data of message 2175: a remote share to receive (40 bytes).
struct AuxRecvShareMsg {
  uint64_t reserved0;
  uint64_t reserved8;
  uint64_t decoderHandle;  // 16: the video engine's decoder channel
  uint16_t decWidth;       // 24
  uint16_t decHeight;      // 26
  uint8_t reserved28[4];
  uint64_t userNo;         // 32: the sharer
};
static_assert(sizeof(AuxRecvShareMsg) == 40, "receive-share message is 40 bytes");

// Fixed sizes the message handlers read.
// 2112: the shared screen's size, {u32 width, u32 height, u64 sharer}. The
// viewer sends the size alone (8 bytes) when its decoder reports a new
// picture size and the size with the sharer (16) when the share announces
// it; the application always gets the 16 bytes, the sharer 0 for the first.
constexpr uint32_t kAuxOriginSizeLen = 16;
constexpr uint32_t kAuxScreenSizeLen = 8;
constexpr uint32_t kAuxUserWordLen = 8;          // 2115, 2178, 2180
constexpr uint32_t kAuxPageIndLen = 16;          // 2805: u64 0, u32 document, u32 page
constexpr uint32_t kAuxAnnotRecordLen = 288;     // 2908
constexpr uint32_t kAuxStartAuxBlockLen = 64;    // the block of sub-code 16
constexpr uint32_t kAuxUserBlockLen = 16;        // {user number, 1, 0} of sub-codes 26 and 30

// ---- records handed to the aux media session's streams ----

// The share message callback of the aux streams: (user value, message id,
// pointer to the message value).
typedef void (*AuxStreamMsgCallback)(uint64_t userValue, uint32_t msgId, void* value);

// The up stream's open record (72 bytes); the session fills the loss type
// and the send function.
struct AuxUpStreamParams {
  uint32_t startBandwidth;  // kbit/s
  uint32_t maxBandwidth;    // kbit/s
  uint64_t reserved8;
  uint64_t encoderHandle;   // 16
  uint32_t encodeType;      // 24
  uint16_t payloadType;     // 28
  uint16_t pad30;
  uint32_t lossType;        // 32
  uint32_t pad36;
  MEDIA_SEND_PACKET_FUNC sendPacket;  // 40
  uint32_t sessionId;       // 48
  uint32_t pad52;
  AuxStreamMsgCallback msgCallback;  // 56
  uint32_t ssrc;            // 64
  uint32_t pad68;
};
static_assert(sizeof(void*) != 8 || sizeof(AuxUpStreamParams) == 72, "up-stream open record is 72 bytes");

// One decoding entry of the down-stream open record (16 bytes).
struct AuxDownStreamCodec {
  uint32_t codecType;
  uint16_t payloadType;
  uint8_t unused[10];
};

// The down stream's open record (136 bytes); the session fills the send
// function.
struct AuxDownStreamParams {
  AuxDownStreamCodec codecs[4];
  uint16_t codecNum;         // 64
  uint16_t pad66;
  uint32_t currBandwidth;    // 68
  uint32_t maxBandwidth;     // 72
  uint32_t antiLossType;     // 76
  uint64_t decoder;          // 80
  uint16_t decWidth;         // 88
  uint16_t decHeight;        // 90
  uint32_t pad92;
  uint64_t reserved96;
  MEDIA_SEND_PACKET_FUNC sendPacket;  // 104
  AuxStreamMsgCallback msgCallback;   // 112
  uint64_t userNo;           // 120
  uint32_t sessionId;        // 128
  uint32_t upStreamSsrc;     // 132
};
static_assert(sizeof(void*) != 8 || sizeof(AuxDownStreamParams) == 136, "down-stream open record is 136 bytes");

// A remote share as its down stream announces it (OpenDownStreamAux,
// UpdateDownStreamRender).
struct AuxDownStreamShare {
  uint32_t type;
  uint32_t reserved4[4];
  uint32_t width;       // 20
  uint32_t height;      // 24
  uint32_t reserved28;
  uint32_t ssrc;        // 32
  uint32_t pad36;
  uint64_t userNo;      // 40
  void* render;         // 48
  uint32_t renderMode;  // 56
  uint32_t pad60;
};
static_assert(sizeof(void*) != 8 || sizeof(AuxDownStreamShare) == 64, "down-stream share is 64 bytes");

// ---- records of the media API's share calls ----

// The up-stream request of MEDIA_AUX_UpdateUpStream.
struct AuxUpStreamRequest {
  uint64_t unused;
  uint32_t open;
  uint32_t pad12;
};

// The camera-share record of the native call 24.
struct AuxCameraShareRecord {
  uint32_t unused;
  uint32_t shareStrategy;
  char cameraName[256];
  char cameraId[1024];
};
static_assert(sizeof(AuxCameraShareRecord) == 1288, "camera-share record is 1,288 bytes");

// The block handed to the conference for camera share: the name, then the id.
constexpr size_t kAuxCameraNameSize = 256;
constexpr size_t kAuxCameraIdSize = 1024;
constexpr size_t kAuxCameraBlockSize = kAuxCameraNameSize + kAuxCameraIdSize;


// The share data of wuj_conf_get_share_data (56 bytes).
struct AuxConfShareData {
  int32_t typeWord;       // 0
  uint32_t frameRate;     // 4
  uint8_t byteValue;      // 8
  uint8_t pad9;
  uint16_t width;         // 10
  uint16_t height;        // 12
  uint16_t shortValue;    // 14
  uint8_t ppi[8];         // 16: the two pixel densities
  uint8_t reserved24[32];
};
static_assert(sizeof(AuxConfShareData) == 56, "share data is 56 bytes");

#endif  // MEDIA_DATACONF_RTC_AUX_SHARE_RECORDS_H
