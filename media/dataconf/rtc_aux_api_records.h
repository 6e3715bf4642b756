// The records an application passes to the media API's aux (screen-share
// and data-conference) calls, and the records of the aux events it reads:
// MEDIA_AUX_GetNegotiateData (which joins the conference),
// MEDIA_AUX_InitSession, MEDIA_AUX_GetStartShareParams, MEDIA_AUX_UpdateDownStream,
// MEDIA_Aux_NativeSDKFunc and the join progress of event 1801. Installed with the media API, so a
// program built against the package fills them as the layer reads them.
//
// Fields in order, natural alignment, host byte order; each record states
// and checks its size.
#ifndef MEDIA_DATACONF_RTC_AUX_API_RECORDS_H
#define MEDIA_DATACONF_RTC_AUX_API_RECORDS_H

#include <cstddef>
#include <cstdint>

// The record of the media API's session initialisation (152 bytes).
struct AuxSessionParam {
  uint32_t channelId;    // 0: the conference channel id
  uint32_t sessionId;    // 4: the media session (room) id
  uint64_t userNo;       // 8: the local user number
  uint8_t reserved16[4];
  uint16_t udpPort;      // 20: the server's UDP port
  char serverIp[128];    // 22: at most 127 characters are passed on
  uint8_t reserved150[2];
};
static_assert(sizeof(AuxSessionParam) == 152, "session record is 152 bytes");
static_assert(offsetof(AuxSessionParam, serverIp) == 22, "serverIp at 22");

// The out-record of MEDIA_AUX_GetStartShareParams (40 bytes): the running
// local share as the conference describes it. A sharer's application hands
// width, height and pixel densities to the viewers with its share
// announcement; a viewer gives them back in its annotation start record, so
// that its strokes, in page units of the sharer's density, land where it
// drew them on the sharer's screen. The manager keeps bytes 4 to 39.
struct AuxStartShareParams {
  int32_t shareType;
  uint32_t frameRate;
  uint32_t byteValue;
  uint32_t width;
  uint32_t height;
  uint32_t shortValue;
  uint32_t ppiX;  // pixels per inch of the sharer's screen
  uint32_t ppiY;
  uint64_t callerWord;
};
static_assert(sizeof(AuxStartShareParams) == 40, "start-parameter record is 40 bytes");

// One codec of the negotiation answer (20 bytes).
struct AuxNegotiateCodec {
  uint32_t type;      // the conference's codec word through ConvertNegotiateCodecType
  uint32_t pt;        // payload type
  uint32_t svcLevel;
  uint32_t mfs;       // maximum frame size
  uint32_t mmbps;     // maximum macroblock rate
};

constexpr uint32_t kAuxNegotiateCodecs = 4;

// The negotiation data of MEDIA_AUX_GetNegotiateData (176 bytes). The caller
// sets decCodecNum to the entries it can take; both counts come back as the
// conference reported them, at most four each.
struct AuxNegotiateData {
  uint32_t decCodecNum;
  AuxNegotiateCodec decCodec[kAuxNegotiateCodecs];
  uint8_t reserved84[8];  // not written
  uint32_t encCodecNum;
  AuxNegotiateCodec encCodec[kAuxNegotiateCodecs];
};
static_assert(sizeof(AuxNegotiateData) == 176, "negotiation data is 176 bytes");
static_assert(offsetof(AuxNegotiateData, encCodecNum) == 92, "encoding count at 92");

// One remote share of the down-stream list (40 bytes).
struct AuxDownStreamDesc {
  uint64_t render;
  uint32_t ssrc;
  uint32_t value;
  uint64_t userNo;
  uint32_t type;
  uint32_t width;
  uint32_t height;
  uint32_t pad36;
};
static_assert(sizeof(AuxDownStreamDesc) == 40, "down-stream description is 40 bytes");

// The down-stream list of MEDIA_AUX_UpdateDownStream (96 bytes).
struct AuxDownStreamInfo {
  uint32_t streamNum;  // valid descriptions, at most 2
  uint32_t pad4;
  AuxDownStreamDesc streams[2];
  uint32_t value;
  uint32_t seq;
};
static_assert(sizeof(AuxDownStreamInfo) == 96, "down-stream list is 96 bytes");

// The record of the native call entry point (32 bytes).
struct AuxNativeSdkParam {
  uint32_t type;    // the native call number
  uint32_t value;
  uint32_t value2;
  uint32_t pad12;
  uint64_t target;  // the annotation or user handle the call acts on
  void* param;      // the call's parameter block, or null
};
static_assert(sizeof(void*) != 8 || sizeof(AuxNativeSdkParam) == 32, "native call record is 32 bytes");

// Event 1801 sub-codes an application follows a share by.
constexpr uint32_t kAuxEventJoinProgress = 1;   // payload: AuxJoinProgress
constexpr uint32_t kAuxEventShareFailed = 13;   // the local share could not be prepared or sent
constexpr uint32_t kAuxEventStartAux = 16;      // the local share's up stream is open
constexpr uint32_t kAuxEventRecvAux = 18;       // a remote share's down stream is open

// The payload of the join progress (16 bytes): the joined conference's
// handle, for the wuj_conf_ calls the media API does not wrap.
struct AuxJoinProgress {
  uint64_t confHandle;
  uint32_t step;
  uint32_t zero;
};
static_assert(sizeof(AuxJoinProgress) == 16, "join progress is 16 bytes");

// The payload of sub-code 31 (16 bytes): the track kind and a copy of the
// caller's track data (null when none was given or it could not be copied).
struct AuxCommonTrack {
  int32_t kind;
  uint32_t pad4;
  void* data;
};
static_assert(sizeof(void*) != 8 || sizeof(AuxCommonTrack) == 16, "common-track record is 16 bytes");
// The sub-code whose payload holds a second block the application frees
// (AuxCommonTrack's data) before the payload itself.
constexpr uint32_t kAuxEventCommonTrack = 31;

// Sub-code 5: a screen-share event-track record. The value is the record's
// id, the payload its text with the terminating zero: quoted fields
// separated by commas in square brackets, ["-","<event name>","<share
// token, masked>", the fields of the kind...].
constexpr uint32_t kAuxEventTrack = 5;
// The remote-control records a sharer's application counts input by (ids;
// every count is a running total, so the latest record tells all):
// - "Control": control changed hands; fields "Send", "Add" (granted) or
//   "Delete" (taken back), the controller, the result, ...;
// - "control data": input taken; fields "Recv", the input kind (1 mouse,
//   2 key), PDUs sent, key PDUs taken, mouse PDUs taken (at most one
//   record an interval; the first input reports at once);
// - "control input": fields "Recv", input PDUs refused (the sender held no
//   control), key PDUs taken, mouse PDUs taken, the refused sender's user
//   number, or 0 for the record made right after each "Control" record.
constexpr uint32_t kAuxTrackControl = 23119;
constexpr uint32_t kAuxTrackControlData = 23130;
constexpr uint32_t kAuxTrackControlInput = 23154;

#endif  // MEDIA_DATACONF_RTC_AUX_API_RECORDS_H
