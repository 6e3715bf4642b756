// Every named document-share value from a peer, into a real document
// model: the input picks an object name and carries the value; the value
// is announced with a peer's object under a page key and then updated,
// and must be applied or refused without reading past it.
//
// Input: byte 0 selects the name, the rest is the value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dataconf/docformat/ds_format.h"
#include "dataconf/docshare/testing/ds_session_fakes.h"

namespace {

// The index is the whole first byte modulo the 15 names, so adding or reordering entries changes
// what existing inputs select.
const char* const kNames[] = {"DocumentHeader", "PageHeader", "CurrentPage", "CurrentDocument", "PageRotate",
                              "PageOrg", "View", "FullscreenStatus", "PageBackColor", "DocPageSize",
                              "ZoomPage", "PageDe12", "CurrentConferencePPI", "Annot3_4d2", "pagede"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  // The top bit takes part in the modulo as well as choosing the object type: 0x83 is 131, 131 %
  // 15 is 11, so it sends "PageDe12" as an edit, while 0x0B sends the same name as a parameter.
  const char* name = kNames[data[0] % (sizeof(kNames) / sizeof(kNames[0]))];
  const bool as_edit = (data[0] & 0x80) != 0;
  // Holds the value bytes alone, without the selector; a one-byte input gives an empty value.
  const std::vector<uint8_t> value(data + 1, data + size);
  IDsFormat* format = CreateDsFormat(nullptr, 1, 0, 100, false, false, true);
  ds_testing::RecordingComponent component;
  MC_Conference* conf = new MC_Conference(0, 0);
  ds_testing::WatchedSession* session = new ds_testing::WatchedSession(&component, conf);
  session->register_key_request(4);
  session->AttachDsFormat(format);
  IMCC_Key_Indication key = {};
  snprintf(key.key_name, sizeof(key.key_name), "/SESS4/Documents/Document_77_3");
  key.key_id = 30;
  session->handle_msg(IMCC_CB_REGISTER_KEY_INDICATION, &key);
  snprintf(key.key_name, sizeof(key.key_name), "/SESS4/Documents/Document_77_3/Page1");
  key.key_id = 31;
  // The object announced below names this page key by its id, 31, so the key has to be registered
  // first.
  session->handle_msg(IMCC_CB_REGISTER_KEY_INDICATION, &key);
  MC_Reg_Obj_Record record;
  record.type = as_edit ? MC_REG_TYPE_EDIT : MC_REG_TYPE_PARAMETER;
  snprintf(record.name, sizeof(record.name), "%s", name);
  // The upper 16 bits, 0x001F, are 31, the page key's id.
  record.obj_id = 0x001F0001;
  if (!value.empty()) {
    record.data = new uint8_t[value.size()];
    memcpy(record.data, value.data(), value.size());
    record.data_length = static_cast<uint32_t>(value.size());
  }
  MC_Reg_Obj_Record* records[1] = {&record};
  IMCC_Obj_Indication ind = {};
  ind.key_id = 31;
  ind.number_of_objects = 1;
  ind.objects = records;
  // The value arrives here with the announcement, and the update below delivers the same bytes
  // again to the object that now exists.
  session->handle_msg(IMCC_CB_REGISTER_OBJ_INDICATION, &ind);
  // An edit update finds its object by id alone; a parameter update names the key and the object,
  // with lengths that leave out the terminator.
  if (as_edit) {
    IMCC_Edit_Update edit = {};
    edit.edit_id = 0x001F0001;
    edit.edit_data = value.data();
    edit.edit_data_length = static_cast<uint32_t>(value.size());
    session->handle_msg(IMCC_CB_EDIT_UPDATE_INDICATION, &edit);
  } else {
    const char* key_name = "/SESS4/Documents/Document_77_3/Page1";
    IMCC_Parameter_Update update = {};
    update.key_name = reinterpret_cast<const uint8_t*>(key_name);
    update.key_name_length = static_cast<uint16_t>(strlen(key_name));
    update.obj_name = reinterpret_cast<const uint8_t*>(name);
    update.obj_name_length = static_cast<uint16_t>(strlen(name));
    update.data = value.data();
    update.data_length = static_cast<uint32_t>(value.size());
    session->handle_msg(IMCC_CB_PARAMETER_UPDATE_INDICATION, &update);
  }
  session->ExitSession();
  // The session must let go of the model before DestroyDsFormat, and be released while the
  // conference and the stack-held component it was built with still exist.
  session->AttachDsFormat(nullptr);
  session->release_reference();
  conf->release_reference();
  DestroyDsFormat(format);
  return 0;
}
