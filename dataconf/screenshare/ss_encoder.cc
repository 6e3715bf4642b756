/*
 * Runs the sharer's encoding over the engine adapter, with one QELPARAM holding the handles and
 * settings that the adapter calls work on. Init fills it, opens capture, encoder and an RTCP-only
 * decoder channel, connects the two channels and starts them. Pictures then enter through
 * EncodeFrame or SetTextureIdForEncodeFrame, and finished packets come back through
 * EncoderOutputProcCallbackQel, which wraps them and hands them to the dispatcher. The setters
 * change fields of the QELPARAM and push them to the running encoder. Uninit stops and closes
 * everything, while EncodeStop leaves the capture open.
 */
#include "dataconf/screenshare/ss_encoder.h"

#include <atomic>
#include <cstring>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_signal.h"

namespace {

// One count for the whole process, shared by all encoders and set back by any EncodeStart or
// EncodeStop. It serves only to thin out the packet log, so it is no measure of one encoder's
// traffic.
std::atomic<uint32_t> s_encoderProcCallbackCount{0};

constexpr uint32_t kKeyInterval = 1000;
constexpr uint32_t kSccQualityLevel = 4;
constexpr uint32_t kThreadNumber = 2;
constexpr uint32_t kHookTypeEncoder = 48;
constexpr uint32_t kOutputLogEvery = 1000;

// Step numbers count from 1, so step 3 reads kStartSteps[2]. The array length has to match the
// total of 8 in EncStepLine. EncodeStart writes its own lines in place of step 7.
const char* const kStartSteps[] = {"init params", "create oxe capture", "create oxe encoder(rtp-rtcp)",
                                   "create oxe decoder(rtcp-only)", "connect encoder with decoder",
                                   "start oxe capture", "start oxe encoder(rtp-rtcp)",
                                   "start oxe decoder(rtcp-only)"};
// Seven names for the total of 7. Uninit logs 1, 2, 3, 5, 6 and 7, EncodeStop logs 2, 3, 5 and 6;
// neither makes a separate disconnect call for 4.
const char* const kStopSteps[] = {"stop oxe capture", "stop oxe encoder(rtp-rtcp)", "stop oxe decoder(rtcp-only)",
                                  "disconnect encoder with decoder", "destory oxe encoder(rtp-rtcp)",
                                  "destory oxe decoder(rtcp-only)", "destory oxe capture"};

// One journal line: "[TCSS][SHAR][ENST][Step][n/total][name]" and details.
MC_Log_Line& EncStepLine(MC_Log_Line&& line, bool start, uint32_t step) {
  // The step must lie between 1 and this total, since it is used as an array index below without a
  // check.
  const uint32_t total = start ? 8 : 7;
  const char* name = start ? kStartSteps[step - 1] : kStopSteps[step - 1];
  line << "[TCSS]" << (start ? "[SHAR][ENST][Step][" : "[SHAR][ENSP][Step][") << step << "/" << total << "]["
       << name << "]";
  // The reference is to the caller's temporary log line, which lives until the end of the full
  // statement. More text can be chained with <<, but the reference must not be stored.
  return line;
}
#define SS_ENC_STEP(level, start, step) EncStepLine(MC_LOG(level), (start), (step))

// Fetches the shared adapter and logs the calling method's name when there is none. The callers
// turn a null into SS_ENC_ERR_INVALID before they touch their state.
CSsQELAdapter* Adapter(const char* who) {
  CSsQELAdapter* adapter = CSsQELAdapter::GetInstance();
  if (adapter == nullptr) MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsEncoderQel::" << who << ", pQelAdapter is null";
  return adapter;
}

// Clears the lowest bit: 1081 becomes 1080, and 1080 stays. Even sides are needed because 4:2:0
// pictures carry chroma at half the width and height.
uint32_t EncEvenDown(uint32_t v) { return v & ~1u; }

}  // namespace

// Runs on Uninit and at the end of a successful EncodeStop, so statistics for a stop log have to
// be read before either call.
void CSsEncoder::ClearCounters() {
  dwRtpSendCount = 0;
  dwRtpSendFailCount = 0;
  dwRtcpSendCount = 0;
  dwRtcpSendFailCount = 0;
  dwEncodeCount = 0;
  dwEncodeFailCount = 0;
  dwTextureFrameCount = 0;
}

// Zeroing matters beyond tidiness: null handles are how Uninit sees that nothing is open, and a
// null pEncoder tells the output callback not to count yet.
CSsEncoderQel::CSsEncoderQel() {
  memset(&m_qelParam, 0, sizeof(m_qelParam));
  MC_LOG(MC_LOG_INFO) << "[TCSS]== CSsEncoderQel::CSsEncoderQel";
}

// Uninit has to come before the memset, because it needs the handles to close the channels. It
// returns early when they are already null.
CSsEncoderQel::~CSsEncoderQel() {
  Uninit();
  memset(&m_qelParam, 0, sizeof(m_qelParam));
  MC_LOG(MC_LOG_INFO) << "[TCSS]== CSsEncoderQel::~CSsEncoderQel.";
}

