/*
 * Feeds a viewer's received packets to the engine adapter and puts the decoded pictures into the
 * frame ring. Init fills one QELPARAM record, then opens and starts the decoder with it, and
 * DecodeFrame passes packets in with the same record. The engine answers through two static
 * callbacks that get the record back from their user value: one checks a picture against the
 * current slot and inserts it, the other sends outgoing packets to the dispatcher. Uninit stops
 * the render, then the decoder, then closes the channel, and the destructor runs it as well. The
 * time of the last black check is shared by all decoders.
 */
#include "dataconf/screenshare/ss_decoder.h"

#include <atomic>
#include <cstring>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_system.h"
#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_signal.h"

namespace {

// One black-check time stamp for the whole process: the check costs a pass
// over the picture, so all decoders together do it at most once a second.
std::atomic<uint32_t> g_lastBlackCheck{0};
// Tells "no check yet" apart from a stamp of 0, so the first picture is checked whatever the tick
// count is.
std::atomic<bool> g_blackChecked{false};

constexpr uint32_t kHookTypeDecoder = 15;
// These are positions in the caller's rates array, not rates, so an array that is passed in must
// reach at least index 6.
constexpr uint32_t kRateRemoteMax = 0;
constexpr uint32_t kRateMax = 5;
constexpr uint32_t kRateMin = 6;

const char* const kSteps[] = {"init params",         "open oxe decoder",
                              "create oxe decoder(rtp-rtcp)", "start oxe render",
                              "stop oxe decoder",    "start oxe decoder(rtp-rtcp)"};

// Steps count from 1 to 6, and any other number would read outside kSteps. The temporary log line
// comes back as an lvalue so the caller can go on appending; it lives until the end of that full
// statement, so the reference must not be kept.
MC_Log_Line& DecStepLine(MC_Log_Line&& line, uint32_t step) {
  line << "[TCSS][Viewer][DEC][Step][" << step << "/6][" << kSteps[step - 1] << "]";
  return line;
}
#define SS_DEC_STEP(level, step) DecStepLine(MC_LOG(level), (step))

// Bits per pixel by ring format index, 0 for an unknown index. The 12 is an average over the
// planes, so multiply by the pixel count before dividing by 8: 1920 x 1080 x 12 / 8 = 3110400
// bytes.
uint32_t DecBitsOfFormat(uint32_t index) {
  static const uint32_t kBits[] = {32, 32, 24, 16, 12};
  return index < 5 ? kBits[index] : 0;
}

// The engine's colour format as the ring's format index; false for a
// format the ring does not carry.
bool FormatIndex(uint32_t color, uint32_t* index) {
  switch (color) {
    case SS_DEC_COLOR_I420: *index = SS_FRAME_FORMAT_I420; return true;
    case SS_DEC_COLOR_ARGB: *index = 1; return true;
    case SS_DEC_COLOR_BGRA: *index = 0; return true;
    // The index is left as the caller set it, so it means nothing unless the result is true.
    default: return false;
  }
}

// Logs the missing adapter here, which leaves the callers only the choice of their own error code.
CSsQELAdapter* DecAdapter(const char* text) {
  CSsQELAdapter* adapter = CSsQELAdapter::GetInstance();
  if (adapter == nullptr) MC_LOG(MC_LOG_ERROR) << "[TCSS]" << text;
  return adapter;
}

}  // namespace

// Clearing the flag is what makes the next picture due at once, whatever the clock says.
void CSsDecoderQel::ResetBlackCheckForTesting() {
  g_blackChecked = false;
  g_lastBlackCheck = 0;
}

// Uninit takes null handles as "never opened", so the record must be zero before anything else can
// happen to it, including destruction without Init.
CSsDecoderQel::CSsDecoderQel() { memset(&m_qelParam, 0, sizeof(m_qelParam)); }

