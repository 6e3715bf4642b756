// The codec interface's controls and read-outs of one send or receive
// channel that the encoder and decoder channel functions reach after
// creation: long-term reference feedback, over-time report intervals,
// statistics, post-processing switches, the application's output buffers
// and freeze accounting. Each looks its encoder or channel up through the
// channel manager's scoped lookup (which keeps it alive for the call),
// forwards, and records 12104 when the channel does not exist.
#include <cstdint>
#include <cstring>

#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/video_coding/video_codec_interface.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace oxe_engine {

namespace {

// The pointer is borrowed from the scoped lookup, so the caller must keep that object on its stack
// until its last use of the encoder. The error is recorded here, which lets callers answer a null
// with a plain -1.
ViEEncoder* SendEncoder(const ViEChannelManagerScoped& scoped, ViESharedData& shared,
                        int32_t channel_id) {
  ViEEncoder* encoder = scoped.Encoder(channel_id);
  if (encoder == nullptr) shared.SetLastError(kViECodecInvalidChannelId);
  return encoder;
}

// The receive-side twin of SendEncoder, with the same borrowing rule: the channel may be used only
// while the caller's scoped lookup exists.
ViEChannel* ReceiveChannel(const ViEChannelManagerScoped& scoped, ViESharedData& shared,
                           int32_t channel_id) {
  ViEChannel* channel = scoped.Channel(channel_id);
  if (channel == nullptr) shared.SetLastError(kViECodecInvalidChannelId);
  return channel;
}

// -1 with the codec's unknown error when the channel refused.
int32_t Refused(ViESharedData& shared, int32_t result) {
  // Zero is the one success value. Any other result, positive ones included, is folded into -1, so
  // the channel's own code does not reach the application.
  if (result == 0) return 0;
  shared.SetLastError(kViECodecUnknownError);
  return -1;
}

// Fits a 64-bit counter into a 32-bit record slot by clamping instead of wrapping: 4294967296
// reads as 4294967295, where a bare cast would report 0.
uint32_t Saturate(uint64_t value) {
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

// The sign has to be tested before the cast. Converted first, -1 would become a huge unsigned
// number and be reported as 4294967295 instead of 0.
uint32_t NonNegative(int64_t value) {
  if (value < 0) return 0;
  return Saturate(static_cast<uint64_t>(value));
}

}  // namespace

// ---- send side ----

int32_t ViECodecImpl::SetLtrfInfo(int32_t channel_id, uint64_t info, uint32_t flag) {
  // Declared before the encoder pointer and destroyed at return, so the lookup covers the whole
  // forwarded call. The other functions here depend on the same order.
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = SendEncoder(scoped, *this, channel_id);
  // The two failures differ for the caller: a missing encoder has had its error recorded by
  // SendEncoder, while an encoder without a coding module gives -1 and leaves the last error as it
  // was.
  if (encoder == nullptr || encoder->Vcm() == nullptr) return -1;
  // Low word: the marked frame's time stamp; high word: the round trip.
  const uint32_t frame_ts = static_cast<uint32_t>(info & 0xFFFFFFFFu);
  // For example, info 0x0000003200015F90 splits into a round trip of 50 and a time stamp of 90000.
  const uint32_t rtt = static_cast<uint32_t>(info >> 32);
  uint16_t mark_interval = 0;
  // Only the lowest bit of flag counts, so 3 is passed as 1 and 2 as 0. The coding module needs
  // somewhere to write the mark interval, but the value is dropped when this function returns.
  return Refused(*this, encoder->Vcm()->SetLtrfInfo(frame_ts, rtt, flag & 1u, &mark_interval));
}

// The array parameter is really a pointer, so the size of 2 is not enforced: the caller must
// supply two readable values.
int32_t ViECodecImpl::SetChrEncoderParams(int32_t channel_id, const uint32_t params[2]) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = SendEncoder(scoped, *this, channel_id);
  if (encoder == nullptr) return -1;
  // The encoder takes signed intervals, so a value above 2147483647 arrives there as a negative
  // number.
  const int32_t intervals[2] = {static_cast<int32_t>(params[0]), static_cast<int32_t>(params[1])};
  return Refused(*this, encoder->SetChrEncoderParams(intervals));
}

