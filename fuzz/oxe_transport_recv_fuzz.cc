// Received packet records handed to a channel's transport: the record's data
// length, CSRC count and payload/extension pointers come from the caller and
// must be checked against the record before anything is copied or rebased.
// The fuzz bytes fill a record; its two pointers are aimed at fuzzed offsets
// around (and outside) the record's data. Such addresses are made from
// integers and checked as integers: pointer arithmetic past the data area
// would itself be undefined.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "audio_engine/engine/oxe_transport.h"
#include "audio_engine/utility/oxe_packet_pool.h"

namespace {

struct Fixture {
  OXE_PacketPool* pool = nullptr;
  OXE_Transport* transport = nullptr;
  Fixture() {
    OXE_PacketPool_Create(&pool, 4);
    oxe_engine::OXE_Transport_Create(&transport, 0, pool);
  }
};

Fixture& TheFixture() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

int32_t ReadOffset(const uint8_t* at) {
  int16_t v;
  std::memcpy(&v, at, sizeof(v));
  return v * 4;  // reach a little before and well beyond the data
}

// The address `offset` bytes from `base`, made from integers; never dereferenced here.
uint8_t* AddressAt(const uint8_t* base, int32_t offset) {
  const uintptr_t at =
      reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(static_cast<intptr_t>(offset));
  return reinterpret_cast<uint8_t*>(at);
}

// True when [inner, inner + length) lies inside the first `limit` bytes of `base`.
bool RangeInside(const uint8_t* base, uint32_t limit, const uint8_t* inner, uint64_t length) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(base);
  const uintptr_t at = reinterpret_cast<uintptr_t>(inner);
  return at >= start && at - start <= limit && length <= limit - (at - start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = TheFixture();
  if (f.transport == nullptr || size < 8) {
    return 0;
  }
  OXE_Packet* record = new (std::nothrow) OXE_Packet();
  if (record == nullptr) {
    return 0;
  }
  const int32_t payloadAt = ReadOffset(data);
  const int32_t extAt = ReadOffset(data + 2);
  const uint8_t flags = data[4];
  const uint8_t isRtcp = data[5] & 1;
  data += 8;
  size -= 8;
  // The rest of the bytes land over the record's fixed fields and data.
  uint8_t* raw = reinterpret_cast<uint8_t*>(record);
  const size_t headerAt = offsetof(OXE_Packet, uiDataLen);
  const size_t n = size < sizeof(OXE_Packet) - headerAt ? size : sizeof(OXE_Packet) - headerAt;
  std::memcpy(raw + headerAt, data, n);
  record->pucPayload = (flags & 1) ? nullptr : AddressAt(record->aucData, payloadAt);
  record->pucExtData = (flags & 2) ? nullptr : AddressAt(record->aucData, extAt);

  uint32_t recordSize = (flags & 4) ? sizeof(OXE_Packet) : OXE_PACKET_RECORD_SIZE - (flags >> 4);
  oxe_engine::OXE_Transport_DataRecvEX(f.transport, record, recordSize, isRtcp);

  // Drain what was queued so the pool never runs dry.
  OXE_Packet* queued = nullptr;
  while (OXE_PacketPool_GetPack(f.pool, &queued) == 0 && queued != nullptr) {
    if (queued->uiDataLen > OXE_PACKET_DATA_SIZE ||
        (queued->pucPayload != nullptr &&
         !RangeInside(queued->aucData, queued->uiDataLen, queued->pucPayload, queued->uiPayloadLen))) {
      __builtin_trap();  // an accepted record must point inside its own copy
    }
    OXE_PacketPool_ReleasePack(queued);
    queued = nullptr;
  }
  delete record;
  return 0;
}
