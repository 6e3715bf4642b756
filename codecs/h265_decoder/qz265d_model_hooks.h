// Seams through which tests hold the decoder to models of the standard:
// when a decoder object carries hooks, the context initialisation of each
// slice and substream, and the motion of each merge prediction unit, come
// from the hooks (which also see every inter prediction unit's final
// motion). The records carry what the standard's processes read, in the
// standard's terms, so a model needs no decoder internals. Products never
// set hooks (IQZ265D_Create leaves them null); the decoder's own derivation
// runs either way, so a model can also compare its answer with it.
#ifndef CODECS_H265_DECODER_QZ265D_MODEL_HOOKS_H
#define CODECS_H265_DECODER_QZ265D_MODEL_HOOKS_H

#include <cstdint>

#include "codecs/h265_decoder/qz265d_motion.h"

// The slice a hook is called for.
struct QZ265D_ModelSlice {
  int32_t poc;          // PicOrderCntVal of the current picture
  int32_t sliceType;    // slice_type: 0 B, 1 P, 2 I
  int32_t sliceAddrRs;  // SliceAddrRs
  int32_t cabacInitFlag;
  int32_t sliceQpY;
  int32_t maxNumMergeCand;
  int32_t log2ParMrgLevel;
  int32_t temporalMvp;  // slice_temporal_mvp_enabled_flag
  int32_t collocatedFromL0;
  int32_t collocatedRefIdx;
  int32_t numRef[2];          // num_ref_idx_lX_active_minus1 + 1
  int32_t refPoc[2][16];      // POCs of RefPicList0 and RefPicList1
  uint8_t refLongTerm[2][16]; // marked as used for long-term reference
  int32_t picWidth;           // pic_width_in_luma_samples
  int32_t picHeight;
  int32_t log2CtbSize;
  int32_t currPicRef;         // pps_curr_pic_ref_enabled_flag
};

// A prediction unit of a merge CU, as the merge derivation receives it.
struct QZ265D_ModelPu {
  int32_t xCb, yCb, nCbS;
  int32_t partMode;  // PartMode: 0 2Nx2N, 1 2NxN, 2 Nx2N, 3 NxN, 4 2NxnU, 5 2NxnD, 6 nLx2N, 7 nRx2N
  int32_t xPb, yPb, nPbW, nPbH, partIdx;
  int32_t mergeIdx;
};

struct QZ265D_ModelHooks {
  void* user;
  // Writes the initial states (2 * pStateIdx + valMps, the decoder's layout
  // of qz265d_cabac.h) of the slice's contexts into states[0..182].
  void (*initContexts)(void* user, const QZ265D_ModelSlice* slice, uint8_t* states);
  // The motion of a merge prediction unit: `derived` is the decoder's own
  // answer; the hook writes the motion to decode with into *use.
  void (*mergeMotion)(void* user, const QZ265D_ModelSlice* slice, const QZ265D_ModelPu* pu,
                      const PuMotion* derived, PuMotion* use);
  // Every inter prediction unit's final motion, in decoding order.
  void (*puMotion)(void* user, const QZ265D_ModelSlice* slice, int32_t xPb, int32_t yPb, int32_t nPbW,
                   int32_t nPbH, const PuMotion* motion);
};

#endif  // CODECS_H265_DECODER_QZ265D_MODEL_HOOKS_H
