// The peer's codec capability record into the screen-share component, and
// the local answer into a record of any capacity. The input's first bytes
// fill the record's fields (the peer's count included); the rest becomes
// the peer's decoder entries, as many as there are bytes for (the owner
// hands an array of the count it names, or fewer when the count is 255).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/testing/ss_ctrl_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 24;
  if (size < kHeader) return 0;
  SsNegotiateInfo info;
  std::memset(&info, 0, sizeof(info));
  info.ucKeyReq = data[0];
  info.ucInfoCount = data[1];
  std::memcpy(&info.wMaxBitRate, data + 2, 2);
  std::memcpy(&info.ucEncrypt, data + 4, 2);
  std::memcpy(&info.ulMaxEncodeBitRate, data + 6, 4);
  std::memcpy(&info.ulMaxDecodeBitRate, data + 10, 4);
  std::memcpy(&info.wDetectHighEncodeBiteRate, data + 14, 2);
  std::memcpy(&info.wDetectHighDecodeBiteRate, data + 16, 2);
  std::memcpy(&info.udpPort, data + 18, 2);
  std::memcpy(&info.tcpPort, data + 20, 2);
  info.cryptAlgo = data[22];
  const uint8_t capacity = data[23];

  const size_t available = (size - kHeader) / sizeof(SsCodecCapability);
  const size_t named = info.ucInfoCount == SS_NEGOTIATE_COUNT_NONE ? 0 : info.ucInfoCount;
  std::vector<SsCodecCapability> peer(std::max<size_t>(named, 1));
  std::memcpy(peer.data(), data + kHeader, std::min(available, named) * sizeof(SsCodecCapability));
  info.pDcodeInfo = named != 0 ? peer.data() : nullptr;

  ss_testing::FakeRoleOps ops;
  CSsCtrl* ctrl = new CSsCtrl(&ops);
  ctrl->SH_SetNegotiateData(&info);
  CSsSetting* setting = CSsSetting::GetInstance();
  setting->SetKorvixRenderMethod(data[0] & 1);

  std::vector<SsCodecCapability> decoders(std::max<size_t>(capacity, 1));
  SsCodecCapability encoders[SS_NEGOTIATE_MAX_ENCODERS] = {};
  SsNegotiateInfo answer;
  std::memset(&answer, 0, sizeof(answer));
  answer.ucInfoCount = capacity;
  answer.pDcodeInfo = capacity != 0 ? decoders.data() : nullptr;
  answer.pEncodeInfo = encoders;
  ctrl->SH_GetNegotiateData(&answer);
  ctrl->Release();
  setting->SetKorvixRenderMethod(0);
  return 0;
}
