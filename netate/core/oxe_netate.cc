/*
 * Joins redundancy coding, loss measurement and the redundancy controller behind one handle.
 * Outgoing packets are encoded and measured, incoming ones are decoded into the reorder stage and
 * measured, and released packets are fetched separately. Reports built from the receive
 * measurements go to the peer as RTCP feedback, and the peer's own reports drive the controller,
 * whose answer sets the redundancy depth of the next outgoing packet. The public calls check the
 * handle and their arguments first, and the RTP session reaches the feedback calls through a table
 * of hooks.
 */
#include "netate/core/oxe_netate.h"

#include <stddef.h>
#include <string.h>

#include <new>

#include "netate/log/netate_log_file.h"
#include "netate/osbase/oxe_string.h"
#include "netate/rtp/oxe_rtcp_app.h"
#include "netate/rtp/oxe_rtp_info.h"
#include "netate/rtp/oxe_rtp_pack.h"

namespace {

constexpr int32_t kMinDelayUnset = 0xFFFFFF;

// Core entry check: the instance exists and was initialised.
int32_t Check(OXE_ADAPT_NETATE_HANDLE* h, OXE_NETATE_STRU** inst) {
  // The instance pointer is written only on success, so a caller must not use its own copy after a
  // non-zero return.
  if (h == nullptr || h->pstInst == nullptr) return OXE_NETATE_ERR_NULL;
  if (h->pstInst->ucInit == 0) return OXE_NETATE_ERR_NOT_INIT;
  *inst = h->pstInst;
  return OXE_NETATE_OK;
}

// Feedback fields are 16 bits wide, and clamping keeps a large count large: 70000 becomes 65535,
// where a plain cast would give 4464.
uint16_t Sat16(uint32_t v) { return static_cast<uint16_t>(v > 0xFFFFu ? 0xFFFFu : v); }

// The values the send stream attached beside the payload (levels, user id,
// carried sequence, marks and scratch) must survive the header parse, which
// re-derives them from the wire.
constexpr size_t kExtValuesBegin = offsetof(OXE_Packet, ucAudioLevel);
// The range depends on the member order of OXE_Packet: a member placed between these two is
// preserved across the parse, and one moved outside is not. The capture time itself is outside.
constexpr size_t kExtValuesEnd = offsetof(OXE_Packet, llCaptureTime);

int32_t CorePack(OXE_NETATE_STRU* n, OXE_Packet* p) {
  if (p->uiDataLen < 1 || p->uiDataLen > OXE_NETATE_MAX_PACKET) return OXE_NETATE_ERR_PARAM;
  // The controller chooses the depth only after a report from the peer has set the version. Until
  // then the depth set earlier stays in force.
  if (n->iCtrlMode == 1 && n->iFeedbackVersion != 0) {
    OXE_Red_SetDepth(n->pstRed, OXE_NetATE_NetCtrl_GetNeededRed(&n->stCtrl));
  }
  uint8_t saved[kExtValuesEnd - kExtValuesBegin];
  uint8_t* area = reinterpret_cast<uint8_t*>(p) + kExtValuesBegin;
  memcpy(saved, area, sizeof(saved));
  const int32_t parsed = OXE_Rtp_ParseHeader(p);
  // Restored before the parse result is looked at, so a failed parse also leaves the attached
  // values as they were.
  memcpy(area, saved, sizeof(saved));
  if (parsed != 0) return OXE_NETATE_ERR_PARSE;
  uint32_t length = p->uiDataLen;
  if (OXE_Red_Encode(n->pstRed, p, &length) != 0) return OXE_NETATE_ERR_FAIL;
  // Kept for CorePutRtcp, which hands it to the controller together with the last sequence number
  // the peer reports. A packet that failed to encode does not move it.
  n->usLastSentSeq = p->usSeqNum;
  if (n->iCtrlMode == 1) {
    uint32_t rate = 0;
    uint16_t end = 0;
    // A return of 1 means a rate and its closing sequence number were filled in, and only then
    // does the controller get them.
    if (OXE_NetATE_NMI_Send(&n->stNmi, p, &length, &rate, &end) == 1) {
      OXE_NetATE_NetCtrl_PutSendRate(&n->stCtrl, rate, end);
    }
  }
  return OXE_NETATE_OK;
}

int32_t CoreParse(OXE_NETATE_STRU* n, OXE_Packet* p) {
  if (p->uiDataLen < 1 || p->uiDataLen > OXE_NETATE_MAX_PACKET) return OXE_NETATE_ERR_PARAM;
  if (OXE_Rtp_ParseHeader(p) != 0) return OXE_NETATE_ERR_PARSE;
  const uint32_t arrival = p->uiArrivalTime;
  // The network arrival time is kept as the receive time, so it survives the wait in the reorder
  // stage; OXE_AdaptNetATE_GetPacket copies it back on release.
  p->uiRecvTime = arrival;
  int32_t ret = OXE_Red_Decode(n->pstRed, p, p->uiDataLen, arrival);
  if (ret != 0) return ret;
  // With control off the packet has been decoded and nothing is measured from it.
  if (n->iCtrlMode != 1) return OXE_NETATE_OK;
  ret = OXE_NetATE_NMI_Recv(&n->stNmi, p, arrival);
  if (ret != 0) return ret;
  // A block time travels as the profile of an otherwise empty extension; the
  // library's own element extension is not one.
  const int32_t version = n->iFeedbackVersion.load();
  if (version >= 26 && version <= 29 && p->ucExtension != 0 && p->usExtProfile != 0 &&
      p->usExtProfile != OXE_RTP_EXT_PROFILE) {
    return OXE_NetATE_NetCtrl_BlockProc(&n->stCtrl, p->usExtProfile, arrival);
  }
  return OXE_NETATE_OK;
}

int32_t CoreGetRtcpApp(OXE_NETATE_STRU* n, OXE_Packet* p, uint32_t ssrc, int32_t* compound) {
  // Feedback has its own switch, apart from iCtrlMode, though both setters give the two the same
  // value.
  if (n->iFeedbackMode != 1) return OXE_NETATE_ERR_NOTHING;
  OXE_NMI_PAIR table[OXE_NMI_PAIRS];
  uint16_t end = 0;
  int32_t kind = -1;
  OXE_NetATE_NMI_GetReport(&n->stNmi, table, &end, &kind);
  // kind starts at -1, so a call that leaves it alone ends here as nothing to send.
  if (kind != 'L' && kind != 'S') return OXE_NETATE_ERR_NOTHING;
  const int32_t version = n->iFeedbackVersion.load();
  OXE_RTCP_FEEDBACK fb = {};
  // Versions below 27, including 0 when no report has come in yet, are sent as 26.
  fb.ucVersion = static_cast<uint8_t>(version < 27 ? 26 : version);
  fb.ucName = static_cast<uint8_t>(kind);
  fb.uiMediaSsrc = ssrc;
  // Burst pairs start at index 0 of the table and run pairs at index 10. CorePutRtcp rebuilds the
  // same layout, so the two loops must change together.
  for (int k = 0; k < OXE_FEEDBACK_CATEGORIES; ++k) {
    fb.ausBurstCount[k] = Sat16(table[k].uiCount);
    fb.ausBurstShare[k] = Sat16(table[k].uiShare);
    fb.ausRunCount[k] = Sat16(table[10 + k].uiCount);
    fb.ausRunShare[k] = Sat16(table[10 + k].uiShare);
  }
  // The field is one byte, so uiPacketMs has to stay below 256 to be reported whole.
  fb.ucDuration = static_cast<uint8_t>(n->uiPacketMs);
  fb.usLastSeq = end;
  const uint32_t len = OXE_RtcpApp_PackFeedback(&fb, p->aucData, OXE_NETATE_MAX_PACKET);
  if (len == 0) return OXE_NETATE_ERR_FAIL;
  p->uiDataLen = len;
  p->enPackType = OXE_PACK_RTCP;
  *compound = version < 28 ? 1 : 0;
  return OXE_NETATE_OK;
}

int32_t CorePutRtcp(OXE_NETATE_STRU* n, const uint8_t* app, uint32_t length, int32_t* claimed) {
  *claimed = 0;
  if (length > OXE_NETATE_MAX_PACKET) return OXE_NETATE_ERR_PARAM;
  OXE_RTCP_FEEDBACK fb;
  // A packet that is not feedback is no error: it returns OK with claimed at 0, so the caller can
  // tell it was not taken.
  if (OXE_RtcpApp_ParseFeedback(app, length, &fb) != 1) return OXE_NETATE_OK;
  *claimed = 1;
  // The peer's version takes effect for either kind of report. It lets CorePack adapt the depth
  // and selects the version of our own reports.
  n->iFeedbackVersion = fb.ucVersion;
  OXE_NetATE_NMI_SetMode(&n->stNmi, fb.ucVersion);
  OXE_NetATE_NetCtrl_SetVersion(&n->stCtrl, fb.ucVersion);
  // Only an 'S' report feeds the controller; another kind ends here, already claimed.
  if (fb.ucName != 'S') return OXE_NETATE_OK;
  OXE_NMI_PAIR table[OXE_NMI_PAIRS];
  int32_t total = 0;
  for (int k = 0; k < OXE_FEEDBACK_CATEGORIES; ++k) {
    table[k] = OXE_NMI_PAIR{fb.ausBurstCount[k], fb.ausBurstShare[k]};
    table[10 + k] = OXE_NMI_PAIR{fb.ausRunCount[k], fb.ausRunShare[k]};
    // The total covers the burst shares alone; the run shares are passed in the table but not
    // added.
    total += fb.ausBurstShare[k];
  }
  OXE_NetATE_NetCtrl_PutNetModelInfo(&n->stCtrl, table, total);
  const int32_t ret =
      OXE_NetATE_NetCtrl_Step(&n->stCtrl, fb.ucVersion, fb.usLastSeq, n->usLastSentSeq.load());
  // The history is recorded even when the step fails, and the step's result is returned
  // afterwards.
  OXE_NetATE_NetCtrl_RecordHistory(&n->stCtrl);
  return ret;
}

// The core argument is an OXE_NETATE_RTP_LINK, not the handle itself. A null handle inside the
// link is caught by the entry check further on.
int32_t HookPut(void* core, const uint8_t* app, uint32_t length, int32_t* claimed) {
  const OXE_NETATE_RTP_LINK* link = static_cast<const OXE_NETATE_RTP_LINK*>(core);
  if (link == nullptr) return OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NULL);
  return OXE_AdaptNetATE_PutRtcpForIdentify(link->pstHandle, app, length, claimed);
}