// Closes in the reverse of the opening order: decoder, encoder, capture. Pass withDecoder as false
// when DecoderOpen itself failed.
void CSsEncoderQel::CloseAll(CSsQELAdapter* adapter, bool withDecoder) {
  if (withDecoder) adapter->DecoderClose(&m_qelParam);
  adapter->EncoderClose(&m_qelParam);
  adapter->CaptureClose(&m_qelParam);
}

// Arguments are checked before the first engine call, so those early returns have nothing to
// release. From CaptureOpen on, a failing step closes what was opened before it and returns an
// engine or start error.
uint32_t CSsEncoderQel::Init(const SsEncoderCaptureDesc* captureDesc, const SsEncoderInitParam* encodeParam,
                             CSsFrameData* frameData, CSsDispatcher* dispatcher, uint64_t streamId,
                             uint32_t threadLimit, uint32_t detectHigh, uint32_t customThreadType,
                             uint32_t pvc) {
  CSsQELAdapter* adapter = Adapter("Init");
  if (adapter == nullptr) return SS_ENC_ERR_INVALID;
  if (frameData == nullptr || encodeParam == nullptr || dispatcher == nullptr || captureDesc == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsEncoderQel::Init, the pFrameData is invalid.";
    return SS_ENC_ERR_INVALID;
  }
  const SsEncoderRateInfo* rate = encodeParam->rateInfo;
  if (rate == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsEncoderQel::Init, the pArsInfo is invalid.";
    return SS_ENC_ERR_INVALID;
  }
  uint32_t ringWidth = 0;
  uint32_t ringHeight = 0;
  uint32_t bitCount = 0;
  const uint32_t ringResult = frameData->GetFrameBufferInfo(&ringWidth, &ringHeight, &bitCount);
  // A ring that reports no depth is taken as 32 bits. The ring's own width and height are not used
  // further: the encode size comes from the rate info.
  if (bitCount == 0) bitCount = 32;
  if (ringResult != 0 || rate->width == 0 || rate->height == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsEncoderQel::Init, the pFrameData is invalid. dwWidth = " << rate->width
                         << ", dwHeight = " << rate->height << ", dwBitCount = " << bitCount;
    return SS_ENC_ERR_INVALID;
  }
  const SsCodecCapability* codec = encodeParam->codecDesc;
  if (codec == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsEncoderQel::Init the pCodecInfo is null.";
    return SS_ENC_ERR_NO_CODEC;
  }
  // Types 1 and 2 are H.264, 3 and 4 are H.265. Anything else is refused here because the
  // encodeType choice below would take it for one of them.
  if (codec->eType < 1 || codec->eType > 4) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsEncoderQel::Init, the codec type(" << codec->eType << ") is invalid.";
    return SS_ENC_ERR_INVALID;
  }
  m_codecIndex = codec->eType;
  // The picture size is kept in its own orientation and rounded down, so 1367x769 is stored as
  // 1366x768.
  m_Width = EncEvenDown(rate->width);
  m_Height = EncEvenDown(rate->height);
  m_BitCount = bitCount;

  QELPARAM& p = m_qelParam;
  // The flag records that the handle came from the caller. Without an external capture, both
  // fields are left for CaptureOpen to deal with.
  if (captureDesc->externalCapture != nullptr) {
    p.hCapture = captureDesc->externalCapture;
    p.bExternalCapHandle = 1;
  }
  p.capParams.uiWidth = captureDesc->width;
  p.capParams.uiHeight = captureDesc->height;
  p.capParams.uiFrameRate = captureDesc->frameRate;
  p.capParams.eRotationType = captureDesc->rotation;
  p.capParams.eCaptureSource = captureDesc->captureSource;
  MC_LOG(MC_LOG_INFO) << "[TCSS]init stCapParams uiFrameRate: " << p.capParams.uiFrameRate
                      << ", uiEnableRedundant: " << encodeParam->uiEnableRedundant;
  p.encodeType = codec->eType <= 2 ? 0 : 2;
  p.pDispatcher = dispatcher;
  p.pFrameData = frameData;
  memcpy(p.region, encodeParam->region, sizeof(p.region));
  p.shareType = encodeParam->shareType;
  p.shareStrategy = encodeParam->shareStrategy;
  p.transformSkip = encodeParam->transformSkip;
  p.bEnableHardEncoder = encodeParam->bEnableHardEncoder;
  p.bEnableBandWidthRiseCtrl = encodeParam->bEnableBandWidthRiseCtrl;
  p.encChannelMode = 0;
  p.payloadType = codec->ucPT;
  // The longer side goes in as the width: a 1080x1920 portrait share is set up as 1920x1080. The
  // later size setters do not swap, they store the sides as they get them.
  p.encodeWidth = m_Width > m_Height ? m_Width : m_Height;
  p.encodeHeight = m_Width > m_Height ? m_Height : m_Width;
  p.minFrameRate = 1;
  // A rate of 0 is raised to 1, and the upper limit is applied next. The limit holds for Init
  // only; SetEncodeMaxFramerate and the other rate setters do not apply it.
  const uint32_t frameRate = encodeParam->frameRate != 0 ? encodeParam->frameRate : 1;
  p.frameRate = frameRate < SS_ENC_MAX_INIT_FRAME_RATE ? frameRate : SS_ENC_MAX_INIT_FRAME_RATE;
  p.bitRate = rate->bitRate;
  p.minBitRate = rate->minBitRate;
  p.maxBandwidth = rate->maxBitRate;
  p.outputProc = &CSsEncoderQel::EncoderOutputProcCallbackQel;
  p.decChannelMode = 2;
  // The callback and its user value are copied as they stand now, so they must be set before Init
  // to be in place when the channels open.
  p.msgCallback = m_msgCallback;
  p.msgUserData = m_msgUser;
  p.keyInterval = kKeyInterval;
  // Bit 0 of the network flag decides whether the codec's HARQ id is used; with the bit clear the
  // id is 0.
  p.harqId = (codec->ucNetworkFlag & 1) != 0 ? codec->ucHaqHeadID : 0;
  // Redundancy switched off gives 2. Switched on, bit 1 of the network flag picks 0 when set and 1
  // when clear; a flag of 3 thus gives mode 0 plus the HARQ id, a flag of 1 gives mode 1 plus the
  // id.
  p.redundancyMode = encodeParam->uiEnableRedundant == 0 ? 2 : ((codec->ucNetworkFlag & 2) != 0 ? 0 : 1);
  p.sccQualityLevel = kSccQualityLevel;
  p.threadNum = kThreadNumber;
  p.sccHierarchical = codec->ucSVCLevel;
  p.streamId = streamId;

  MC_LOG(MC_LOG_INFO) << "[TCSS]init captureWidth: " << captureDesc->width << ", captureHeight: "
                      << captureDesc->height << ", num: " << threadLimit << ", enableDetectHigh: " << detectHigh
                      << ", customThreadType: " << customThreadType << ", enablePVC: " << pvc;
  SS_ENC_STEP(MC_LOG_INFO, true, 1) << "[width:" << m_Width << ", height:" << m_Height << ", bitcount:"
                                    << m_BitCount << ", encode type:" << p.encodeType << ", send pt:"
                                    << p.payloadType << ", MMBPS:" << codec->dwMMBPS << ", MFS:" << codec->dwMFS
                                    << ", frame rate:" << p.frameRate << ", min bitrate:" << p.minBitRate
                                    << ", max bitrate:" << p.maxBandwidth << ", bitrate:" << p.bitRate
                                    << ", HARQ id:" << p.harqId << ", dwShareStrategy:" << p.shareStrategy
                                    << ", streamid:" << streamId << "]";

  // The capture is the first thing opened, so a failure here leaves no earlier channel to close.
  if (adapter->CaptureOpen(&p) != 0) {
    SS_ENC_STEP(MC_LOG_ERROR, true, 2) << "[NULL]";
    return SS_ENC_ERR_ENGINE;
  }
  SS_ENC_STEP(MC_LOG_INFO, true, 2) << "[capture:" << SsQelLogHandle(p.hCapture) << "]";
  // On failure the encoder is closed as well, ahead of the capture, which keeps the order used by
  // CloseAll.
  if (adapter->EncoderOpen(&p) != 0) {
    SS_ENC_STEP(MC_LOG_ERROR, true, 3) << "[NULL]";
    adapter->EncoderClose(&p);
    adapter->CaptureClose(&p);
    return SS_ENC_ERR_ENGINE;
  }
  SS_ENC_STEP(MC_LOG_INFO, true, 3) << "[encoder:" << SsQelLogHandle(p.hEncChannel) << "]";
  if (adapter->DecoderOpen(&p) != 0) {
    SS_ENC_STEP(MC_LOG_ERROR, true, 4) << "[NULL]";
    CloseAll(adapter, false);
    return SS_ENC_ERR_ENGINE;
  }
  SS_ENC_STEP(MC_LOG_INFO, true, 4) << "[decoder:" << SsQelLogHandle(p.hDecChannel) << "]";
  // The journal calls this connecting the encoder with the decoder. It comes after both opens
  // because it needs both channels in the QELPARAM.
  if (adapter->EncoderSetARSParams(&p) != 0) {
    SS_ENC_STEP(MC_LOG_ERROR, true, 5) << "[NULL]";
    CloseAll(adapter, true);
    return SS_ENC_ERR_ENGINE;
  }
  SS_ENC_STEP(MC_LOG_INFO, true, 5) << "[encoder:" << SsQelLogHandle(p.hEncChannel)
                                    << ", decoder:" << SsQelLogHandle(p.hDecChannel) << "]";
  if (adapter->CaptureStart(&p) != 0) {
    SS_ENC_STEP(MC_LOG_ERROR, true, 6) << "[NULL]";
    CloseAll(adapter, true);
    return SS_ENC_ERR_ENGINE;
  }
  SS_ENC_STEP(MC_LOG_INFO, true, 6) << "[capture:" << SsQelLogHandle(p.hCapture) << "]";
  // EncodeStart cleans up after its own failure, including the capture started just above, so the
  // code is returned as it is and nothing is closed a second time.
  const uint32_t started = EncodeStart();
  if (started != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]Call EncodeStart failed! ret:" << started;
    return started;
  }
  SS_ENC_STEP(MC_LOG_INFO, true, 8) << "[decoder:" << SsQelLogHandle(p.hDecChannel) << "]";
  // Set last, once all has started. Packets the engine delivers before this line are still sent,
  // but the callback finds no encoder and leaves the counters alone.
  p.pEncoder = this;
  return 0;
}