int32_t ViECodecImpl::EnableEmptyFrame(int32_t channel_id, int32_t enable) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = SendEncoder(scoped, *this, channel_id);
  if (encoder == nullptr) return -1;
  return Refused(*this, encoder->EnableEmptyFrame(enable));
}

int32_t ViECodecImpl::EnableH264ComplexityControlQP(int32_t channel_id, int32_t value) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = SendEncoder(scoped, *this, channel_id);
  if (encoder == nullptr || encoder->Vcm() == nullptr) return -1;
  return Refused(*this, encoder->Vcm()->EnableH264ComplexityControlQP(value));
}

// Collects one stream's figures from two sources: the encoder gives size, rates and window, the
// coding module the codec last used. Of the record, only the bit-rate slot is written;
// GetChrEncoderStatistics fills other slots. When the encoder refuses, window_ms, record and
// encoder_kind are left untouched.
int32_t ViECodecImpl::GetCurEncInfo(int32_t channel_id, int32_t type, uint32_t* width,
                                    uint32_t* height, uint32_t* frame_rate, uint32_t* window_ms,
                                    uint32_t* record, int32_t* encoder_kind) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = SendEncoder(scoped, *this, channel_id);
  if (encoder == nullptr || encoder->Vcm() == nullptr) return -1;
  uint32_t kbit = 0;
  int32_t window = 0;
  if (encoder->GetCurEncInfo(type, width, height, frame_rate, &kbit, &window) != 0) {
    SetLastError(kViECodecUnknownError);
    return -1;
  }
  *window_ms = NonNegative(window);
  // Kilobits become bits in 64-bit arithmetic, so the product cannot wrap before it is clamped:
  // 2500 gives 2500000, and 5000000 gives the 32-bit maximum.
  record[kViEEncStatBitRate] = Saturate(static_cast<uint64_t>(kbit) * 1000u);
  int32_t codec_type = 0;
  encoder->Vcm()->LastEncodedCodecType(&codec_type);
  // A type of 0 is not passed on, so encoder_kind keeps what the caller put there. The caller
  // should therefore initialise it.
  if (codec_type != 0) *encoder_kind = codec_type;
  return 0;
}

// The record is indexed by the kViEEncStat constants and its length is not checked, so it must
// have room for the highest slot written here. The bit-rate slot is not among them.
int32_t ViECodecImpl::GetChrEncoderStatistics(int32_t channel_id, uint32_t* record) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = SendEncoder(scoped, *this, channel_id);
  if (encoder == nullptr || encoder->Vcm() == nullptr) return -1;
  record[kViEEncStatArsWidth] = encoder->ArsWidth();
  record[kViEEncStatArsHeight] = encoder->ArsHeight();
  record[kViEEncStatArsFrameRate] = encoder->ArsFrameRate();
  VideoEncoderStatistics counters;
  encoder->Vcm()->GetEncoderStatistics(&counters);
  record[kViEEncStatEncodedFrames] = counters.frameCount;
  record[kViEEncStatKeyFrames] = counters.keyFrameCount;
  // The byte count keeps all 64 bits by using two slots. 5000000000 bytes are stored as high 1 and
  // low 705032704, and a reader rebuilds the total as high * 4294967296 + low.
  record[kViEEncStatBytesLow] = static_cast<uint32_t>(counters.byteCount & 0xFFFFFFFFu);
  record[kViEEncStatBytesHigh] = static_cast<uint32_t>(counters.byteCount >> 32);
  record[kViEEncStatFramesToEncoder] = Saturate(counters.framesToEncoder);
  record[kViEEncStatEncodeTimeAvgMs] = counters.encodeTimeAvg;
  record[kViEEncStatEncodeTimeMaxMs] = counters.encodeTimeMax;
  return 0;
}

// The user value travels as a 64-bit integer and becomes a pointer again through uintptr_t. On a
// 32-bit platform the upper half is discarded, so it must have started as a pointer of this
// process.
int32_t ViECodecImpl::RegisterHardEncoderErrorCB(uint64_t user, int32_t channel_id,
                                                 EncoderEventCallback callback) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = SendEncoder(scoped, *this, channel_id);
  if (encoder == nullptr) return -1;
  return Refused(*this, encoder->RegisterHardEncoderErrorCB(
                            reinterpret_cast<void*>(static_cast<uintptr_t>(user)), callback));
}

