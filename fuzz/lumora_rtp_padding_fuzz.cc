// The receive side's reading of the padding block in received RTP packets.
// Each input is one packet, held in its own exact-size heap block so any
// read beyond it is caught; every item handed to the change callback is run
// through the two item decoders, which must stay within the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "transport/lumora/rtp_padding_data.h"

namespace {

class Decode : public Lumora::PaddingDataChangeNotifyCallback {
 public:
  explicit Decode(Lumora::RtpPaddingData* pad) : pad_(pad) {}
  void PaddingDataChangeNotify(int32_t id, uint32_t, const uint8_t* data,
                               uint32_t length) override {
    if (length > Lumora::kPaddingMaxItemLength) __builtin_trap();
    uint64_t userStreamId = 0;
    int32_t type = 0;
    if (id == Lumora::kPaddingIdUserStreamId) pad_->AnalyzeStreamId(data, length, &userStreamId);
    if (id == Lumora::kPaddingIdStreamType) pad_->AnalyzeStreamType(data, length, &type);
  }

 private:
  Lumora::RtpPaddingData* pad_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static Lumora::RtpPaddingData* pad = [] {
    auto* p = new Lumora::RtpPaddingData();
    static Decode decode(p);
    for (int32_t id = 1; id <= Lumora::kPaddingMaxId; ++id) {
      p->RegisterPaddingDataChangeNotifyCallback(id, &decode);
    }
    return p;
  }();
  std::unique_ptr<uint8_t[]> packet(new uint8_t[size == 0 ? 1 : size]);
  if (size > 0) memcpy(packet.get(), data, size);
  pad->ParseRTPPadding(size == 0 ? nullptr : packet.get(), static_cast<uint32_t>(size));
  return 0;
}