CSsDecoderQel::~CSsDecoderQel() {
  Uninit();
  memset(&m_qelParam, 0, sizeof(m_qelParam));
}

// The whole record is filled before DecoderOpen sees it. The steps are open, render start for
// method 1, decoder start, and a failing step undoes the earlier ones before the error is
// returned. Adapter and params are tested before the record is touched, so those two failures
// leave it as it was.
uint32_t CSsDecoderQel::Init(const SsDecoderInitParams* params, CSsFrameData* frameData,
                             CSsDispatcher* dispatcher) {
  CSsQELAdapter* adapter = DecAdapter("E== CSsDecoderQel::Init, pQelAdapter is null");
  if (adapter == nullptr) return SS_QEL_ERR_FAILED;
  if (params == nullptr) return SS_QEL_ERR_FAILED;
  QELPARAM& p = m_qelParam;
  p.pFrameData = frameData;
  p.pDispatcher = dispatcher;
  p.pDecoder = this;
  static const uint32_t kNoRates[SS_DEC_RATE_WORDS] = {};
  // Without a rates array all bit rates in the record become 0.
  const uint32_t* rates = params->rates != nullptr ? params->rates : kNoRates;
  SS_DEC_STEP(MC_LOG_INFO, 1) << "[pFrameData:" << SsQelLogHandle(frameData)
                              << ", pDispatcher:" << SsQelLogHandle(dispatcher) << ", minbitrate:" << rates[kRateMin]
                              << ", maxbitrate:" << rates[kRateMax] << ", width:" << params->width
                              << ", height:" << params->height << ", dering:" << params->dering
                              << ", bCooperateDetect: " << params->bCooperateDetect
                              << ", uiEnableRedundant: " << params->uiEnableRedundant << "]";
  const SsCodecCapability* reference = nullptr;
  uint16_t recorded = 0;
  // A null codec list counts as an empty one: the loop is skipped, no decoder is recorded and the
  // flags below stay 0.
  const uint32_t count = params->codecs != nullptr ? params->codecCount : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const SsCodecCapability& entry = params->codecs[i];
    MC_LOG(MC_LOG_INFO) << "[TCSS][decoder num:" << i << ", codec type = " << entry.eType
                        << ", MFS = " << entry.dwMFS << ", MBPS = " << entry.dwMMBPS
                        << ", pt = " << static_cast<uint32_t>(entry.ucPT)
                        << ", fec = " << static_cast<uint32_t>(entry.ucSecVersion)
                        << ", anti-netloss flag = " << static_cast<uint32_t>(entry.ucNetworkFlag)
                        << ", svc level = " << static_cast<uint32_t>(entry.ucSVCLevel)
                        << ", HARQ extension header id  = " << static_cast<uint32_t>(entry.ucHaqHeadID) << "]";
    m_dwCodecType = entry.eType;
    if (entry.eType > 4) {
      MC_LOG(MC_LOG_WARNING) << "[TCSS]W== CSsDecoderQel::Init() the codec type(" << entry.eType << ") is invalid.";
      continue;
    }
    if (entry.eType == 0) continue;
    if (recorded >= SS_QEL_MAX_DECODERS) continue;  // the record holds no more entries
    // Types 1 and 2 give kind 0, type 3 gives kind 3 and type 4 gives kind 2. Types 0 and above 4
    // have been skipped by now.
    const uint32_t kind = entry.eType <= 2 ? 0 : (entry.eType == 3 ? 3 : 2);
    p.decPayloadTypes[recorded] = entry.ucPT;
    p.decKinds[recorded] = kind;
    ++recorded;
    // The first recorded entry is the reference until one of type 3 or 4 arrives, and the last of
    // those wins. The types 1, 3, 2 end with the entry of type 3; the types 1, 2 end with the
    // entry of type 1.
    if (reference == nullptr || entry.eType >= 3) reference = &entry;
  }
  const uint8_t flags = reference != nullptr ? reference->ucNetworkFlag : 0;
  // Bit 0 of the flags decides whether the header id is used. Flags are 0 when there is no
  // reference, so the pointer is not followed in that case.
  p.harqId = (flags & 1) != 0 ? reference->ucHaqHeadID : 0;
  // With redundancy switched off the mode is 2 whatever the flags say. Switched on, bit 1 of the
  // flags gives 0 and its absence gives 1.
  p.redundancyMode = params->uiEnableRedundant == 0 ? 2 : ((flags & 2) != 0 ? 0 : 1);
  p.decoderCount = recorded;
  p.decOutputHook = &CSsDecoderQel::DecoderOutputDataCallbackQel;
  p.msgCallback = m_callback;
  p.msgUserData = m_user;
  p.decMaxWidth = params->width;
  p.decMaxHeight = params->height;
  p.decChannelMode = 0;
  p.bDering = params->dering;
  p.bCooperateDetect = params->bCooperateDetect;
  p.renderMethod = params->renderMethod;
  p.surfaceViewHandle = params->surfaceViewHandle;
  if (params->surfaceId != nullptr) {
    // Copies at most one byte less than the field holds. The last byte stays zero from the
    // constructor, which ends the string even when the id is cut off.
    strncpy(p.surfaceId, params->surfaceId, sizeof(p.surfaceId) - 1);
  }
  p.encChannelMode = 2;
  p.outputProc = &CSsDecoderQel::EncoderOutputDataCallbackQel;
  p.bitRate = rates[kRateRemoteMax];
  p.maxBandwidth = rates[kRateMax];
  p.minBitRate = rates[kRateMin];

  // A failed open is followed by a close as well, with the same record.
  if (adapter->DecoderOpen(&p) != 0) {
    adapter->DecoderClose(&p);
    return SS_QEL_ERR_FAILED;
  }
  SS_DEC_STEP(MC_LOG_INFO, 3) << "[decoder channel:" << SsQelLogHandle(p.hDecChannel) << "]";
  if (p.renderMethod == 1) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]QEL render method";
    if (adapter->RenderStart(&p) != 0) {
      adapter->DecoderClose(&p);
      return SS_QEL_ERR_FAILED;
    }
  }
  if (adapter->DecoderStart(&p, false) != 0) {
    // The render was started only for method 1, so it is stopped under the same condition, and
    // before the channel is closed.
    if (p.renderMethod == 1) adapter->RenderStop(&p);
    adapter->DecoderClose(&p);
    return SS_QEL_ERR_FAILED;
  }
  SS_DEC_STEP(MC_LOG_INFO, 6) << "[decoder channel:" << SsQelLogHandle(p.hDecChannel) << "]";
  return 0;
}

