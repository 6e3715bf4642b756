// Slice data decoding is not part of this build yet: entropy decoding, the
// coding-tree syntax, reconstruction and the in-loop filters come with the
// reconstruction stage. Until then every CTU answers "not available", so a
// slice segment's picture is started from its headers but never finished,
// never output, and the Decode call reports
// QZ265D_ERR_SLICE_DATA_NOT_AVAILABLE instead of pretending to have decoded
// it.
#include "codecs/h265_decoder/qz265d_dec_obj.h"

uint32_t DecodeCtuPending(QZ265D_DecObj* dec, int32_t /*ctbAddrTs*/, int32_t /*ctbAddrRs*/,
                          int32_t* endOfSliceSegment) {
  *endOfSliceSegment = 0;
  if (dec->LcuCnt == 0) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : slice data decoding is not available in this build!\n");
  }
  return QZ265D_ERR_SLICE_DATA_NOT_AVAILABLE;
}
