// Speech-quality rating of a receive channel: the E-model (ITU-T G.107, with
// the wideband extension of G.107.1 for wideband codec indices) turns packet
// loss, one-way delay and the codec in use into a transmission rating R and a
// mean opinion score between 1.000 and 4.500.
//
// Every receive stream owns one OXE_MOS object and one OXE_MOS_Input record;
// its network-quality query fills the absolute delay (Ta) and the loss (Ppl)
// and calls OXE_MOS_Calc. Streams use the simplified rating (full mode off):
// R = 93.2 - Idd - Ie,eff for narrowband codecs. The full rating computes
// Ro, Is and Id from the loudness, noise and echo parameters as well.
//
// All calls are reentrant; an object must not be shared by two threads at once.
#ifndef AUDIO_ENGINE_VQM_OXE_MOS_H
#define AUDIO_ENGINE_VQM_OXE_MOS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// 16-bit and byte values meaning "not given: use the default".
#define OXE_MOS_UNSET16 0x7FFF
#define OXE_MOS_UNSET8 127

#define OXE_MOS_CODEC_COUNT 56
#define OXE_MOS_BPL_POINTS 21
#define OXE_MOS_GUARD 0x5A5A5A5Au

// Result codes of OXE_MOS_Init / OXE_MOS_Calc (validation codes are not
// fatal: the offending field takes its default and the rating goes on).
enum {
  OXE_MOS_OK = 0,
  OXE_MOS_ERR_NULL_OBJECT = 1,
  OXE_MOS_ERR_NULL_INPUT = 2,
  OXE_MOS_ERR_NULL_OUTPUT = 3,
  OXE_MOS_ERR_T = 4,
  OXE_MOS_ERR_TR = 6,
  OXE_MOS_ERR_SLR = 7,
  OXE_MOS_ERR_RLR = 8,
  OXE_MOS_ERR_DS = 9,
  OXE_MOS_ERR_DR = 10,
  OXE_MOS_ERR_STMR = 11,
  OXE_MOS_ERR_TELR = 13,
  OXE_MOS_ERR_WEPL = 14,
  OXE_MOS_ERR_NC = 15,
  OXE_MOS_ERR_PS = 16,
  OXE_MOS_ERR_PR = 17,
  OXE_MOS_ERR_A = 18,  // also: a correction-table entry above 1000 (fatal)
  OXE_MOS_ERR_NFOR = 19,
  OXE_MOS_ERR_DELAY2 = 24,
  OXE_MOS_ERR_CODEC = 26,
  OXE_MOS_ERR_QDU = 27,
  OXE_MOS_ERR_PPL = 28,  // fatal: loss above 100 %
  OXE_MOS_ERR_BURSTR = 29
};

// Components of the last rating, integer parts (index order).
enum {
  OXE_MOS_C_RO = 0, OXE_MOS_C_NO, OXE_MOS_C_IS, OXE_MOS_C_IOLR, OXE_MOS_C_IST,
  OXE_MOS_C_IQ, OXE_MOS_C_ID, OXE_MOS_C_IDTE, OXE_MOS_C_IDLE, OXE_MOS_C_IDD,
  OXE_MOS_C_IEEFF, OXE_MOS_C_COUNT
};

typedef struct OXE_MOS {
  uint32_t guard0;
  uint8_t fullMode;  // 0: simplified rating; else the full G.107 rating
  uint8_t option2;   // kept, unused
  uint8_t reserved[2];
  uint32_t guard1;
  int8_t components[OXE_MOS_C_COUNT];
  uint8_t reserved2;
  uint32_t guard2;
} OXE_MOS;

typedef struct OXE_MOS_Options {
  uint8_t fullMode;
  uint8_t option2;
} OXE_MOS_Options;

// Network and terminal conditions. OXE_MOS_UNSET16 / OXE_MOS_UNSET8 in a
// field select its default.
typedef struct OXE_MOS_Input {
  uint16_t t;         // mean one-way echo-path delay T, ms, 0..500
  uint16_t tr;        // round-trip delay of the listener echo Tr, ms, 0..1000
  uint16_t ta;        // absolute one-way delay Ta, ms (limited to 500)
  uint8_t codec;      // codec index 0..55
  uint8_t slr;        // send loudness rating, dB, 0..18
  int8_t rlr;         // receive loudness rating, dB, -5..14
  int8_t ds;          // D-value send side, -3..3
  int8_t dr;          // D-value receive side, -3..3
  uint8_t stmr;       // side-tone masking rating, dB, 10..20
  uint8_t telr;       // talker echo loudness rating, dB, 5..65
  uint8_t wepl;       // weighted echo path loss, dB, 5..110
  int8_t nc;          // circuit noise, dBm0p, -80..-40
  int8_t ps;          // send-side room noise, dB(A) - 90 (35..85 dB(A))
  int8_t pr;          // receive-side room noise, dB(A) - 90
  uint8_t a;          // advantage factor 0..20 (checked, not used)
  int8_t nfor;        // receive-side noise floor, dBmp, -80..-32
  uint16_t delay2;    // further delay-type parameter 0..50 (checked, not used)
  uint16_t* correction;  // optional: 5 MOS corrections in 1/1000, by loss %
  uint16_t ppl;       // packet loss in 1/100 %, 0..10000
  uint8_t qdu;        // quantising distortion units 1..14
  uint8_t burstR;     // BurstR in 1/128 (128 = random loss), 128..255
} OXE_MOS_Input;

typedef struct OXE_MOS_Output {
  uint8_t r;            // R with delay impairment
  uint8_t rNoDelay;     // R without delay impairment
  uint16_t mos;         // MOS x 1000 with delay impairment
  uint16_t mosNoDelay;  // MOS x 1000 without delay impairment
} OXE_MOS_Output;

// Progress of a rating: `current` moves through base+4 (rating start),
// base+1..base+3 (full-rating stages), base+5 (MOS step) and -1 (done).
typedef struct OXE_MOS_Progress {
  int32_t base;
  int32_t current;
} OXE_MOS_Progress;

// Sets the guard words, the options (both 0 when `options` is null) and
// clears the components. 1 for a null object, else 0.
int32_t OXE_MOS_Init(OXE_MOS* mos, const OXE_MOS_Options* options);

// Rates `in` into `out`: 1/2/3 for a null object/input/output, 28 for a loss
// above 10000 and 18 when a correction entry exceeds 1000 (that entry is set
// to 0 in the caller's table); in those cases `out` is untouched. Otherwise
// the code of the last failed validation (0 when all fields were in range)
// with `out` filled. Losses between whole percentages are interpolated.
int32_t OXE_MOS_Calc(OXE_MOS* mos, const OXE_MOS_Input* in, OXE_MOS_Output* out,
                     OXE_MOS_Progress* progress);

// A record with every field not given and no correction table.
void OXE_MOS_InputUnset(OXE_MOS_Input* in);

// Equipment impairment Ie and packet-loss robustness Bpl (1/256) of a codec
// index at a whole loss percentage (clamped to 20); -1 for an unknown index.
int32_t OXE_MOS_CodecIe(int32_t codec);
int32_t OXE_MOS_CodecBpl(int32_t codec, int32_t lossPercent);
// 1 for wideband codec indices.
int32_t OXE_MOS_IsWideband(int32_t codec);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_VQM_OXE_MOS_H