// Can be called at any stage: with no handles it only clears the counters, and with some of them
// it logs an error and still goes through the whole sequence.
uint32_t CSsEncoderQel::Uninit() {
  CSsQELAdapter* adapter = Adapter("Uninit");
  if (adapter == nullptr) return SS_ENC_ERR_INVALID;
  QELPARAM& p = m_qelParam;
  if (p.hCapture == nullptr && p.hEncChannel == nullptr && p.hDecChannel == nullptr) {
    ClearCounters();
    return 0;  // nothing open: an encoder that never started, or a second Uninit
  }
  if (p.hCapture == nullptr || p.hEncChannel == nullptr || p.hDecChannel == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]<== CSsEncoderQel::Uninit(), hCapture:" << SsQelLogHandle(p.hCapture)
                         << ", hEncChannel:" << SsQelLogHandle(p.hEncChannel)
                         << ", hDecChannel:" << SsQelLogHandle(p.hDecChannel);
  }
  struct Step {
    const char* name;
    uint32_t number;
    int32_t result;
  };
  // The adapter calls happen while this array is being built, in the order of the rows, as a
  // braced list is evaluated from left to right. Moving a row changes the shutdown order. A
  // failing call does not hold back the ones after it, so the closes are always tried.
  Step steps[] = {{"CaptureStop", 1, adapter->CaptureStop(&p)},
                  {"EncoderStop", 2, adapter->EncoderStop(&p)},
                  {"DecoderStop", 3, adapter->DecoderStop(&p)},
                  {"EncoderClose", 5, adapter->EncoderClose(&p)},
                  {"DecoderClose", 6, adapter->DecoderClose(&p)},
                  {"CaptureClose", 7, adapter->CaptureClose(&p)}};
  // Only reporting is left at this point: all six results are already known.
  for (const Step& step : steps) {
    if (step.result != 0) {
      MC_LOG(MC_LOG_ERROR) << "[TCSS]<== CSsEncoderQel::Uninit(), " << step.name << " failed: " << step.result;
    }
    SS_ENC_STEP(step.result == 0 ? MC_LOG_INFO : MC_LOG_ERROR, false, step.number) << "[Ret:" << step.result << "]";
  }
  ClearCounters();
  // Index 5 is the CaptureClose row and has to follow it if rows are added. Failures of the other
  // five steps appear in the journal, not in the return value.
  return static_cast<uint32_t>(steps[5].result);
}

