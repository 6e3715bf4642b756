// Annotations received by a screen-share annotation layer: an edit
// object's name and data as the session hands them over, into a real layer
// over its own document model with an annotation session running. The
// input is a name length (u8, up to 63), the name, an option byte (bit 0
// reload, bit 1 a laser delete afterwards) and the edit data. The data is
// applied twice (new, then updated), the annotation named is deleted and
// the page drawn, then the session ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dataconf/screenshare/ss_annotation.h"

namespace {

class QuietAnnoCB : public CSsAnnoCB {
 public:
  void OnAnnoSurfaceUpdate() override {}
  MC_Reg_Edit* CreateAnnotEdit(uint64_t, uint32_t, uint32_t) override { return nullptr; }
  uint32_t DeleteAnnotEdit(uint64_t, uint32_t, uint32_t) override { return 0; }
  void SendEditData(uint64_t, uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t,
                    uint32_t) override {}
  uint32_t OnAnnoGetUserName(void*, void*) override { return 0; }
  uint32_t OnAnnoAddAnnotNameDisPlay(SsAnnoNameRecord*) override { return 0; }
};

constexpr size_t kMaxInput = 1 << 16;
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 36;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  const size_t nameLength = data[0] & 0x3F;
  if (size < 2 + nameLength) return 0;
  const std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
  const uint8_t options = data[1 + nameLength];
  const uint8_t* body = data + 2 + nameLength;
  const uint32_t length = static_cast<uint32_t>(size - 2 - nameLength);
  // The received bytes in a buffer of their own size, so an overread shows.
  std::vector<uint8_t> bytes(body, body + length);

  QuietAnnoCB callback;
  CSsAnnotation layer(&callback);
  if (layer.Init(7) != 0) return 0;
  std::vector<uint8_t> picture(kWidth * kHeight * 4, 0x80);
  SsFrameSlot slot{};
  slot.dwWidth = kWidth;
  slot.dwHeight = kHeight;
  slot.dwSize = static_cast<uint32_t>(picture.size());
  slot.dwBitCount = 32;
  slot.dwLineSize = kWidth * 4;
  slot.pBuffer = picture.data();
  DsSize render{static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight)};
  (void)layer.BeginAnno(&slot, 0, {0, 0}, &render, 0, nullptr, 0, false, 0, 0, nullptr, nullptr,
                        nullptr);
  for (int round = 0; round < 2; ++round) {
    (void)layer.HandleRemoteAnnoUpdate(name.c_str(), bytes.empty() ? nullptr : bytes.data(), length,
                                       options & 1u);
  }
  uint32_t id = 0;
  for (size_t i = 5; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
    id = id * 10 + (name[i] - '0');
  (void)layer.HandleRemoteAnnoDelete(id, (options >> 1) & 1u);
  layer.OnSurfaceDataNotify(layer.GetDocId(), layer.GetPageId(), nullptr, 0, 0, 0);
  (void)layer.EndAnno(0);
  return 0;
}
