#include "transport/trox/wire_helpers.h"

#include <cstddef>

#include "platform/os/step_clock.h"
#include "transport/trox/trox_log.h"

namespace trox {

namespace {

constexpr uint32_t kNtpEraOffsetSeconds = 2208988800u;  // 1900 to 1970

template <typename V>
uint8_t* WriteBigEndian(uint8_t* dest, V value, int bytes) {
  if (dest == nullptr) {
    return dest;
  }
  for (int i = bytes - 1; i >= 0; --i) {
    dest[i] = static_cast<uint8_t>(value & 0xFF);
    value = static_cast<V>(value >> 8);
  }
  return dest;
}

}  // namespace

uint8_t* WriteBigEndian16(uint8_t* dest, uint16_t value) {
  return WriteBigEndian(dest, value, 2);
}

uint8_t* WriteBigEndian24(uint8_t* dest, uint32_t value) {
  return WriteBigEndian(dest, value, 3);
}

uint8_t* WriteBigEndian32(uint8_t* dest, uint32_t value) {
  return WriteBigEndian(dest, value, 4);
}

uint8_t* WriteBigEndian64(uint8_t* dest, uint64_t value) {
  return WriteBigEndian(dest, value, 8);
}

uint16_t ReadBigEndian16(const uint8_t* src) {
  if (src == nullptr) {
    return 0;
  }
  return static_cast<uint16_t>((src[0] << 8) | src[1]);
}

uint32_t ReadBigEndian32(const uint8_t* src) {
  if (src == nullptr) {
    return 0;
  }
  return (static_cast<uint32_t>(src[0]) << 24) |
         (static_cast<uint32_t>(src[1]) << 16) |
         (static_cast<uint32_t>(src[2]) << 8) | static_cast<uint32_t>(src[3]);
}

int32_t TimestampDiff(uint32_t a, uint32_t b) {
  return static_cast<int32_t>(a - b);
}

int32_t SeqNumDiff(uint16_t a, uint16_t b) {
  int32_t d = static_cast<int32_t>(a) - static_cast<int32_t>(b);
  if (d > 32768) {
    return d - 65536;
  }
  if (d < -32768) {
    return d + 65536;
  }
  return d;
}

bool IsNextSeqNum(uint16_t a, uint16_t b) {
  return b == static_cast<uint16_t>(a + 1);
}

uint32_t NtpToMs(uint32_t seconds, uint32_t fraction) {
  float fractionMs =
      static_cast<float>(fraction) * (1.0f / 4294967296.0f) * 1000.0f;
  return seconds * 1000u + static_cast<uint32_t>(fractionMs);
}

void NtpFromMs(uint64_t ms, uint32_t* seconds, uint32_t* fraction) {
  if (seconds != nullptr) {
    *seconds = static_cast<uint32_t>(ms / 1000u + kNtpEraOffsetSeconds);
  }
  if (fraction != nullptr) {
    float f = static_cast<float>(ms % 1000u) * 4294967296.0f / 1000.0f;
    *fraction = static_cast<uint32_t>(f);
  }
}

void NtpNow(uint32_t* seconds, uint32_t* fraction) {
  NtpFromMs(platform::os::Clock::Process()->NowMs(), seconds, fraction);
}

bool IsKeyFramePacket(uint32_t nalKind, uint32_t frameClass) {
  return nalKind == 1 || nalKind == 2 || nalKind == 3 || nalKind == 6 ||
         frameClass == 3;
}

int32_t VideoStreamInfo::FindNal(const uint8_t* data, uint32_t length,
                                 std::vector<NalInfo>& list) {
  if (data == nullptr || length < 4) {
    return kFindNalTooShort;
  }
  const size_t first = list.size();
  // Odd positions suffice: of the two zeros of any start code one sits at an
  // odd position. Every read below stays within i - 1 .. i + 2 < length.
  uint32_t i = 1;
  while (i < length - 2) {
    if (data[i] == 0) {
      if (data[i - 1] == 0 && data[i + 1] == 1) {
        NalInfo nal;
        nal.data = data + i + 2;
        list.push_back(nal);
        i += 3;
        continue;
      }
      if (data[i + 1] == 0 && data[i + 2] == 1) {
        NalInfo nal;
        nal.data = data + i + 3;
        list.push_back(nal);
        i += 4;
        continue;
      }
    }
    i += 2;
  }
  if (list.size() == first) {
    TROX_LOG(kLogError, "No nal");
    return kFindNalNone;
  }

  const uint8_t* end = data + length;
  for (size_t n = first; n < list.size(); ++n) {
    const uint8_t* unitEnd = end;
    if (n + 1 < list.size()) {
      const uint8_t* next = list[n + 1].data;
      unitEnd = next - 3;
      if (next - data >= 4 && next[-4] == 0) {
        unitEnd = next - 4;
      }
    }
    list[n].length =
        unitEnd > list[n].data ? static_cast<uint32_t>(unitEnd - list[n].data) : 0;
  }

  size_t kept = first;
  for (size_t n = first; n < list.size(); ++n) {
    if (list[n].length >= 2) {
      list[kept++] = list[n];
    }
  }
  list.resize(kept);
  return 0;
}

}  // namespace trox