// Called by Init with the channels open and the capture running. On failure it leaves nothing
// open, so a caller must run Init again and not just repeat this call.
uint32_t CSsEncoderQel::EncodeStart() {
  CSsQELAdapter* adapter = Adapter("EncodeStart");
  if (adapter == nullptr) return SS_ENC_ERR_INVALID;
  MC_LOG(MC_LOG_INFO) << "[TCSS]==> CSsEncoderQel::EncodeStart()";
  m_framesFed = 0;
  // Starting from 0 makes the first RTP packet after a start appear in the log.
  s_encoderProcCallbackCount = 0;
  const int32_t result = adapter->EncoderStart(&m_qelParam, true);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]<== CSsEncoderQel::EncodeStart(), EncoderStart failed, hCapture"
                         << SsQelLogHandle(m_qelParam.hCapture) << ", hEncChannel"
                         << SsQelLogHandle(m_qelParam.hEncChannel) << ", hDecChannel"
                         << SsQelLogHandle(m_qelParam.hDecChannel);
    // The capture is stopped before anything is closed; then come the decoder, the encoder and the
    // capture, the order of CloseAll with its decoder.
    adapter->CaptureStop(&m_qelParam);
    adapter->DecoderClose(&m_qelParam);
    adapter->EncoderClose(&m_qelParam);
    adapter->CaptureClose(&m_qelParam);
    // Running out of memory keeps its own code so that the caller can tell it apart; other start
    // failures become SS_ENC_ERR_START.
    return result == OXE_V_ERR_NO_MEMORY ? static_cast<uint32_t>(OXE_V_ERR_NO_MEMORY) : SS_ENC_ERR_START;
  }
  adapter->DecoderStart(&m_qelParam, true);
  MC_LOG(MC_LOG_INFO) << "[TCSS]<== CSsEncoderQel::EncodeStart() iRet: " << 0;
  return 0;
}