int32_t ViECodecImpl::RegisterMotionCB(uint64_t user, int32_t channel_id,
                                       EncoderEventCallback callback) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEEncoder* encoder = SendEncoder(scoped, *this, channel_id);
  if (encoder == nullptr) return -1;
  return Refused(*this, encoder->RegisterMotionCB(
                            reinterpret_cast<void*>(static_cast<uintptr_t>(user)), callback));
}

// ---- receive side ----

int32_t ViECodecImpl::SetEnableVQA(int32_t channel_id, uint32_t interval) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = ReceiveChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return Refused(*this, channel->SetEnableVQA(static_cast<int32_t>(interval)));
}

int32_t ViECodecImpl::SetEnableSharpness(int32_t channel_id, uint32_t flag) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = ReceiveChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return Refused(*this, channel->SetEnableSharpness(static_cast<int32_t>(flag)));
}

int32_t ViECodecImpl::SetEnableDering(int32_t channel_id, uint32_t flag) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = ReceiveChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return Refused(*this, channel->SetEnableDering(static_cast<int32_t>(flag)));
}

// The source pointer is handed to the channel unchecked. DeRegisterGetBufPtrCallback is the
// explicit way to remove it, unlike the observer and data hook functions below, where a null does
// that.
int32_t ViECodecImpl::RegisterGetBufPtrCallback(int32_t channel_id, GetBufPtrCallback* source) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = ReceiveChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return Refused(*this, channel->RegisterGetBufPtrCallback(source));
}

int32_t ViECodecImpl::DeRegisterGetBufPtrCallback(int32_t channel_id) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = ReceiveChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return Refused(*this, channel->DeRegisterGetBufPtrCallback());
}

// One entry serves both directions: a null observer removes the current one instead of registering
// null.
int32_t ViECodecImpl::RegisterDecoderIDRRequest(int32_t channel_id, ViEDecoderIDRRequest* observer) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = ReceiveChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return Refused(*this, observer != nullptr ? channel->RegisterDecoderIDRReq(observer)
                                            : channel->DeregisterDecoderIDRReq());
}

namespace {

// The channel's registration and removal of each hook kind (the two
// operations differ in type, so a swapped row does not compile).
struct DecoderHookOps {
  uint32_t kind;
  int32_t (ViEChannel::*attach)(DataHook* hook);
  int32_t (ViEChannel::*detach)();
};

// Rows are found by their kind, not by position, so their order is free, but each kind may appear
// once. A new hook kind needs a row here before RegisterDecoderDataHook accepts it.
constexpr DecoderHookOps kDecoderHookOps[] = {
    {kViEHookDecoderInput, &ViEChannel::RegisterDecodingDataHook, &ViEChannel::DeregisterDecodingDataHook},
    {kViEHookDecoded, &ViEChannel::RegisterDecodedDataHook, &ViEChannel::DeregisterDecodedDataHook},
    {kViEHookDecodedRgb, &ViEChannel::RegisterDecodedRGBDataHook, &ViEChannel::DeregisterDecodedRGBDataHook},
    {kViEHookDecodedYuy2, &ViEChannel::RegisterDecodedYUY2DataHook, &ViEChannel::DeregisterDecodedYUY2DataHook},
    {kViEHookDecodedTexture, &ViEChannel::RegisterDecodedGLESTextureHook, &ViEChannel::DeregisterDecodedGLESTextureHook},
    {kViEHookDecodedI420, &ViEChannel::RegisterDecodedDataI420Hook, &ViEChannel::DeregisterDecodedDataI420Hook},
    {kViEHookDecodedRgba, &ViEChannel::RegisterDecodedDataRgbaHook, &ViEChannel::DeregisterDecodedDataRgbaHook},
    {kViEHookDecodedBgra, &ViEChannel::RegisterDecodedDataBgraHook, &ViEChannel::DeregisterDecodedDataBgraHook},
};

}  // namespace

