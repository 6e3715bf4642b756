// What the document-share component takes from peers, in any order, into
// the component with a real document model: a peer's document and page
// keys are announced, then the input is a sequence of steps, each a
// value or edit for one of the peer's objects, a user-data PDU or the
// deletion of a page, document or the documents key. Every step must be
// applied or refused without a crash, an overread or a leak.
//
// Input: steps of [kind][length: u16 little-endian][that many bytes].
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "dataconf/docshare/ds_component.h"
#include "dataconf/docshare/testing/ds_session_fakes.h"

namespace {

constexpr uint16_t kDocKeyId = 30;
constexpr uint16_t kPageKeyId = 31;
constexpr const char* kDocKey = "/SESS4/Documents/Document_77_3";
constexpr const char* kPageKey = "/SESS4/Documents/Document_77_3/Page1";

// The peer's objects: name, key, key id, object id, edit or parameter.
struct PeerObject {
  const char* name;
  const char* key;
  uint16_t key_id;
  uint32_t obj_id;
  bool edit;
};
const PeerObject kObjects[] = {
    {"DocumentHeader", kDocKey, kDocKeyId, 0x001E0001, false},
    {"CurrentPage", kDocKey, kDocKeyId, 0x001E0002, false},
    {"DocPageSize", kDocKey, kDocKeyId, 0x001E0003, false},
    {"View", kDocKey, kDocKeyId, 0x001E0004, false},
    {"CurrentConferencePPI", kDocKey, kDocKeyId, 0x001E0005, false},
    {"PageHeader", kPageKey, kPageKeyId, 0x001F0001, false},
    {"PageBackColor", kPageKey, kPageKeyId, 0x001F0002, false},
    {"PageRotate", kPageKey, kPageKeyId, 0x001F0003, false},
    {"Annot5_4d", kPageKey, kPageKeyId, 0x001F0004, true},
    {"PageDe2", kPageKey, kPageKeyId, 0x001F0005, true},
    {"DocumentHeader", kDocKey, kDocKeyId, 0x001E0006, true},
};
constexpr size_t kObjectCount = sizeof(kObjects) / sizeof(kObjects[0]);

// The component with a session whose requests go nowhere.
class FuzzComponent : public CDsComponent {
 public:
  FuzzComponent() : CDsComponent(nullptr) {}

 protected:
  CDsSession* MakeSession(MC_Conference* conference) override {
    ds_testing::WatchedSession* session = new (std::nothrow) ds_testing::WatchedSession(this, conference);
    if (session == nullptr) return nullptr;
    session->update_session_user_No(1234);
    session->register_key_request(4);
    return session;
  }
};

void AnnounceAll(CDsSession* session) {
  ds_testing::AnnounceKey(session, kDocKey, kDocKeyId);
  ds_testing::AnnounceKey(session, kPageKey, kPageKeyId);
  for (const PeerObject& object : kObjects) {
    ds_testing::AnnounceObject(session, object.key_id, object.edit ? MC_REG_TYPE_EDIT : MC_REG_TYPE_PARAMETER,
                               object.name, object.obj_id);
  }
}

void Deliver(CDsSession* session, const PeerObject& object, const uint8_t* data, uint32_t length) {
  if (object.edit) {
    ds_testing::UpdateEdit(session, object.obj_id, data, length, 0xFFFFFFFFu);
  } else {
    ds_testing::UpdateParameter(session, object.key, object.name, data, length);
  }
}

void DeleteKey(CDsSession* session, const char* name) {
  IMCC_Key_Record record = {};
  snprintf(record.key_name, sizeof(record.key_name), "%s", name);
  session->handle_msg(IMCC_CB_DELETE_KEY_INDICATION, &record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  MC_Conference* conf = new MC_Conference(0, 0);
  conf->set_my_user_No(1234);
  FuzzComponent* component = new FuzzComponent();
  (void)component->Initialize(nullptr);
  component->AttachSessionInfo(conf, 4, 0, 0, nullptr);
  component->OnSessionJoin();
  CDsSession* session = component->Session();
  if (session != nullptr) {
    AnnounceAll(session);
    size_t at = 0;
    while (at + 3 <= size) {
      const uint8_t kind = data[at];
      const uint32_t length = data[at + 1] | (static_cast<uint32_t>(data[at + 2]) << 8);
      at += 3;
      const uint32_t take = length <= size - at ? length : static_cast<uint32_t>(size - at);
      const uint8_t* bytes = data + at;
      at += take;
      if (kind < kObjectCount) {
        Deliver(session, kObjects[kind], bytes, take);
      } else if (kind == 0xF0) {
        IMCC_Data_Indication ind = {};
        ind.user_data = bytes;
        ind.user_data_length = take;
        session->handle_msg(IMCC_CB_DATA_INDICATION, &ind);
      } else if (kind == 0xF1) {
        DeleteKey(session, kPageKey);
      } else if (kind == 0xF2) {
        DeleteKey(session, kDocKey);
      } else if (kind == 0xF3) {
        DeleteKey(session, "/SESS4/Documents");
      } else if (kind == 0xF4) {
        AnnounceAll(session);
      }
    }
  }
  (void)component->UnInitialize();
  component->Release();
  conf->release_reference();
  return 0;
}