// Ends encoding but neither stops nor closes the capture. Unlike Uninit it gives up at the first
// failing step, and in that case the counters keep their values.
uint32_t CSsEncoderQel::EncodeStop() {
  CSsQELAdapter* adapter = Adapter("EncodeStop");
  if (adapter == nullptr) return SS_ENC_ERR_INVALID;
  m_framesFed = 0;
  s_encoderProcCallbackCount = 0;
  struct Step {
    uint32_t number;
    int32_t (*run)(CSsQELAdapter*, QELPARAM*);
  };
  // The steps are stored as functions, not as results, so that the loop can return before the
  // later ones have run. The order is both stops, then both closes.
  static const Step kSteps[] = {
      {2, [](CSsQELAdapter* a, QELPARAM* p) { return a->EncoderStop(p); }},
      {3, [](CSsQELAdapter* a, QELPARAM* p) { return a->DecoderStop(p); }},
      {5, [](CSsQELAdapter* a, QELPARAM* p) { return a->EncoderClose(p); }},
      {6, [](CSsQELAdapter* a, QELPARAM* p) { return a->DecoderClose(p); }},
  };
  for (const Step& step : kSteps) {
    const int32_t result = step.run(adapter, &m_qelParam);
    SS_ENC_STEP(result == 0 ? MC_LOG_INFO : MC_LOG_ERROR, false, step.number) << "[Ret:" << result << "]";
    if (result != 0) return SS_ENC_ERR_ENGINE;
  }
  ClearCounters();
  return 0;
}

// Wraps a ring slot as an external frame and feeds it to the capture. The encoded packets do not
// come back from here: they arrive through the output callback.
uint32_t CSsEncoderQel::EncodeFrame(const SsFrameSlot* frame, uint32_t frameType, uint32_t skipStatic,
                                    uint32_t dctSkip) {
  CSsQELAdapter* adapter = Adapter("EncodeFrame");
  if (adapter == nullptr) return SS_ENC_ERR_INVALID;
  if (frame == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]==> CSsEncoderQel::EncodeFrame, pBmpData is NULL.";
    ++dwEncodeFailCount;
    return SS_ENC_ERR_INVALID;
  }
  MC_LOG_OPER(MC_LOG_DEBUG) << "[TCSS]=== CSsEncoderQel::EncodeFrame param, uiBmpWidth = " << frame->dwWidth
                            << ", m_Width = " << m_Width << ", uiBmpHeight = " << frame->dwHeight
                            << ", m_Height = " << m_Height << ", uiBitCount = " << frame->dwBitCount
                            << ", m_BitCount = " << m_BitCount << ", iLineOffset = " << frame->dwLineSize;
  uint32_t result = 0;
  // The key-frame request goes in ahead of the picture. Its answer is logged here, since the later
  // calls reuse the same result variable.
  if (frameType != 0) {
    result = static_cast<uint32_t>(adapter->EncoderForceKeyFrame(&m_qelParam));
    MC_LOG(MC_LOG_INFO) << "[TCSS]=== CSsEncoderQel::EncodeFrame, call EncoderForceKeyFrame ret = " << result;
  }
  OXE_V_EXTERNAL_FRAME capture;
  memset(&capture, 0, sizeof(capture));
  capture.eVideoFormat = 100;
  capture.uiWidth = EncEvenDown(frame->dwWidth);
  capture.uiHeight = EncEvenDown(frame->dwHeight);
  capture.pData = frame->pBuffer;
  // In 64 bits: a corrupt slot geometry must not wrap to a small length.
  const uint64_t length = static_cast<uint64_t>(capture.uiWidth) * capture.uiHeight * 3 / 2;
  // Counts 3/2 bytes per pixel on the rounded size: 1920x1080 needs 3110400 bytes. The 32-bit copy
  // is not used until the 64-bit length has passed the check below.
  capture.uiDataLen = static_cast<uint32_t>(length);
  capture.uiExtra1 = 1;
  // The engine is told to read this many bytes from the slot's buffer, so a slot that holds fewer
  // is refused and counted as a failure.
  if (frame->dwSize < length) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsEncoderQel::EncodeFrame, uiDataLen=" << length << " > dwSize=" << frame->dwSize;
    ++dwEncodeFailCount;
    return SS_ENC_ERR_INVALID;
  }
  // Share strategies 1 and 2 switch static-frame skipping off whatever the caller asks; with other
  // strategies the caller's value counts.
  const uint32_t skip =
      (m_qelParam.shareStrategy == 1 || m_qelParam.shareStrategy == 2) ? 0 : skipStatic;
  // The engine is given new parameters only when the value differs from the last one stored, which
  // spares a call on each picture. The value starts at 0 from the constructor.
  if (skip != m_qelParam.bSkipStaticFrameOn) {
    m_qelParam.bSkipStaticFrameOn = skip;
    result = static_cast<uint32_t>(CSsSetting::GetInstance()->GetEncoderShouldUseH264() != 0
                                       ? adapter->EncoderSetH264Params(&m_qelParam)
                                       : adapter->EncoderSetH265Params(&m_qelParam));
    MC_LOG(MC_LOG_INFO) << "[TCSS]=== CSsEncoderQel::EncodeFrame, Dct Skip: " << dctSkip
                        << ", qel quality level: " << m_qelParam.sccQualityLevel << ", ret: " << result;
  }
  // Both the picture and the capture handle are needed. m_framesFed goes up with each attempt,
  // whatever the engine answers.
  if (capture.pData != nullptr && m_qelParam.hCapture != nullptr) {
    result = static_cast<uint32_t>(adapter->CaptureInput(&m_qelParam, &capture));
    ++m_framesFed;
  } else {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsEncoderQel::EncodeFrame stCaptureData.pcData:"
                         << SsQelLogHandle(capture.pData) << ", pstQELParams:" << SsQelLogHandle(&m_qelParam);
  }
  if (result == 0) {
    ++dwEncodeCount;
  } else {
    ++dwEncodeFailCount;
  }
  return result;
}