// Stops at the first step that fails and returns the error, so the later steps have not run and
// the counters keep their values. The render goes first, while the decoder channel is still open.
uint32_t CSsDecoderQel::Uninit() {
  CSsQELAdapter* adapter = DecAdapter("E== CSsDecoderQel::Uninit, pQelAdapter is null");
  if (adapter == nullptr) return SS_QEL_ERR_FAILED;
  QELPARAM& p = m_qelParam;
  // Lets the destructor call this for a decoder that was never opened, without reaching the
  // adapter's stop and close calls.
  if (p.hDecChannel == nullptr && p.hRender == nullptr) return 0;  // never opened, or closed already
  if (p.renderMethod == 1 || p.renderMethod == 2) {
    if (adapter->RenderStop(&p) != 0) return SS_QEL_ERR_FAILED;
    MC_LOG(MC_LOG_INFO) << "[TCSS][Viewer][Stop][render Handle:" << SsQelLogHandle(p.hRender) << "]";
  }
  if (adapter->DecoderStop(&p) != 0) return SS_QEL_ERR_FAILED;
  MC_LOG(MC_LOG_INFO) << "[TCSS][Viewer][Stop][decoder channel:" << SsQelLogHandle(p.hDecChannel) << "]";
  if (adapter->DecoderClose(&p) != 0) return SS_QEL_ERR_FAILED;
  MC_LOG(MC_LOG_INFO) << "[TCSS][Viewer][Stop][destory oxe decoder(rtp-rtcp)][decoder channel:"
                      << SsQelLogHandle(p.hDecChannel) << "]";
  // Reached only after all steps succeeded, so a new Init starts counting from zero and with no
  // black result from the previous stream.
  dwRtpInputCount = dwRtpInputFailCount = dwRtcpInputCount = dwRtcpInputFailCount = 0;
  dwFrameOutputCount = dwFrameOutputFailCount = 0;
  dwBlackState = SS_DEC_BLACK_UNCHECKED;
  return 0;
}

