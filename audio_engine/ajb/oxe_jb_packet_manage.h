// The jitter buffer's packet store: received packet records kept in a doubly
// linked list in timestamp order, newest at the head and the next to play at
// the tail. Storing drops packets that come too late, repeat a packet already
// held or already played, or fall out of the span the buffer may hold, and
// keeps the receive, loss and drop counters. Taking decides whether the oldest
// packet is due against the playout timestamp of the shared timing record.
//
// The store links the records through their own pstNext (towards older) and
// pstPrev (towards newer) fields, so it never allocates. It owns every record
// it holds and every record it drops: those go back to their pool
// (OXE_PacketPool_ReleasePack). Guarded by the owning jitter buffer's lock.
#ifndef AUDIO_ENGINE_AJB_OXE_JB_PACKET_MANAGE_H
#define AUDIO_ENGINE_AJB_OXE_JB_PACKET_MANAGE_H

#include <stdint.h>

#include "audio_engine/ajb/oxe_jb_configure.h"
#include "audio_engine/utility/oxe_packet_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OXE_JB_PacketStore {
  OXE_Packet* pstHead;  // newest
  OXE_Packet* pstTail;  // oldest, the next to play
  int32_t iPacketNum;
  int32_t iFirstPacketFlag;  // 1 until a packet has been stored
  int32_t iPlayingFlag;      // set when the first packet is taken for playout
  int32_t iForceFlag;        // take the oldest packet regardless of timestamp
  int32_t iLastPayloadType;  // last taken other than comfort noise, -1 none
  uint16_t usSnNewlyUsed;    // sequence number of the last packet taken
  int32_t iMaxDelay;         // ms
  // Counters of the current statistics period.
  int32_t iRecvNum;
  int32_t iLostNum;  // sequence gaps minus late fillers
  int32_t iTooLateNum;
  int32_t iDataLenBlocked;  // samples skipped when playout resumed
  // Cumulative counters.
  uint32_t uiTotalRecvNum;
  int32_t iTotalLostNum;
  uint32_t uiJBLostNum;  // packets dropped by the buffer
  uint32_t uiDuplicateNum;  // of those, repeats of a held or played packet
  uint32_t uiTooLateTotal;  // of those, arrived after their playout time
  OXE_JB_Timing* pstTiming;
} OXE_JB_PacketStore;

// Releases every held packet and starts over: first-packet flag 1, playing
// and force flags 0, all counters 0, span limit `maxDelay` ms. `timing` is
// kept by pointer. 0, or -2 for a null argument.
int32_t OXE_JB_PM_Init(OXE_JB_PacketStore* store, OXE_JB_Timing* timing, int32_t maxDelay);
// Releases every held packet to its pool and logs the loss totals.
void OXE_JB_PM_Clear(OXE_JB_PacketStore* store);
// Stores `packet` (ownership passes to the store in every case). Static mode
// when `staticMode` is 1. 0 when stored; -12 dropped as too late; -1 dropped
// as a repeat or as beyond the span; -2 for null arguments (a non-null packet
// is released).
int32_t OXE_JB_PM_StorePacket(OXE_JB_PacketStore* store, int32_t staticMode, OXE_Packet* packet);
// Releases the oldest packets (counted as dropped by the buffer) while the
// audio held, the packets stored at `packetMs` each, exceeds `depthMs`; the
// newest packet always stays. Before the first packet is played the playout
// timestamp moves to the new oldest; once playing it moves forward by the
// span removed, as it does when the span limit drops packets. Packets are
// counted rather than timestamps spanned: a packet still on its way
// (reordered) or lost at the start leaves a gap that holds no audio, and
// must not cost the packets around it. Answers the number released. -2 for
// a null store.
int32_t OXE_JB_PM_TrimToDepth(OXE_JB_PacketStore* store, int32_t depthMs, int32_t packetMs);
// Releases the `count` oldest packets (counted as dropped by the buffer),
// never the newest, and moves the playout timestamp as
// OXE_JB_PM_TrimToDepth does. Answers the number released; -2 for a null
// store.
int32_t OXE_JB_PM_ReleaseOldest(OXE_JB_PacketStore* store, int32_t count);
// Releases the oldest packets (counted as dropped by the buffer) while the
// audio they hold fits in `samples`, each packet as long as the timestamps
// step to the next newer one (a step over missing sequence numbers shared
// among them), keeping at least `keep` packets and never the newest. The
// playout timestamp moves as OXE_JB_PM_TrimToDepth moves it. Answers the
// number released and their audio in *released; -2 for a null store.
int32_t OXE_JB_PM_ReleaseAudio(OXE_JB_PacketStore* store, int64_t samples, int32_t keep,
                               int64_t* released);
// A pause of the sender in what the store holds, or between the packet last
// taken and the oldest held: a timestamp step longer than any packet (the
// timing record's samples per packet, and 120 ms) with no sequence number
// missing. At
// the newest such pause the packets before it are released (counted as
// dropped by the buffer) and the playout moves over the silence, as far as
// leaves `depthMs` of audio from the playout to the newest packet's end and
// no further than the packet after the pause; the silence concealed so far
// while stopped goes with it. Answers the packets released, or -1 when the
// store holds no pause or there was nothing to shed. Only while playing; -2
// for a null store.
int32_t OXE_JB_PM_ShedPause(OXE_JB_PacketStore* store, int32_t depthMs);
// The playout conceals a gap before the oldest packet (a pause of the
// sender, a loss, a jump of its timestamps) while what comes after the gap
// piles up: concealed in real time, the gap would leave the playout
// holding `heldSamples` (decoded, not yet played) and the store's audio
// queued behind the oldest packet, the gap's length more than now, when
// the oldest plays. What of that goes beyond `keepSamples` is skipped of
// the gap (at most the whole gap, and only a packet or more; a gap of lost
// packets only when it is longer than any packet, 120 ms): the playout
// moves forward, so that nothing of what the store holds is lost and the
// buffer holds what it aims at when the oldest packet plays. Answers the samples
// skipped, 0 when nothing was (not playing, nothing held, the oldest due,
// or play state stopped: the next take measures from the concealed
// samples first). -2 for a null store.
int32_t OXE_JB_PM_SkipGap(OXE_JB_PacketStore* store, int32_t keepSamples, int32_t heldSamples);
// Takes the oldest packet when it is due: 0 and *packet (now the caller's), or
// 1 with *packet null when nothing is due (the gap is to be concealed). `now`
// is the engine clock in ms (static mode's forced switch waits `initDepth` ms
// from the packet's arrival). -2 for null arguments.
int32_t OXE_JB_PM_GetPacket(OXE_JB_PacketStore* store, OXE_Packet** packet, int32_t initDepth,
                            uint32_t enJBMode, uint32_t now);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_AJB_OXE_JB_PACKET_MANAGE_H