// The texture counterpart of EncodeFrame: the picture is named by its texture and id, so there is
// no buffer length to check.
uint32_t CSsEncoderQel::SetTextureIdForEncodeFrame(void* texture, uint32_t textureId, uint32_t width,
                                                   uint32_t height, uint32_t keyFrame) {
  CSsQELAdapter* adapter = CSsQELAdapter::GetInstance();
  if (adapter == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsEncoderQel::SetTextureIdForEncodeFrame.. pQelAdapter is NULL.";
    return SS_ENC_ERR_INVALID;
  }
  OXE_V_EXTERNAL_FRAME capture;
  memset(&capture, 0, sizeof(capture));
  capture.eVideoFormat = 401;
  capture.uiWidth = EncEvenDown(width);
  capture.uiHeight = EncEvenDown(height);
  capture.pTexture = texture;
  capture.uiTextureId = textureId;
  if (keyFrame != 0) {
    const int32_t key = adapter->EncoderForceKeyFrame(&m_qelParam);
    MC_LOG(MC_LOG_INFO) << "[TCSS]=== CSsEncoderQel::SetTextureIdForEncodeFrame, call EncoderForceKeyFrame ret = "
                        << key << "nTextureId =" << textureId << ", nWidth = " << width << ", nHeight = " << height;
  }
  // Without a capture the call ends before any counter moves, so such a picture shows up in
  // neither the texture count nor the failures.
  if (m_qelParam.hCapture == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsEncoderQel::SetTextureIdForEncodeFrame CAPTURE_HANDLE is NULL.";
    return SS_ENC_ERR_INVALID;
  }
  // Counts attempts, not successes: the same picture is then added to dwEncodeCount or
  // dwEncodeFailCount according to the engine's answer.
  ++dwTextureFrameCount;
  // Takes the address of the capture handle, not the whole QELPARAM that CaptureInput is given.
  const int32_t result = adapter->CaptureInputTextureId(&m_qelParam.hCapture, &capture);
  ++m_framesFed;
  if (result == 0) {
    ++dwEncodeCount;
  } else {
    ++dwEncodeFailCount;
  }
  return static_cast<uint32_t>(result);
}