int32_t HookGet(void* core, OXE_Packet* packet, uint32_t* version) {
  const OXE_NETATE_RTP_LINK* link = static_cast<const OXE_NETATE_RTP_LINK*>(core);
  if (link == nullptr || link->pstSession == nullptr || version == nullptr) return 0;
  int32_t compound = 0;
  // The remote SSRC of the session names the stream the report is about. An error and an empty
  // report both come back as 0, meaning no packet.
  if (OXE_AdaptNetATE_GetRtcpApp(link->pstHandle, packet, link->pstSession->uiRemoteSsrc,
                                 &compound) != 0) {
    return 0;
  }
  *version = packet->aucData[0] & 0x1Fu;
  return 1;
}

constexpr OXE_RTP_CORE_HOOKS kHooks = {&HookPut, &HookGet};

}  // namespace

extern "C" {

int32_t OXE_AdaptNetATE_Create(OXE_ADAPT_NETATE_HANDLE** handle) {
  if (handle == nullptr) return OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NULL);
  *handle = nullptr;
  OXE_ADAPT_NETATE_HANDLE* h = new (std::nothrow) OXE_ADAPT_NETATE_HANDLE();
  OXE_NETATE_STRU* n = new (std::nothrow) OXE_NETATE_STRU();
  // Either allocation may have failed alone; deleting the null one does nothing.
  if (h == nullptr || n == nullptr) {
    delete h;
    delete n;
    return OXE_NETATE_ADAPT_NO_MEMORY;
  }
  OXE_NetATE_NMI_Init(&n->stNmi);
  // Starting rate until OXE_AdaptNetATE_SetParams or OXE_AdaptNetATE_SetFrequency supplies
  // another. This and the minimum delay come after the init call so that it cannot overwrite them.
  OXE_NetATE_NMI_SetRecvRate(&n->stNmi, 16000);
  n->stNmi.uiMinDelay = kMinDelayUnset;
  // Runs before the controller is initialised, so this failure path has no controller state to
  // release.
  if (OXE_Red_Create(&n->pstRed) != 0 || n->pstRed == nullptr) {
    delete h;
    delete n;
    return OXE_NETATE_ADAPT_NO_MEMORY;
  }
  OXE_NetATE_NetCtrl_Init(&n->stCtrl);
  n->uiPacketMs = OXE_NETATE_PACKET_MS;
  n->pfnClock = &NetATE_GetTimeMs;
  // Set once the parts are ready, since the entry check lets calls through on this flag.
  n->ucInit = 1;
  h->pstInst = n;
  h->pfnClock = n->pfnClock;
  *handle = h;
  return OXE_NETATE_OK;
}

