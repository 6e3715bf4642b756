// The packet buffer `OXE_Packet` and its pool. One buffer holds one RTP or
// RTCP packet with the header information that travels beside it; the layout
// is shared with the media layer's audio network adaptation, which keeps pools
// of the same type, and with the packet record of OXE_PacketRecvEX (its first
// 4,248 bytes). This is the one definition of that layout.
//
// A pool owns every buffer it created. It has two FIFO queues, each with its
// own recursive mutex: the free queue (pre-filled at creation) and the data
// queue (filled buffers waiting for their consumer). A producer takes a free
// buffer, fills it and puts it on the data queue; the consumer takes the oldest
// one and releases it back to its owner's free queue. Taking and returning is a
// lock, a pointer update and an unlock: nothing is allocated after creation.
//
// Threads: any thread may get, put and release concurrently. A buffer belongs
// to exactly one place at a time (a queue or the thread that popped it).
// Destroying a pool must not overlap any other use of it.
#ifndef AUDIO_ENGINE_UTILITY_OXE_PACKET_POOL_H
#define AUDIO_ENGINE_UTILITY_OXE_PACKET_POOL_H

#include <stddef.h>
#include <stdint.h>

#include "audio_engine/utility/oxe_os.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_PACKET_DATA_SIZE 2000
#define OXE_PACKET_CSRC_NUM 15
// Bytes before the owner pool: the smallest record the receive path accepts.
#define OXE_PACKET_RECORD_SIZE 4248

enum { OXE_PACK_RTP = 0, OXE_PACK_RTCP = 1 };

typedef struct OXE_PacketPool OXE_PacketPool;

typedef struct OXE_Packet {
  // Received: the whole packet as it arrived. Outgoing: the encoded payload.
  uint8_t aucData[OXE_PACKET_DATA_SIZE];
  uint32_t uiDataLen;
  // Received: start of the RTP payload inside aucData. In the network
  // adaptation's send queue: the engine packet whose data holds the payload.
  uint8_t* pucPayload;
  uint32_t uiPayloadLen;
  uint8_t ucVersion;
  uint8_t ucPadding;
  uint8_t ucExtension;
  uint8_t ucCsrcCount;
  uint8_t ucMarker;
  uint8_t ucPayloadType;
  uint16_t usSeqNum;
  uint32_t uiTimeStamp;
  uint32_t uiRecvTime;  // ms, set by the network adaptation for received RTP
  int32_t iEntryTime;   // ms, engine clock when the last 10 ms frame entered
  uint32_t uiSsrc;
  uint32_t auiCsrc[OXE_PACKET_CSRC_NUM];
  uint16_t usExtProfile;  // 0x1000 for the two-byte extension header form
  uint16_t usExtLen;      // in 32-bit words
  uint8_t* pucExtData;    // inside aucData
  // Outgoing: RTP timestamp as the send stream counts it, before the network
  // adaptation adds its stream's base.
  uint32_t uiMediaTimeStamp;
  uint8_t aucReserved1[4];
  uint32_t uiSendTime;  // ms when the network adaptation prepared the packet
  uint32_t uiNewSeq;    // 1 when an outgoing packet takes a new sequence number
  uint8_t aucReserved2[8];
  uint8_t ucAudioLevel;  // 0..127, 127 when not measured (extension element 16)
  uint64_t ullUserId;    // extension element 17
  uint16_t ausExtValue[2];  // extension element 18
  uint16_t usCarriedSeq;    // extension element 19
  uint8_t ucMuteMark;  // 0 none, 1 capture stalled, 2 muted after a data-type switch
  uint8_t ucLevelOff;  // element 16 carries 0 and element 21 the level
  uint8_t aucExtScratch[32];
  int64_t llCaptureTime;  // ms, capture time of the last 10 ms frame stored
  // Received: written by the jitter buffer. In the network adaptation's send
  // queue the low 16 bits of the first word carry the two frame-flag bytes.
  int32_t iNetDelay;
  uint32_t uiTargetDelay;
  int32_t iTotalDelay;
  uint8_t aucReserved3[2020];
  uint32_t enPackType;     // OXE_PACK_RTP or OXE_PACK_RTCP
  uint32_t uiArrivalTime;  // ms when it entered its pool or was prepared
  OXE_PacketPool* pstOwner;  // set at creation, never changed
  struct OXE_Packet* pstNext;  // link of the queue the packet is in
  struct OXE_Packet* pstPrev;  // used by the jitter buffer's packet store
  uint8_t ucFirstFrameFlag;
  uint8_t ucLaterFrameFlag;
} OXE_Packet;

