/* Compiled as C so that the public header keeps building for C callers, and
 * so that the record layouts the application relies on are checked by a C
 * compiler too (the C++ side has its own assertions in the header). Nothing
 * here is called. */
#include "media/api/rtc_media_api.h"

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
_Static_assert(sizeof(MEDIA_STREAM_PARAMS) == 800, "the stream record is 800 bytes");
_Static_assert(offsetof(MEDIA_STREAM_PARAMS, pfnSendPacket) == 16, "send function at 16");
_Static_assert(offsetof(MEDIA_STREAM_PARAMS, stSrtpParams) == 24, "SRTP at 24");
_Static_assert(offsetof(MEDIA_STREAM_PARAMS, unCodec) == 188, "codec region at 188");
_Static_assert(offsetof(MEDIA_STREAM_PARAMS, uiStrategyFlag) == 276, "strategy flag at 276");
_Static_assert(offsetof(MEDIA_STREAM_PARAMS, bRedEnable) == 324, "bRedEnable at 324");
_Static_assert(offsetof(MEDIA_STREAM_PARAMS, stCodecExtParams) == 340, "codec block at 340");
_Static_assert(offsetof(MEDIA_STREAM_PARAMS, stJitterBufferParams) == 772, "jitter buffer at 772");
_Static_assert(offsetof(MEDIA_STREAM_PARAMS, encryptMouse) == 796, "encryptMouse at 796");
_Static_assert(sizeof(MEDIA_SPOKESMAN_REPORT) == 296, "the active-speaker report is 296 bytes");
_Static_assert(sizeof(struct RtcVideoPayloadRequest) == 80, "the payload record is 80 bytes");
_Static_assert(offsetof(struct RtcVideoPayloadRequest, uiMarker) == 16, "marker at 16");
_Static_assert(offsetof(struct RtcVideoPayloadRequest, uiWidth) == 20, "width at 20");
_Static_assert(offsetof(struct RtcVideoPayloadRequest, pData) == 32, "data at 32");
_Static_assert(offsetof(struct RtcVideoPayloadRequest, uiLength) == 40, "length at 40");
_Static_assert(offsetof(struct RtcVideoPayloadRequest, uiBufferSize) == 44, "buffer size at 44");
#endif
_Static_assert(sizeof(MEDIA_INIT_PARAMS) == 704, "the init record is 704 bytes");
_Static_assert(sizeof(AUDIO_DOWN_STREAM_STATISTICS) == 256, "a receive-stream entry is 256 bytes");
_Static_assert(offsetof(AUDIO_DOWN_STREAM_STATISTICS, Mos) == 108, "Mos at 108");
_Static_assert(offsetof(AUDIO_DOWN_STREAM_STATISTICS, JbCurrentDelay) == 184, "jitter buffer at 184");
_Static_assert(offsetof(AUDIO_DOWN_STREAM_STATISTICS, DownAfterDecod) == 248, "DownAfterDecod at 248");
_Static_assert(sizeof(AUDIO_DOTDATA_STATISTICS) == 4808, "the statistics record is 4,808 bytes");
_Static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, DownCount) == 444, "DownCount at 444");
_Static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, Down) == 448, "entries at 448");
_Static_assert(offsetof(MEDIA_INIT_PARAMS, acDeviceName) == 8, "acDeviceName at 8");
_Static_assert(offsetof(MEDIA_INIT_PARAMS, acAppVersion) == 40, "acAppVersion at 40");
_Static_assert(sizeof(MEDIA_SRTP_PARAMS) == 164, "stSrtpParams is 164 bytes");

/* A C caller's view of the entry points: each is a plain C function. */
typedef uint32_t (*MediaInitFn)(const MEDIA_INIT_PARAMS*);
typedef uint32_t (*MediaRecvFn)(uint32_t, uint32_t, const uint8_t*, uint32_t);
static const MediaInitFn kInitFn = MEDIA_Init;
static const MediaRecvFn kRecvFn = MEDIA_RecvPacket;

int RtcMediaApiCheckedAsC(void);
int RtcMediaApiCheckedAsC(void) { return kInitFn != 0 && kRecvFn != 0; }