// Releases the controller and redundancy parts before the instance that holds them. The caller's
// pointer is dangling afterwards, and no other call may still be using the handle.
void OXE_AdaptNetATE_Delete(OXE_ADAPT_NETATE_HANDLE* h) {
  if (h == nullptr) return;
  if (h->pstInst != nullptr) {
    OXE_NetATE_NetCtrl_Delete(&h->pstInst->stCtrl);
    OXE_Red_Destroy(h->pstInst->pstRed);
    delete h->pstInst;
  }
  delete h;
}

int32_t OXE_AdaptNetATE_RegCodecCallback(OXE_ADAPT_NETATE_HANDLE* h, OXE_NETATE_SET_CODEC_FN set,
                                         OXE_NETATE_GET_CODEC_FN get, void* user) {
  OXE_NETATE_STRU* n = nullptr;
  const int32_t ret = Check(h, &n);
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  OXE_NetATE_NetCtrl_RegCodec(&n->stCtrl, set, get, user);
  return OXE_NETATE_OK;
}

// Works in steps, and an error returns at once with the earlier steps still applied. In mode 0 a
// rejected parameter set can therefore leave the new depth in place, and a failed codec query
// leaves iCtrlMode changed but iFeedbackMode not.
int32_t OXE_AdaptNetATE_SetParams(OXE_ADAPT_NETATE_HANDLE* h, const OXE_NETATE_PARAMS_STRU* p) {
  OXE_NETATE_STRU* n = nullptr;
  int32_t ret = Check(h, &n);
  if (ret == 0 && p == nullptr) ret = OXE_NETATE_ERR_NULL;
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  NETATE_LOG(NETATE_MOD_RTP, 2, "OXE_AdaptNetATE_SetParams-->");
  if (p->iMode < 0 || p->iMode > 1) return OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_PARAM);
  // A fixed depth of 0 to 3 applies in mode 0 only; in mode 1 CorePack takes the depth from the
  // controller.
  if (p->iMode == 0) {
    if (p->iRedDepth < 0 || p->iRedDepth > 3) return OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_PARAM);
    OXE_Red_SetDepth(n->pstRed, static_cast<uint32_t>(p->iRedDepth));
  }
  ret = OXE_NetATE_NetCtrl_SetParams(&n->stCtrl, p);
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  n->iCtrlMode = p->iMode;
  OXE_SendCodecInfo codec;
  ret = OXE_NetATE_NetCtrl_GetCodecInfo(&n->stCtrl, &codec);
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  OXE_NetATE_NMI_SetRecvRate(&n->stNmi, codec.iSampleFreq);
  n->iFeedbackMode = p->iMode;
  return OXE_NETATE_OK;
}