typedef struct OXE_PacketQueue {
  OXE_Packet* pstHead;  // oldest, null when empty
  OXE_Packet* pstTail;  // newest
  int32_t iCount;
  OXE_OS_CriticalSection* hLock;  // guards the three fields
} OXE_PacketQueue;

struct OXE_PacketPool {
  OXE_PacketQueue* pstFreeQueue;
  OXE_PacketQueue* pstDataQueue;
};

// Creates a pool of `count` zeroed packets in its free queue: 0, or -1 when any
// allocation fails or the arguments are bad (nothing stays allocated, *pool
// null).
int32_t OXE_PacketPool_Create(OXE_PacketPool** pool, int32_t count);
// Returns every data-queue packet to its owner's free queue, then frees every
// packet of the free queue, both queues and the pool. Packets held outside the
// queues are not freed. A null pool is accepted.
void OXE_PacketPool_Destroy(OXE_PacketPool* pool);
// Takes the oldest free packet (previous contents kept): 0, or -1 when the free
// queue is empty or an argument is null.
int32_t OXE_Packet_GetEmptyPack(OXE_PacketPool* pool, OXE_Packet** packet);
// The same operation under the name the media layer uses.
int32_t OXE_PacketPool_GetFreePack(OXE_PacketPool* pool, OXE_Packet** packet);
// Appends `packet` to the pool's data queue.
void OXE_PacketPool_PutPack(OXE_PacketPool* pool, OXE_Packet* packet);
// Takes the oldest data-queue packet: 0, or -1 when empty.
int32_t OXE_PacketPool_GetPack(OXE_PacketPool* pool, OXE_Packet** packet);
// Appends `packet` to the free queue of the pool that owns it.
void OXE_PacketPool_ReleasePack(OXE_Packet* packet);
// Packets waiting in the data queue (read under its lock); 0 for null.
int32_t OXE_PacketPool_GetDataCount(OXE_PacketPool* pool);
// Packets in the free queue; 0 for null.
int32_t OXE_PacketPool_GetFreeCount(OXE_PacketPool* pool);

// Queue primitives, also used by the jitter buffer's packet store.
int32_t OXE_PacketQueue_Init(OXE_PacketQueue** queue);
void OXE_PacketQueue_Destroy(OXE_PacketQueue* queue);
void OXE_PacketQueue_Push(OXE_PacketQueue* queue, OXE_Packet* packet);
int32_t OXE_PacketQueue_Pop(OXE_PacketQueue* queue, OXE_Packet** packet);

#ifdef __cplusplus
}  // extern "C"

// The layout the network adaptation and the packet record rely on (LP64).
#if defined(__LP64__)
static_assert(sizeof(OXE_Packet) == 4280, "OXE_Packet is 4,280 bytes");
static_assert(offsetof(OXE_Packet, uiDataLen) == 2000, "data length after 2,000 bytes");
static_assert(offsetof(OXE_Packet, pucPayload) == 2008, "payload pointer");
static_assert(offsetof(OXE_Packet, usSeqNum) == 2026, "sequence number");
static_assert(offsetof(OXE_Packet, auiCsrc) == 2044, "CSRC list");
static_assert(offsetof(OXE_Packet, pucExtData) == 2112, "extension data pointer");
static_assert(offsetof(OXE_Packet, uiMediaTimeStamp) == 2120, "media timestamp");
static_assert(offsetof(OXE_Packet, uiNewSeq) == 2132, "new-sequence flag");
static_assert(offsetof(OXE_Packet, ucAudioLevel) == 2144, "audio level");
static_assert(offsetof(OXE_Packet, ullUserId) == 2152, "user id");
static_assert(offsetof(OXE_Packet, aucExtScratch) == 2168, "extension scratch");
static_assert(offsetof(OXE_Packet, llCaptureTime) == 2200, "capture time");
static_assert(offsetof(OXE_Packet, iNetDelay) == 2208, "delay words");
static_assert(offsetof(OXE_Packet, enPackType) == 4240, "packet kind");
static_assert(offsetof(OXE_Packet, pstOwner) == OXE_PACKET_RECORD_SIZE,
              "fields before the owner pool take 4,248 bytes");
static_assert(offsetof(OXE_Packet, ucFirstFrameFlag) == 4272, "frame flags");
#endif
#endif  // __cplusplus

#endif  // AUDIO_ENGINE_UTILITY_OXE_PACKET_POOL_H
