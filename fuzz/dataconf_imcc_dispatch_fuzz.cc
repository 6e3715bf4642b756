// The conference logic's registry dispatch over arbitrary message records:
// the input is a run of messages (type selector, names that may fill their
// fields without a terminator, ids, results, values) given in turn to one
// conference, so keys, parameters and the share token are created, updated
// and deleted in any order. The dispatch must read every name within its
// field and every value within its length, and end without leaks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "dataconf/conflogic/class_imcc_conf.h"
#include "dataconf/conflogic/conf_logic.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
  uint32_t u32() { return static_cast<uint32_t>(u16() | (static_cast<uint32_t>(u16()) << 16)); }
  // A name filling the field `out`: the selector picks a short path, a
  // full field without terminator, or input bytes. The size comes from the
  // field's own type, so every copy below is bounded by the field itself.
  template <size_t size>
  void name(char (&out)[size]) {
    uint8_t kind = byte();
    memset(out, 0, size);
    if (kind % 4 == 0) {
      static const char* const kNames[] = {"/K", "/L", "/K/S", "", "NewShareToken", "UpdatePrivilegeToAll"};
      const char* text = kNames[byte() % 6];
      memcpy(out, text, strlen(text) < size ? strlen(text) : size - 1);
    } else if (kind % 4 == 1) {
      memset(out, 'A' + byte() % 3, size);  // no terminator
    } else {
      size_t length = byte() % size;
      for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(byte());
    }
  }
  // A value copied to an exact-size buffer, so a read past it is caught.
  std::vector<uint8_t> value() {
    size_t length = byte();
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < length && !empty(); ++i) bytes.push_back(byte());
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class NullSink : public IConfLogicSink {
 public:
  void on_update_conf_parameter(const char* name, const uint8_t*, uint16_t) override { touch(name); }
  void on_conf_ms_version_ind(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void on_conf_token_msg(const uint8_t*, uint32_t) override {}
  void on_conf_restart_share(uint64_t) override {}
  void on_conf_track_ind(uint16_t, const char* text) override { touch(text); }
  void on_conf_track_type_ind(uint32_t, const char* text) override { touch(text); }
  void on_conf_share_tokenid(const char* text) override {
    if (strnlen(text, SHARE_TOKEN_ID_BYTES) >= SHARE_TOKEN_ID_BYTES) __builtin_trap();
  }
  void on_conf_user_loginid(const char* text) override { touch(text); }
  void on_conf_aux_data_send_ind(IMCC_Send_Record*) override {}
  void on_conf_data_recv_decrypt_ind(IMCC_Decrypt_Record*) override {}
  void on_conf_value_ind(uint32_t) override {}

 private:
  static void touch(const char* text) { (void)strlen(text); }
};

void Dispatch(CClassImccConf* conf, Reader* in) {
  uint8_t selector = in->byte();
  switch (selector % 8) {
    case 0: {
      IMCC_Key_Indication msg = {};
      in->name(msg.key_name);
      msg.key_id = static_cast<uint16_t>(in->byte() % 8);
      msg.permission = in->byte();
      conf->on_imcc_message(IMCC_CB_REGISTER_KEY_INDICATION, &msg);
      break;
    }
    case 1: {
      IMCC_Key_Confirm msg = {};
      in->name(msg.key_name);
      msg.key_id = static_cast<uint16_t>(in->byte() % 8);
      msg.result = in->byte() % 24;
      conf->on_imcc_message(IMCC_CB_REGISTER_KEY_CONFIRM, &msg);
      break;
    }
    case 2: {
      IMCC_Key_Record msg = {};
      in->name(msg.key_name);
      msg.key_id = static_cast<uint16_t>(in->byte() % 8);
      conf->on_imcc_message(IMCC_CB_DELETE_KEY_INDICATION, &msg);
      break;
    }
    case 3: {
      IMCC_Obj_Confirm_Entry entries[2] = {};
      IMCC_Obj_Confirm msg = {};
      in->name(msg.key_name);
      msg.key_id = static_cast<uint16_t>(in->byte() % 8);
      msg.number_of_objects = static_cast<uint16_t>(in->byte() % 3);
      for (IMCC_Obj_Confirm_Entry& entry : entries) {
        in->name(entry.obj_name);
        entry.obj_id = (static_cast<uint32_t>(msg.key_id) << 16) | (in->byte() % 4);
        entry.result = in->byte() % 24;
      }
      msg.objects = entries;
      conf->on_imcc_message(IMCC_CB_REGISTER_OBJ_CONFIRM, &msg);
      break;
    }
    case 4: {
      MC_Reg_Obj_Record record;
      IMCC_Obj_Indication msg = {};
      in->name(msg.key_name);
      msg.key_id = static_cast<uint16_t>(in->byte() % 8);
      in->name(record.name);
      record.obj_id = (static_cast<uint32_t>(msg.key_id) << 16) | (in->byte() % 4);
      record.flags = in->byte();
      std::vector<uint8_t> value = in->value();
      if (!value.empty()) {
        record.data = new (std::nothrow) uint8_t[value.size()];
        if (record.data == nullptr) return;
        memcpy(record.data, value.data(), value.size());
        record.data_length = static_cast<uint32_t>(value.size());
      }
      MC_Reg_Obj_Record* table[1] = {&record};
      msg.number_of_objects = 1;
      msg.objects = (in->byte() & 7) == 0 ? nullptr : table;
      conf->on_imcc_message(IMCC_CB_REGISTER_OBJ_INDICATION, &msg);
      break;
    }
    case 5: {
      IMCC_Deleted_Object msg = {};
      msg.obj_id = (static_cast<uint32_t>(in->byte() % 8) << 16) | (in->byte() % 4);
      conf->on_imcc_message(IMCC_CB_DELETE_OBJ_INDICATION, &msg);
      break;
    }
    case 6: {
      IMCC_Parameter_Update msg = {};
      msg.key_id = static_cast<uint16_t>(in->byte() % 8);
      msg.obj_num = static_cast<uint16_t>(in->byte() % 4);
      std::vector<uint8_t> value = in->value();
      uint8_t* exact = value.empty() ? nullptr : new (std::nothrow) uint8_t[value.size()];
      if (exact != nullptr) memcpy(exact, value.data(), value.size());
      msg.data = exact;
      msg.data_length = exact != nullptr ? static_cast<uint32_t>(value.size()) : 0;
      conf->on_imcc_message(IMCC_CB_PARAMETER_UPDATE_INDICATION, &msg);
      delete[] exact;
      break;
    }
    default:
      conf->on_imcc_message(in->byte(), nullptr);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  IConfCore* core = CreateImccConf(nullptr);
  CClassImccConf* conf = static_cast<CClassImccConf*>(core);
  if (conf == nullptr) return 0;
  NullSink sink;
  conf->bind_conf_event(&sink);
  conf->set_my_user_No(7);
  Reader in(data, size);
  for (int i = 0; i < 64 && !in.empty(); ++i) Dispatch(conf, &in);
  const ShareTokenRecord* token = conf->share_token();
  if (token != nullptr && token->data == nullptr && token->data_len != 0) __builtin_trap();
  conf->destroy_conference();
  return 0;
}
