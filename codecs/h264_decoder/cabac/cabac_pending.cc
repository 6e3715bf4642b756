// CABAC slices are not decoded yet: the engine starts nothing and every
// macroblock answers "not available" (a bitstream error), so a CABAC
// stream fails its slices cleanly instead of pretending to decode. The
// engine, the macroblock layer and the residual replace this file.
#include <cstdint>

#include "codecs/h264_decoder/cabac/cabac_engine.h"
#include "codecs/h264_decoder/cabac/cabac_mb.h"
#include "codecs/h264_decoder/common/h264d_log.h"
#include "codecs/h264_decoder/interface/iqz264d_codes.h"

namespace qz264d {

void start_decoding_cabac_slice(QZ264D_Decoder* dec) {
  CabacDecoder* c = &dec->mb.cabac;
  c->start = nullptr;
  c->cur = nullptr;
  c->end = nullptr;
  c->error = 1;
}

void cabac_init_engine(CabacDecoder* c, const uint8_t* start, const uint8_t* end) {
  c->start = start;
  c->cur = start;
  c->end = end;
  c->error = 1;
}

void cabac_init_contexts(CabacDecoder* c, int32_t slice_type, int32_t cabac_init_idc,
                         int32_t slice_qp) {
  (void)c;
  (void)slice_type;
  (void)cabac_init_idc;
  (void)slice_qp;
}

int32_t cabac_decode_decision(CabacDecoder* c, uint8_t* state) {
  (void)c;
  (void)state;
  return 0;
}

int32_t cabac_decode_bypass(CabacDecoder* c) {
  (void)c;
  return 0;
}

int32_t cabac_decode_terminate(CabacDecoder* c) {
  (void)c;
  return 1;
}

int32_t cabac_consumed_bytes(const CabacDecoder* c) {
  (void)c;
  return 0;
}

uint32_t cabac_decode_mb(QZ264D_Decoder* dec) {
  QZ264D_LOG_ERROR(dec, "cabac_decode_mb : CABAC slices are not available yet!\n");
  return IQZ264D_ERR_BITSTREAM;
}

}  // namespace qz264d