uint32_t CSsEncoderQel::SetEncodeMaxFramerate(uint32_t rate) {
  CSsQELAdapter* adapter = Adapter("SetEncodeMaxFramerate");
  if (adapter == nullptr) return SS_ENC_ERR_INVALID;
  if (rate == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsEncoderQel::SetEncodeMaxFramerate, uiMaxFramerate(" << rate
                         << ") cann't less than 1.";
    return SS_ENC_ERR_INVALID;
  }
  // An unchanged rate returns at once, so repeated calls cost no engine update. Only frameRate is
  // touched here; targetFrameRate belongs to the next method.
  if (rate == m_qelParam.frameRate) return 0;
  m_qelParam.frameRate = rate;
  adapter->EncoderSetBasicParams(&m_qelParam, 0);
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsEncoderQel::SetEncodeMaxFramerate, [CPU] uiMaxFramerate = " << rate;
  return 0;
}

uint32_t CSsEncoderQel::SetEncoderTargetMaxFrameRate(uint32_t rate, uint32_t setEncodeRate, uint32_t motionType,
                                                     uint32_t width, uint32_t height) {
  CSsQELAdapter* adapter = Adapter("SetEncoderTargetMaxFrameRate");
  if (adapter == nullptr) return SS_ENC_ERR_INVALID;
  if (rate == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsEncoderQel::SetEncoderTargetMaxAndEncFramerate, uiFramerate(" << rate
                         << ") cann't less than 1.";
    return SS_ENC_ERR_INVALID;
  }
  QELPARAM& p = m_qelParam;
  bool changed = false;
  // Holds the rate the new one is measured against: the old target, or the old encode rate when
  // setEncodeRate is set. Going from 15 to 30 with it set changes frameRate and targetFrameRate;
  // asking for 30 again makes compare equal to rate, and the target is left as it is.
  uint32_t compare = p.targetFrameRate;
  if (setEncodeRate != 0) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsEncoderQel::SetEncoderTargetMaxFrameRate, uiEncFrameRate uiFrameRate = "
                        << rate << " preFramerate: " << p.frameRate;
    if (rate != p.frameRate) {
      compare = p.frameRate;
      p.frameRate = rate;
      changed = true;
    } else {
      compare = rate;
    }
  }
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsEncoderQel::SetEncoderTargetMaxFrameRate, uiFrameRate = " << rate
                      << " preFramerate: " << compare;
  if (rate != compare) {
    p.targetFrameRate = rate;
    // With motion type 0 the minimum is at most 10: a rate of 30 gives 10, a rate of 8 gives 8.
    // Any other motion type uses the full rate as its minimum, so 30 gives 30.
    p.minFrameRate = (motionType != 0 || rate < 10) ? rate : 10;
    changed = true;
  }
  if (motionType != m_motionType) {
    m_motionType = motionType;
    changed = true;
  }
  // Either side being 0 means that the size stays. A new size does not set changed, so on its own
  // it waits for the next push; UpdateEncodeSize sends one at once.
  if (width != 0 && height != 0) {
    p.encodeWidth = width;
    p.encodeHeight = height;
  }
  if (!changed) return 0;
  const int32_t result = adapter->EncoderSetBasicParams(&p, 0);
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsEncoderQel::SetEncoderTargetMaxFrameRate, [scene] uiFrameRate: " << rate
                      << ", uiEncWidth: " << p.encodeWidth << ", uiEncHeight: " << p.encodeHeight;
  return static_cast<uint32_t>(result);
}

// Stores both sides exactly as given, with no rounding and no comparison with the old size, so
// each valid call reaches the engine.
uint32_t CSsEncoderQel::UpdateEncodeSize(uint32_t width, uint32_t height) {
  CSsQELAdapter* adapter = Adapter("UpdateEncodeSize");
  if (adapter == nullptr) return SS_ENC_ERR_INVALID;
  if (width == 0 || height == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsEncoderQel::UpdateEncodeSize, invalid w" << width << " h:" << height;
    return SS_ENC_ERR_INVALID;
  }
  m_qelParam.encodeWidth = width;
  m_qelParam.encodeHeight = height;
  return static_cast<uint32_t>(adapter->EncoderSetBasicParams(&m_qelParam, 0));
}

uint32_t CSsEncoderQel::UpdateEncodeMaxBandwidth(uint32_t kbps) {
  CSsQELAdapter* adapter = Adapter("UpdateEncodeMaxBandwidth");
  if (adapter == nullptr) return SS_ENC_ERR_INVALID;
  // The lower limit is the 2048 named in the message, so 2047 is refused and the old value stays
  // in force. Init does not apply this limit to the value it takes from the rate info.
  if (kbps < SS_ENC_MIN_MAX_BANDWIDTH) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]uiMaxBandwidth(" << kbps << ") cann't less than 2048.";
    return SS_ENC_ERR_INVALID;
  }
  if (kbps == m_qelParam.maxBandwidth) return 0;
  const uint32_t old = m_qelParam.maxBandwidth;
  m_qelParam.maxBandwidth = kbps;
  MC_LOG(MC_LOG_INFO) << "[TCSS]===> EncoderSetBasicParams";
  const int32_t result = adapter->EncoderSetBasicParams(&m_qelParam, 0);
  MC_LOG(MC_LOG_INFO) << "[TCSS]<=== EncoderSetBasicParams update MaxBandwidth preMaxBandwidth: " << old
                      << " new uiMaxBandwidth: " << kbps << " iRet: " << result;
  return static_cast<uint32_t>(result);
}