// Only the low byte of the type counts. Of 3 to 6, the odd values are media (RTP) and the even
// ones control (RTCP): 0x104 is read as 4 and goes in as control. The result of the input picks
// the counter that is raised.
uint32_t CSsDecoderQel::DecodeFrame(const uint8_t* pdu, uint32_t size, uint32_t type) {
  if (pdu == nullptr) return SS_ERR_NULL_ARG;
  const uint32_t pduType = type & 0xFF;
  bool control = true;
  if (pduType < 3 || pduType > 6) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsDecoderQel::DecodeFrame, package type error. current package type is: "
                         << pduType;
  } else {
    control = (pduType % 2) == 0;
  }
  CSsQELAdapter* adapter = CSsQELAdapter::GetInstance();
  // A missing adapter becomes an ordinary failure code here, so the packet is still logged and
  // counted as failed below.
  const uint32_t result = adapter != nullptr
                              ? static_cast<uint32_t>(adapter->InputData(&m_qelParam, pdu, size, control ? 1 : 0, 0))
                              : static_cast<uint32_t>(SS_QEL_ERR_NO_RECORD);
  if (result == 0) {
    MC_LOG_OPER(MC_LOG_DEBUG) << "[TCSS]CSsDecoderQel::DecodeFrame, input binary code stream success. bIsRTCP: "
                              << (control ? "true" : "false") << ", dwLen: " << size;
  } else {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsDecoderQel::DecodeFrame, input binary code stream failed, ret: " << result;
  }
  if (control) {
    // The conditional yields the counter itself, not a copy, so exactly one of the two is raised.
    ++(result == 0 ? dwRtcpInputCount : dwRtcpInputFailCount);
  } else {
    ++(result == 0 ? dwRtpInputCount : dwRtpInputFailCount);
  }
  return result;
}