// Switches control and feedback together and leaves the depth alone, so going from 1 to 0 keeps
// the last depth the controller chose.
int32_t OXE_AdaptNetATE_SetMode(OXE_ADAPT_NETATE_HANDLE* h, int32_t mode) {
  OXE_NETATE_STRU* n = nullptr;
  int32_t ret = Check(h, &n);
  if (ret == 0 && (mode < 0 || mode > 1)) ret = OXE_NETATE_ERR_PARAM;
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  n->iCtrlMode = mode;
  n->iFeedbackMode = mode;
  return OXE_NETATE_OK;
}

int32_t OXE_AdaptNetATE_GetParams(OXE_ADAPT_NETATE_HANDLE* h, OXE_NETATE_PARAMS_STRU* p) {
  OXE_NETATE_STRU* n = nullptr;
  int32_t ret = Check(h, &n);
  if (ret == 0 && p == nullptr) ret = OXE_NETATE_ERR_NULL;
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  *p = n->stCtrl.stParams;
  // The stored parameter is replaced by the depth in use, which the controller may have moved
  // since it was set.
  p->iRedDepth = static_cast<int32_t>(OXE_Red_GetDepth(n->pstRed));
  return OXE_NETATE_OK;
}

int32_t OXE_AdaptNetATE_SetREDPt(OXE_ADAPT_NETATE_HANDLE* h, int32_t pt) {
  OXE_NETATE_STRU* n = nullptr;
  int32_t ret = Check(h, &n);
  // A payload type has 7 bits, so 0 to 127 pass. The bit test rejects 128, and the upper bound
  // catches values such as 256, whose bit 7 is clear.
  if (ret == 0 && (pt < 0 || (pt & 0x80) != 0 || pt > 0xFF)) ret = OXE_NETATE_ERR_PARAM;
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  OXE_Red_SetPayloadType(n->pstRed, static_cast<uint8_t>(pt));
  return OXE_NETATE_OK;
}