// Turns hardware encoding off and restarts the rate settings for software: target at the given
// rate, minimum 1, motion type 0. The size is rounded down to even sides, so 1367x769 becomes
// 1366x768.
uint32_t CSsEncoderQel::ChangeToSoftEncoder(uint32_t rate, uint32_t width, uint32_t height,
                                            uint32_t setEncodeRate, uint32_t errorCode) {
  CSsQELAdapter* adapter = Adapter("ChangeToSoftEncoder");
  if (adapter == nullptr) return SS_ENC_ERR_INVALID;
  if (rate == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsEncoderQel::ChangeToSoftEncoder, uiFrameRate(" << rate
                         << ") cann't less than 1.";
    return SS_ENC_ERR_INVALID;
  }
  QELPARAM& p = m_qelParam;
  p.bEnableHardEncoder = 0;
  p.encodeWidth = EncEvenDown(width);
  p.encodeHeight = EncEvenDown(height);
  p.targetFrameRate = rate;
  p.minFrameRate = 1;
  // With setEncodeRate at 0 the encode rate stays as it was, and only the target follows the new
  // rate.
  if (setEncodeRate != 0) p.frameRate = rate;
  m_motionType = 0;
  // The reason for the switch is kept in the shared adapter and also passed with the update; the
  // other setters pass 0 there.
  adapter->lastErrCode = errorCode;
  const int32_t result = adapter->EncoderSetBasicParams(&p, errorCode);
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsEncoderQel::ChangeToSoftEncoder, uiEncWidth: " << p.encodeWidth
                      << ", uiEncHeight: " << p.encodeHeight << "uiFrameRate = " << rate;
  return static_cast<uint32_t>(result);
}

// Changes the hardware flag alone. Size, rates and motion type keep their values, in contrast to
// ChangeToSoftEncoder.
uint32_t CSsEncoderQel::EnableHardEncoder(uint32_t flag) {
  CSsQELAdapter* adapter = Adapter("EnableHardEncoder");
  if (adapter == nullptr) return SS_ENC_ERR_INVALID;
  m_qelParam.bEnableHardEncoder = flag;
  const int32_t result = adapter->EncoderSetBasicParams(&m_qelParam, 0);
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsEncoderQel::EnableHardEncoder, hardEncoder = " << flag << "iRet = " << result;
  return static_cast<uint32_t>(result);
}

// Only remembers the type, with no engine call. A later SetEncoderTargetMaxFrameRate with the same
// type will then see no change in it.
void CSsEncoderQel::UpdateMotionType(uint32_t type) {
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsEncoderQel::UpdateMotionType, motionType = " << type;
  m_motionType = type;
}

// For callers without a picture at hand; EncodeFrame and SetTextureIdForEncodeFrame make the same
// request through their own arguments.
void CSsEncoderQel::EncoderForceKeyFrame() {
  CSsQELAdapter* adapter = CSsQELAdapter::GetInstance();
  if (adapter == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsEncoderQel::EncoderForceKeyFrame.. pQelAdapter is NULL.";
    return;
  }
  adapter->EncoderForceKeyFrame(&m_qelParam);
}

uint32_t CSsEncoderQel::SetHookEnable(uint32_t flag) {
  CSsQELAdapter* adapter = Adapter("SetHookEnable");
  if (adapter == nullptr) return SS_ENC_ERR_INVALID;
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsEncoderQel::SetHookEnable, bEnable = " << flag;
  return static_cast<uint32_t>(adapter->SetHookEnable(&m_qelParam, flag, kHookTypeEncoder));
}

// Feeds received control data to the engine. The log line names it DecodeRTCP; empty input is
// refused before the adapter sees it.
uint32_t CSsEncoderQel::InputContrlData(const uint8_t* data, uint32_t length) {
  CSsQELAdapter* adapter = Adapter("InputContrlData");
  if (adapter == nullptr) return SS_ENC_ERR_INVALID;
  if (data == nullptr || length == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]CSsEncoderQel::DecodeRTCP, pData is NULL or dwLen is 0.";
    return SS_ENC_ERR_INVALID;
  }
  return static_cast<uint32_t>(adapter->InputData(&m_qelParam, data, length, 1, 1));
}

// Static, since the engine calls it with a plain number, which QelParamOf turns back into the
// QELPARAM. Bad input is answered with SS_QEL_ERR_FAILED, but a packet that could not be sent
// still returns 0 and shows only in the fail counters.
int32_t CSsEncoderQel::EncoderOutputProcCallbackQel(uint64_t user, uint32_t isRtcp, const uint8_t* data,
                                                    uint32_t length, uint32_t keyFrame) {
  if (data == nullptr || length == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== EncoderOutputProcCallbackQel [Share] packet is NULL OR ZeroLen";
    return SS_QEL_ERR_FAILED;
  }
  QELPARAM* param = QelParamOf(user);
  if (param == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== EncoderOutputProcCallbackQel [Share] pstQELParams is NULL.";
    return SS_QEL_ERR_FAILED;
  }
  CSsEncoder* encoder = static_cast<CSsEncoder*>(param->pEncoder);
  // Starts as an error, so a packet that is too long or that Create turns down is counted as
  // failed without further code.
  uint32_t result = SS_ERR_NULL_ARG;
  if (isRtcp == 0) {
    // fetch_add gives the value before the increment, so the first packet is number 0 and the log
    // shows packets 0, 1000, 2000 and so on.
    const uint32_t count = s_encoderProcCallbackCount.fetch_add(1);
    if (count % kOutputLogEvery == 0) {
      MC_LOG(MC_LOG_INFO) << "[TCSS]=== CSsEncoderQel::EncoderOutputProcCallbackQel() [Share] UserID = "
                          << SsQelLogHandle(param) << ", isRtcp = " << isRtcp << ", uiLen = " << length
                          << ", isKeyFrame = " << keyFrame << ", s_encoderProcCallbackCount:" << count;
    }
    // The packet length is 16 bits: longer packets are not carried.
    CSsDataRtp packet;
    // The checks run from left to right: 65535 bytes can still go out, 65536 skips Create, and
    // Dispatche runs only on a packet that was built.
    if (length <= 0xFFFF && packet.Create(data, length, 1) == 0) result = packet.Dispatche(param->pDispatcher);
    // The conditional picks the counter itself, and the increment applies to it. The encoder is
    // null until Init has finished.
    if (encoder != nullptr) ++(result == 0 ? encoder->dwRtpSendCount : encoder->dwRtpSendFailCount);
  } else {
    // RTCP takes the same path with its own packet class and its own pair of counters, and stays
    // out of the logged packet count.
    CSsDataRtcp packet;
    if (length <= 0xFFFF && packet.Create(data, length, 1) == 0) result = packet.Dispatche(param->pDispatcher);
    if (encoder != nullptr) ++(result == 0 ? encoder->dwRtcpSendCount : encoder->dwRtcpSendFailCount);
  }
  return 0;
}