// Called by the engine for each decoded picture. Every path returns 0, so a rejected picture does
// not reach the engine as an error; it is missing from dwFrameOutputCount instead.
int32_t CSsDecoderQel::DecoderOutputDataCallbackQel(uint64_t user, uint64_t pictureId, void* data) {
  if (data == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsDecoderQel::DecoderOutputDataCallbackQel, data is null";
    return 0;
  }
  SsQelPicture picture;
  // The description is copied once, and all checks and later uses read this copy, so the values
  // that were tested are the values stored in the slot.
  memcpy(&picture, data, sizeof(picture));
  MC_LOG_OPER(MC_LOG_DEBUG) << "[TCCD]CSsDecoderQel::DecoderOutputDataCallbackQel,[View] UserID = "
                            << SsQelLogHandle(QelParamOf(user)) << ", ePID = " << pictureId
                            << ", dataLen = " << picture.uiDataLen << ", color format = " << picture.eVideoFormat
                            << ", width = " << picture.uiWidth << ", height = " << picture.uiHeight;
  QELPARAM* param = QelParamOf(user);
  if (param == nullptr || param->pFrameData == nullptr) return 0;
  SsFrameSlot* slot = param->currentFrameSlot;
  if (slot == nullptr || slot->pBuffer == nullptr) return 0;
  uint32_t index = 0;
  const bool known = FormatIndex(picture.eVideoFormat, &index);
  // The picture as described must fit the slot it was decoded into, at its
  // bit depth and in 64 bits, before the ring is told it holds it.
  const uint64_t described =
      known ? static_cast<uint64_t>(picture.uiWidth) * picture.uiHeight * DecBitsOfFormat(index) / 8u : 0;
  // The reported length alone is not enough, because it could be small while width and height
  // describe more than the slot holds. For an unknown format the described size is 0, and just the
  // length and the two side limits apply.
  if (slot->dwSize < picture.uiDataLen || picture.uiWidth > param->decMaxWidth ||
      picture.uiHeight > param->decMaxHeight || described > slot->dwSize) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsDecoderQel::DecoderOutputDataCallbackQel, size error. signal width: "
                         << param->decMaxWidth << ", height: " << param->decMaxHeight << ", len: " << slot->dwSize
                         << ", uiWidth: " << picture.uiWidth << ", uiHeight: " << picture.uiHeight
                         << ", uiDataLen: " << picture.uiDataLen;
    return 0;
  }
  CSsDecoder* decoder = static_cast<CSsDecoder*>(param->pDecoder);
  if (decoder == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS] CSsDecoderQel::DecoderOutputDataCallbackQel NULL == qelParam->pDecoder";
    return 0;
  }
  if (known) {
    const uint32_t result = SetDecFrame(picture.uiWidth, picture.uiHeight, index, slot, param->pFrameData, decoder);
    if (result != 0) {
      MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsDecoderQel::DecoderOutputDataCallbackQel, set decoder buffer failed. "
                              "error code is "
                           << result;
      return 0;
    }
  }
  MC_LOG_OPER(MC_LOG_DEBUG) << "[TCCD]CSsDecoderQel::DecoderOutputDataCallbackQel,[View] call back output data "
                               "success.pBuffer:"
                            << SsQelLogHandle(slot->pBuffer);
  ++decoder->dwFrameOutputCount;
  return 0;
}

// Describes the picture in its slot, runs the black check when it is due and then inserts the
// slot. The pixels are not copied, since the decoder has already written them to the slot's
// buffer.
uint32_t CSsDecoderQel::SetDecFrame(uint32_t width, uint32_t height, uint32_t formatIndex, SsFrameSlot* slot,
                                    CSsFrameData* ring, CSsDecoder* decoder) {
  const uint32_t bits = DecBitsOfFormat(formatIndex);
  slot->dwWidth = width;
  slot->dwHeight = height;
  slot->dwFormat = formatIndex;
  slot->dwBitCount = bits;
  // The division drops the remainder on purpose of the planar case: 12 / 8 is 1, so the line size
  // is the width, the pitch of the luma plane. At 32 bits, a width of 1920 gives 7680.
  slot->dwLineSize = width * (bits / 8);
  const uint32_t now = get_tick_count();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // it is 512 ms.
  const bool due = !g_blackChecked.load() || now - g_lastBlackCheck.load() >= SS_DEC_BLACK_CHECK_MS;
  if (due) {
    g_blackChecked = true;
    // Stored before the pass over the picture, so another decoder that gets here while the pass is
    // running finds the check not due.
    g_lastBlackCheck = now;
    const int black = IsBlackFrameInBuffer(slot->pBuffer, slot->dwSize, static_cast<int32_t>(formatIndex),
                                           static_cast<int32_t>(width), static_cast<int32_t>(height),
                                           static_cast<int32_t>(slot->dwLineSize));
    if (black != 0) {
      // The result belongs to the decoder whose picture was checked. The others keep their last
      // state until a check falls on one of their own pictures.
      decoder->dwBlackState = SS_DEC_BLACK_YES;
      MC_LOG(MC_LOG_WARNING) << "[TCSS]=== CSsDecoder::SetDecFrame, Black Detected! " << width << "*" << height
                             << ", Format:" << formatIndex;
    } else {
      decoder->dwBlackState = SS_DEC_BLACK_NO;
    }
  }
  slot->dwTime = now;
  // Insertion comes last because the ring must receive a slot whose size, format and time are
  // already filled in.
  const uint32_t result = ring->SetFrameInserted(slot);
  if (result != 0) {
    MC_LOG_OPER(MC_LOG_ERROR) << "[TCCD]CSsDecoder::SetDecFrame, set frame failed. error code is: " << result;
  }
  return result;
}