int32_t OXE_AdaptNetATE_SetREDMode(OXE_ADAPT_NETATE_HANDLE* h, int32_t mode) {
  OXE_NETATE_STRU* n = nullptr;
  int32_t ret = Check(h, &n);
  if (ret == 0 && (mode < 0 || mode > 1)) ret = OXE_NETATE_ERR_PARAM;
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  OXE_Red_SetMode(n->pstRed, static_cast<uint32_t>(mode));
  return OXE_NETATE_OK;
}

// Apart from the null error, codes are returned here without the adapter wrapping the other calls
// use, so callers must compare them differently.
int32_t OXE_AdaptNetATE_SetNetDelay(OXE_ADAPT_NETATE_HANDLE* h, int32_t delay) {
  OXE_NETATE_STRU* n = nullptr;
  const int32_t ret = Check(h, &n);
  if (ret == OXE_NETATE_ERR_NULL) return OXE_NETATE_ADAPT_CODE(ret);
  if (ret != 0) return ret;
  if (delay < 0) return OXE_NETATE_ERR_PARAM;
  return OXE_NetATE_NetCtrl_SetNetDelay(&n->stCtrl, delay, n->iFeedbackVersion.load());
}

int32_t OXE_AdaptNetATE_GetRedDepth(OXE_ADAPT_NETATE_HANDLE* h, uint32_t* largest,
                                    uint32_t* current) {
  OXE_NETATE_STRU* n = nullptr;
  int32_t ret = Check(h, &n);
  if (ret == 0 && (largest == nullptr || current == nullptr)) ret = OXE_NETATE_ERR_NULL;
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  *largest = OXE_Red_GetMaxDepth(n->pstRed);
  *current = OXE_Red_GetDepth(n->pstRed);
  return OXE_NETATE_OK;
}

int32_t OXE_AdaptNetATE_GetRecvRedDepth(OXE_ADAPT_NETATE_HANDLE* h, uint32_t* depth) {
  OXE_NETATE_STRU* n = nullptr;
  int32_t ret = Check(h, &n);
  if (ret == 0 && depth == nullptr) ret = OXE_NETATE_ERR_NULL;
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  *depth = OXE_Red_GetRecvDepth(n->pstRed);
  return OXE_NETATE_OK;
}

// Resets the redundancy part only; the mode, the peer's version, the measurements and the
// controller keep their state.
int32_t OXE_AdaptNetATE_Reset(OXE_ADAPT_NETATE_HANDLE* h) {
  OXE_NETATE_STRU* n = nullptr;
  const int32_t ret = Check(h, &n);
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  OXE_Red_Reset(n->pstRed);
  return OXE_NETATE_OK;
}

int32_t OXE_AdaptNetATE_SetPacketDuration(OXE_ADAPT_NETATE_HANDLE* h, uint32_t ms) {
  OXE_NETATE_STRU* n = nullptr;
  const int32_t ret = Check(h, &n);
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  // Only the redundancy part learns the duration; feedback packets report uiPacketMs.
  OXE_Red_SetPacketDuration(n->pstRed, ms);
  return OXE_NETATE_OK;
}

int32_t OXE_AdaptNetATE_GetLossHistory(OXE_ADAPT_NETATE_HANDLE* h, OXE_NETATE_LOSS_HISTORY* out) {
  OXE_NETATE_STRU* n = nullptr;
  int32_t ret = Check(h, &n);
  if (ret == 0 && out == nullptr) ret = OXE_NETATE_ERR_NULL;
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  *out = n->stCtrl.stHistory;
  return OXE_NETATE_OK;
}

// Both figures are the occupancy of the reorder stage, not a time in ms.
int32_t OXE_AdaptNetATE_GetReorderDelay(OXE_ADAPT_NETATE_HANDLE* h, uint32_t* largest,
                                        uint32_t* current) {
  OXE_NETATE_STRU* n = nullptr;
  int32_t ret = Check(h, &n);
  if (ret == 0 && (largest == nullptr || current == nullptr)) ret = OXE_NETATE_ERR_NULL;
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  *largest = OXE_Red_GetMaxOccupancy(n->pstRed);
  *current = OXE_Red_GetOccupancy(n->pstRed);
  return OXE_NETATE_OK;
}