// The kind is resolved before the channel is looked up. An unknown kind therefore reports an
// invalid argument even when the channel does not exist either.
int32_t ViECodecImpl::RegisterDecoderDataHook(int32_t channel_id, uint32_t kind, DataHook* hook) {
  const DecoderHookOps* ops = nullptr;
  for (const DecoderHookOps& row : kDecoderHookOps) {
    // The search runs on after a match, so with two rows of one kind the later one would win.
    if (row.kind == kind) ops = &row;
  }
  if (ops == nullptr) {
    SetLastError(kViECodecInvalidArgument);
    return -1;
  }
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = ReceiveChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  // The member pointers are called on the channel just found: a hook is attached, a null detaches
  // whatever is in that kind's slot.
  return Refused(*this, hook != nullptr ? (channel->*ops->attach)(hook) : (channel->*ops->detach)());
}

int32_t ViECodecImpl::GetDecodedSize(int32_t channel_id, int32_t type, uint32_t* width,
                                     uint32_t* height) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = ReceiveChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return Refused(*this, channel->GetDecodedSize(type, width, height));
}

// The score is written whatever the channel answers, with negative values shown as 0. A caller
// must check the return value to tell a score of 0 from a refusal.
int32_t ViECodecImpl::GetDecodedVQAScore(int32_t channel_id, int32_t type, uint32_t* score) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = ReceiveChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  int32_t value = 0;
  const int32_t result = channel->GetDecodedVQAScore(type, &value);
  *score = value < 0 ? 0u : static_cast<uint32_t>(value);
  return Refused(*this, result);
}

int32_t ViECodecImpl::GetDecFrameRate(int32_t channel_id, int32_t type, float* frame_rate) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = ReceiveChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return Refused(*this, channel->GetDecFrameRate(type, frame_rate));
}

// Flattens the channel's nested figures into the caller's array, which must reach the highest
// kViEDecStat index used here. The slots are filled before the result is judged, so after a -1 the
// record has been overwritten and should not be read as valid.
int32_t ViECodecImpl::GetChrDecoderStatistics(int32_t channel_id, uint32_t* record) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = ReceiveChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  ViEDecoderStatistics figures;
  const int32_t result = channel->GetChrDecoderStatistics(0, &figures);
  const VCMDecodeStatisticsCounts& c = figures.coding.counts;
  record[kViEDecStatFrameRate] = figures.frameRate;
  record[kViEDecStatOutputFrameRate] = figures.outputFrameRate;
  record[kViEDecStatDecodeDelayMs] = NonNegative(figures.decodeDelayMs);
  record[kViEDecStatRenderQueueDelayMs] = NonNegative(figures.renderQueueDelayMs);
  record[kViEDecStatDecodedFrames] = c.decodedFrames;
  record[kViEDecStatDecodeErrors] = c.decodeErrors;
  record[kViEDecStatKeyFrames] = Saturate(c.keyFrames);
  record[kViEDecStatDeltaFrames] = Saturate(c.deltaFrames);
  // Freeze counts and durations go through NonNegative, so a negative figure shows as 0 instead of
  // as a very large unsigned one.
  record[kViEDecStatLittleFreezeCount] = NonNegative(c.littleFreezeCount);
  record[kViEDecStatMiddleFreezeCount] = NonNegative(c.middleFreezeCount);
  record[kViEDecStatLongFreezeCount] = NonNegative(c.longFreezeCount);
  record[kViEDecStatLittleFreezeMs] = NonNegative(c.littleFreezeMs);
  record[kViEDecStatMiddleFreezeMs] = NonNegative(c.middleFreezeMs);
  record[kViEDecStatLongFreezeMs] = NonNegative(c.longFreezeMs);
  record[kViEDecStatNetworkFreezeMs] = NonNegative(c.totalNetworkFreezeMs);
  return Refused(*this, result);
}

int32_t ViECodecImpl::EnableCalculateFreezeTime(int32_t channel_id, uint32_t enable) {
  ViEChannelManagerScoped scoped(*channel_manager());
  ViEChannel* channel = ReceiveChannel(scoped, *this, channel_id);
  if (channel == nullptr) return -1;
  return Refused(*this, channel->EnableCalculateFreezeTime(static_cast<int32_t>(enable)));
}

}  // namespace oxe_engine