// Wraps the engine's outgoing bytes in a packet for the dispatcher. The RTCP and key frame
// arguments are only logged.
int32_t CSsDecoderQel::EncoderOutputDataCallbackQel(uint64_t user, uint32_t isRtcp, const uint8_t* data,
                                                    uint32_t length, uint32_t keyFrame) {
  MC_LOG_OPER(MC_LOG_DEBUG) << "[TCCD]CSsDecoderQel::EncoderOutputDataCallbackQel UserID = "
                            << SsQelLogHandle(QelParamOf(user)) << " isRtcp = " << isRtcp << " uiLen = " << length
                            << " bKeyFrame = " << keyFrame;
  QELPARAM* param = QelParamOf(user);
  if (param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== EncoderOutputDataCallbackQel [Viewer] qelParam is nullptr.";
    return 0;
  }
  CSsDataRtcp packet;
  uint32_t result = packet.Create(data, static_cast<uint16_t>(length), 0);
  // Dispatched only if the packet could be created; otherwise the creation error is what the
  // engine gets back.
  if (result == 0) result = packet.Dispatche(param->pDispatcher);
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsDecoderQel::EncoderOutputDataCallbackQel, Dispatcher RTCP. result = " << result;
  return static_cast<int32_t>(result);
}

// The value passed in is not used; the call asks the adapter to update its maximum resolution.
uint32_t CSsDecoderQel::UpdateMaxRecvBandwidth(uint32_t /*kbps*/) {
  CSsQELAdapter* adapter = DecAdapter("E== CSsDecoderQel::UpdateMaxRecvBandwidth failed, pQelAdapter is nullptr");
  if (adapter == nullptr) return SS_QEL_ERR_NO_RECORD;
  const int32_t result = adapter->UpdateMaxResolution();
  if (result != 0) MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsDecoderQel::UpdateMaxRecvBandwidth failed, ret = " << result;
  // A negative adapter code turns into a large unsigned number, -1 into 0xFFFFFFFF, so callers
  // should test for nonzero and not for less than zero.
  return static_cast<uint32_t>(result);
}

uint32_t CSsDecoderQel::SetHookEnable(uint32_t enable) {
  CSsQELAdapter* adapter = DecAdapter("E== CSsDecoderQel::SetHookEnable failed, pQelAdapter is nullptr");
  if (adapter == nullptr) return SS_QEL_ERR_NO_RECORD;
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsDecoderQel::SetHookEnable, bEnable = " << enable;
  return static_cast<uint32_t>(adapter->SetHookEnable(&m_qelParam, enable, kHookTypeDecoder));
}

// The argument goes to the adapter untouched, so its meaning is a matter between caller and
// adapter. The result stays signed here, unlike in the methods above.
int32_t CSsDecoderQel::RenderGetSnapshot(void* argument) {
  CSsQELAdapter* adapter = DecAdapter("E== CSsDecoderQel::RenderGetSnapshot failed, pQelAdapter is nullptr");
  if (adapter == nullptr) return SS_QEL_ERR_NO_RECORD;
  const int32_t result = adapter->RenderGetSnapshot(&m_qelParam, argument);
  if (result != 0) MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsDecoderQel::RenderGetSnapshot failed, ret = " << result;
  return result;
}