int32_t OXE_AdaptNetATE_SetFrequency(OXE_ADAPT_NETATE_HANDLE* h, int32_t rate) {
  OXE_NETATE_STRU* n = nullptr;
  const int32_t ret = Check(h, &n);
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  // Replaces the rate that OXE_AdaptNetATE_SetParams took from the codec; whichever call comes
  // last wins.
  OXE_NetATE_NMI_SetRecvRate(&n->stNmi, rate);
  return OXE_NETATE_OK;
}

int32_t OXE_AdaptNetATE_Pack(OXE_ADAPT_NETATE_HANDLE* h, OXE_Packet* packet) {
  OXE_NETATE_STRU* n = nullptr;
  int32_t ret = Check(h, &n);
  if (ret == 0 && packet == nullptr) ret = OXE_NETATE_ERR_NULL;
  if (ret == 0) ret = CorePack(n, packet);
  // Success goes through the wrapping macro too, so it has to map 0 to 0; HookGet relies on that
  // when it tests for a non-zero result.
  return OXE_NETATE_ADAPT_CODE(ret);
}

int32_t OXE_AdaptNetATE_Parse(OXE_ADAPT_NETATE_HANDLE* h, OXE_Packet* packet) {
  OXE_NETATE_STRU* n = nullptr;
  int32_t ret = Check(h, &n);
  if (ret == 0 && packet == nullptr) ret = OXE_NETATE_ERR_NULL;
  if (ret == 0) ret = CoreParse(n, packet);
  return OXE_NETATE_ADAPT_CODE(ret);
}

int32_t OXE_AdaptNetATE_GetPacket(OXE_ADAPT_NETATE_HANDLE* h, OXE_Packet* out) {
  OXE_NETATE_STRU* n = nullptr;
  int32_t ret = Check(h, &n);
  if (ret == 0 && out == nullptr) ret = OXE_NETATE_ERR_NULL;
  if (ret != 0) return OXE_NETATE_ADAPT_CODE(ret);
  uint32_t length = 0;
  uint32_t ready = 0;
  OXE_Red_Release(n->pstRed, out, &length, &ready);
  // Having no packet ready is an ordinary outcome with its own code; the length and type of out
  // are set only when one is released.
  if (ready == 0) return OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NOTHING);
  out->uiDataLen = length;
  // The packet keeps the time it came off the network (the release wrote it
  // as the receive time): the engine's jitter buffer measures network delay
  // and jitter from it. When the receive round that released it ran is a
  // matter of the render pulls that wake that round, not of the network.
  out->uiArrivalTime = out->uiRecvTime;
  out->enPackType = OXE_PACK_RTP;
  return OXE_NETATE_OK;
}

int32_t OXE_AdaptNetATE_GetRtcpApp(OXE_ADAPT_NETATE_HANDLE* h, OXE_Packet* packet,
                                   uint32_t mediaSsrc, int32_t* compound) {
  OXE_NETATE_STRU* n = nullptr;
  int32_t ret = Check(h, &n);
  if (ret == 0 && (packet == nullptr || compound == nullptr)) ret = OXE_NETATE_ERR_NULL;
  if (ret == 0) ret = CoreGetRtcpApp(n, packet, mediaSsrc, compound);
  return OXE_NETATE_ADAPT_CODE(ret);
}

int32_t OXE_AdaptNetATE_PutRtcpForIdentify(OXE_ADAPT_NETATE_HANDLE* h, const uint8_t* app,
                                           uint32_t length, int32_t* claimed) {
  OXE_NETATE_STRU* n = nullptr;
  // Cleared before the handle check, so a caller that ignores the error still sees the packet as
  // unclaimed.
  if (claimed != nullptr) *claimed = 0;
  int32_t ret = Check(h, &n);
  if (ret == 0 && (app == nullptr || claimed == nullptr)) ret = OXE_NETATE_ERR_NULL;
  if (ret == 0) ret = CorePutRtcp(n, app, length, claimed);
  return OXE_NETATE_ADAPT_CODE(ret);
}

// The table has static storage, so the pointer stays valid and must not be freed. The hooks expect
// an OXE_NETATE_RTP_LINK as their core argument.
const OXE_RTP_CORE_HOOKS* OXE_AdaptNetATE_RtpHooks(void) { return &kHooks; }

}  // extern "C"
