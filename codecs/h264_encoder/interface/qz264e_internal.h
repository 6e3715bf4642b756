// Helpers shared by the interface functions: the object allocation with its
// distance byte, the handle-state tests, and the parameter steps that the
// encode call and the parameter-set query reuse.
#ifndef CODECS_H264_ENCODER_INTERFACE_QZ264E_INTERNAL_H
#define CODECS_H264_ENCODER_INTERFACE_QZ264E_INTERNAL_H

#include <cstdint>

#include "codecs/h264_encoder/interface/qz264e_context.h"

namespace qz264e {

// An object block from the caller's allocator: the object starts at the
// next 16-byte boundary (16 bytes in when the block is already aligned) and
// the byte before it holds the distance back to the block. Zero-filled.
QZ264ENCODER* AllocObject(QZ264E_MallocFxn mallocFxn, QZ264E_FreeFxn freeFxn, uint64_t user);
void FreeObject(QZ264E_FreeFxn freeFxn, uint64_t user, QZ264ENCODER* enc);

// Control and Delete accept a created, configured or encoded handle.
inline bool IsLive(uint32_t state) {
  return state == STATE_CREATED || state == STATE_CONFIGURED || state == STATE_ENCODED;
}
// Encode and GetLongIndex need parameters applied.
inline bool IsConfigured(uint32_t state) { return state == STATE_CONFIGURED || state == STATE_ENCODED; }

// The parameter checks, in their order; 0 or the first failure's code.
QZ264_ErrorCode CheckCtrlParam(QZ264ENCODER* enc, const QZ264E_CtrlParam* p);
// Stores the record and its derived values, then logs the parameter dump.
void QZ264E_SetCtrlParam(QZ264ENCODER* enc, const QZ264E_CtrlParam* p);
// Applies the pending record to the handle and its clones.
void IQZ264E_DoCtrlParam(QZ264ENCODER* enc);

}  // namespace qz264e

#endif  // CODECS_H264_ENCODER_INTERFACE_QZ264E_INTERNAL_H
