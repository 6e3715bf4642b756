// The conference proxy's screen-share sink handlers over arbitrary reports:
// the component passes on state events, user-defined events and annotation
// messages whose values and data come from other participants. A joined
// proxy with the recording screen-share component (so the ready sequence,
// the user lookups and the token replay run) takes each report; the
// application's callback reads every byte it is handed, so a block that is
// shorter than the length that comes with it is caught, as is any read of
// the handlers outside the data they were given.
//
// Input: handler (1 byte: the low 3 bits choose it, bit 7 passes no data
// with the remaining size as its claimed length), event or message type,
// sub type, parameter or value (4 bytes each, little-endian), then the data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/testing/fake_components.h"

namespace {

constexpr uint32_t kKnownUser = 5001;
constexpr size_t kHeader = 13;
constexpr size_t kNameBuffer = 64;

volatile uint8_t g_sink;

// Touches every byte handed to the application.
void ReadAll(uint64_t, uint32_t, uint32_t, int64_t, const void* data, uint32_t length) {
  if (data == nullptr) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint8_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  g_sink = sum;
}
void ReadAllCom(uint32_t msg_id, uint32_t value1, int64_t value2, const void* data, uint32_t length) {
  ReadAll(0, msg_id, value1, value2, data, length);
}

uint32_t Read32(const uint8_t* data) {
  return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 | static_cast<uint32_t>(data[2]) << 16 |
         static_cast<uint32_t>(data[3]) << 24;
}

struct Harness {
  Harness() : as(&components), proxy(1001) {
    script.components[IID_COMPONENT_AS] = as.base();
    script.user_nodes[kKnownUser] = 9;
    // A release of token 5 by the known user, replayed by every ready
    // sequence of a type 2 share.
    token = {1, sizeof(token_bytes), token_bytes};
    script.share_token = &token;
    WujConfInfo info;
    std::memset(&info, 0, sizeof(info));
    info.conf_id = 77;
    info.display_anno_name = 1;
    proxy.InitConfProxyMulti(&ReadAll, &info, 0);
    proxy.Reg_Component_Callback(SINK_COM_AS, &ReadAllCom);
    proxy.LoadComponents(COM_FLAG_AS);
    ConfSessionRecord session;
    std::memset(&session, 0, sizeof(session));
    session.channel_id = 4;
    proxy.Conf_Init_Session(&session);
  }
  dc_testing::FakeLogicScript script;
  dc_testing::FakeComponentScript components;
  dc_testing::FakeAsComponent as;
  CConfProxy proxy;
  uint8_t token_bytes[8] = {3, 5, 0, 0, 0, 0x13, 0x89, 1};
  ShareTokenRecord token;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader || size > 4096 + kHeader) return 0;
  static Harness* harness = new Harness();
  CConfProxy& proxy = harness->proxy;
  harness->components.calls.clear();
  const uint8_t selector = data[0];
  const uint32_t first = Read32(data + 1);
  const uint32_t second = Read32(data + 5);
  const uint32_t third = Read32(data + 9);
  // A copy of exactly the data's size: a read past it is caught.
  const std::vector<uint8_t> bytes(data + kHeader, data + size);
  const bool no_data = (selector & 0x80) != 0 || bytes.empty();
  const void* block = no_data ? nullptr : bytes.data();
  const uint32_t length = static_cast<uint32_t>(bytes.size());
  switch (selector & 0x7) {
    case 0:
      proxy.onAsStateUpdate(first, second, third, block, length);
      break;
    case 1:
      proxy.onAsUserDefineMsg(first, second, third, block, length);
      break;
    case 2:
      // Type 3 fills a name buffer of the component's own: 64 bytes.
      if (first == 3) {
        char name[kNameBuffer] = {};
        proxy.onAsAnnotMsgCallback(first, second, third, name, kNameBuffer);
      } else {
        proxy.onAsAnnotMsgCallback(first, second, third, const_cast<void*>(block), length);
      }
      break;
    case 3:
      proxy.onAsScreenDataUpdate(first, second, third, block, length);
      break;
    case 4:
      proxy.onAsAnnotationDataUpdate(first, second, third, block, length);
      break;
    default:
      proxy.onAsAnnotDataUpdate(block, length, first);
      break;
  }
  return 0;
}
