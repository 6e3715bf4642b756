/*
 * Creates the decoder for a given FEC type, stores the settings common to the decoders and takes
 * packet buffers from the pool.
 */
#include "transport/recovery/fec/fec_dec_base.h"

#include <new>

#include "transport/recovery/fec/fec_rers.h"
#include "transport/recovery/fec/fec_sec3.h"
#include "transport/trox/trox_log.h"

namespace trox {

std::unique_ptr<FecDecBase> FecDecBase::Create(TroxFecType type, uint32_t streamIndex) {
  TROX_LOG(kLogInfo, "enter type %d", static_cast<int>(type));
  switch (type) {
    case TROX_FEC_RERS:
      // nothrow turns a failed allocation into a null result, the same answer as for an
      // unsupported type, so callers need one check.
      return std::unique_ptr<FecDecBase>(new (std::nothrow) FecDecRers(streamIndex));
    case TROX_FEC_SEC3:
      return std::unique_ptr<FecDecBase>(new (std::nothrow) FecDecSec3(streamIndex));
    default:
      return nullptr;
  }
}

FecDecBase::~FecDecBase() { TROX_LOG_ID(kLogInfo, id_, "enter"); }

void FecDecBase::SetCodecType(TroxCodecType codecType) {
  TROX_LOG_ID(kLogInfo, id_, "codecType %d", static_cast<int>(codecType));
  codecType_ = codecType;
}

void FecDecBase::SetFecInfo(int32_t protectRefTs) {
  TROX_LOG_ID(kLogInfo, id_, "protectRefTs %d", protectRefTs);
  protectRefTs_ = protectRefTs;
}

RtpBufferWrapper* FecDecBase::AcquirePacket() {
  if (pool_ == nullptr) return nullptr;
  RtpBufferWrapper* wrapper = pool_->AcquireBuffer(streamIndex_);
  if (wrapper == nullptr) return nullptr;
  // The reference is taken before the buffer check, so the Release on the error path balances it.
  // On success it passes to the caller.
  wrapper->AddRef();
  if (wrapper->buffer == nullptr) {
    TROX_LOG_ID(kLogError, id_, "rtpPacket is null");
    wrapper->Release();
    return nullptr;
  }
  wrapper->buffer->Reset();
  return wrapper;
}

}  // namespace trox
