// The VPS, SPS (with VUI) and PPS: generation chooses every value from the
// encoder's parameters and stores it in the encoder object's records
// (before every IDR picture, so a control's new size or frame rate reaches
// the stream at the next IDR); writing turns a record into the H.265 list of
// syntax elements that the NAL serialiser codes. Screen-content mode (quality
// sets 3 and 4) declares profile 9 and carries the SPS and PPS screen-content
// extensions; otherwise the Main profile without extensions.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_HEADER_PARAMS_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_HEADER_PARAMS_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/encoder.h"

namespace qze {

struct LevelLimit {
  uint32_t levelIdc;
  uint32_t maxLumaPs;
  uint32_t maxLumaSr;
  uint32_t maxBr;  // 1000 bit/s
  uint32_t minCrBase;
};
extern const LevelLimit g_levelLimitTable[13];

bool IsScreenContentMode(const Qz265EncoderObject* enc);

int32_t GenerateVPS(Qz265EncoderObject* enc);
int32_t GenerateSPS(Qz265EncoderObject* enc);
int32_t GeneratePPS(Qz265EncoderObject* enc);
int32_t GenerateSEI();
// VPS, SPS, PPS in this order; 1 with the failing step's message.
int32_t GenerateHearerInfo(Qz265EncoderObject* enc);

void GetVPS(HeaderSyntaxBuffer* buf, const VpsRecord* vps);
void GetSPS(HeaderSyntaxBuffer* buf, const SpsRecord* sps, const Qz265EncoderObject* enc);
void GetPPS(HeaderSyntaxBuffer* buf, const PpsRecord* pps, const Qz265EncoderObject* enc);
void GetProfileTierLevel(SyntaxElement* list, int32_t* index, const ProfileTierLevel* ptl,
                         int32_t maxNumSubLayersMinus1);
void GetScalingListData(SyntaxElement* list, int32_t* index, const ScalingListData* data);
void GetSEI(HeaderSyntaxBuffer* buf, const SeiRecord* sei);

// Fills buf with the three lists (the buffer is cleared first).
void BuildParameterSetLists(HeaderSyntaxBuffer* buf, const Qz265EncoderObject* enc);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_HEADER_PARAMS_H
