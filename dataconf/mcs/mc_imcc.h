// The multipoint core's flat interface: everything above the core (the
// conference side, the components, tests) reaches the provider, its domains
// and their users through these imcc_ functions, and hears back through two
// callbacks: the host callback (outgoing packets, code 71; decrypt requests,
// code 72) and each user's application callback (the codes below, always on
// the thread that calls imcc_nc_heartbeat).
//
// The interface keeps one provider for the process. Provider functions
// answer IMCC_ERROR_NO_PROVIDER without one; handle functions check the
// handle (null: IMCC_ERROR_INVALID_PARAM, no longer a live object:
// IMCC_ERROR_NOT_LIVE) and forward. imcc_initialize and imcc_cleanup must
// not overlap other calls that use the provider.
#ifndef DATACONF_MCS_MC_IMCC_H
#define DATACONF_MCS_MC_IMCC_H

#include <cstdint>

#include "dataconf/mcs/mc_object.h"
#include "dataconf/mcs/mc_pdu.h"
#include "dataconf/mcs/mc_result.h"

// Host callback codes (msg_type of the host callback).
constexpr uint32_t IMCC_MSG_AUX_DATA_SEND_IND = 71;     // data: IMCC_Send_Record
constexpr uint32_t IMCC_MSG_DATA_RECV_DECRYPT_IND = 72;  // data: IMCC_Decrypt_Record

// User callback codes (second argument of the application callback).
constexpr uint32_t IMCC_CB_USER_ATTACH_CONFIRM = 5;
constexpr uint32_t IMCC_CB_USER_DETACH_INDICATION = 6;
constexpr uint32_t IMCC_CB_DATA_INDICATION = 8;
constexpr uint32_t IMCC_CB_REGISTER_KEY_CONFIRM = 20;
constexpr uint32_t IMCC_CB_REGISTER_KEY_INDICATION = 21;
constexpr uint32_t IMCC_CB_DELETE_KEY_INDICATION = 23;
constexpr uint32_t IMCC_CB_REGISTER_OBJ_CONFIRM = 24;
constexpr uint32_t IMCC_CB_REGISTER_OBJ_INDICATION = 25;
constexpr uint32_t IMCC_CB_DELETE_OBJ_INDICATION = 27;
constexpr uint32_t IMCC_CB_PARAMETER_UPDATE_INDICATION = 43;
constexpr uint32_t IMCC_CB_EDIT_UPDATE_INDICATION = 44;

// Domain options.
constexpr uint32_t IMCC_DOMAIN_OPT_SET_AUX_PORT_ID = 280;  // 4 bytes
constexpr uint32_t IMCC_DOMAIN_OPT_SET_AUX_USER_NO = 281;  // 8 bytes

// The host callback: called as callback(nullptr, msg_type, data); its result
// goes back to the core's caller. Code 71 runs on "RQMX", code 72 on the
// thread that handed the received bytes in. No core lock is held.
typedef int (*IMCC_Control_Sap_Callback)(void* context, uint32_t msg_type, void* data);
// A user's application callback: records are valid only during the call.
typedef void (*IMCC_User_Callback)(void* context, uint32_t code, const void* record);

// Code 71: an outgoing core PDU; the host has it framed and sends it.
struct IMCC_Send_Record {
  uint32_t session_id;
  uint32_t m_pkt_type;
  const uint8_t* data;
  uint32_t length;
  uint32_t header_length;  // 20: the base header in front
};

// Code 72: a received core PDU offered for decryption in place. The host
// may lower *length; only decrypt_result = 0 lets the PDU through.
struct IMCC_Decrypt_Record {
  uint8_t* data;
  uint32_t* length;
  uint32_t header_length;  // 20: bytes before the protected part
  int32_t decrypt_result;  // MC_DECRYPT_NOT_DONE until the host answers
  uint8_t m_pkt_type;
};

struct IMCC_Attach_Confirm {
  uint32_t result;
  uint8_t channel_id;
};

struct IMCC_Detach_Indication {
  void* user;
  void* context;
  uint32_t reason;
};

struct IMCC_Data_Indication {
  uint32_t sender_node_id;
  uint32_t dest_node_id;
  uint8_t channel_id;
  uint32_t priority;
  uint8_t is_uniform;
  uint8_t is_reliable;
  uint8_t is_key_packet;
  uint8_t packet_type;
  uint64_t user_No;
  uint16_t ext_type;
  uint16_t ext_data_length;
  const uint8_t* ext_data;
  const uint8_t* user_data;
  uint32_t user_data_length;
};

struct IMCC_Key_Confirm {
  char key_name[MC_KEY_NAME_CAPACITY];
  uint16_t key_id;
  uint32_t result;
};

struct IMCC_Key_Indication {
  char key_name[MC_KEY_NAME_CAPACITY];
  uint16_t key_id;
  uint32_t permission;
  uint32_t monitor_channel;
  uint32_t owner_node_id;
};

struct IMCC_Key_Record {
  char key_name[MC_KEY_NAME_CAPACITY];
  uint16_t key_id;
};

struct IMCC_Obj_Confirm_Entry {
  uint32_t obj_type;
  char obj_name[MC_OBJ_NAME_CAPACITY];
  uint32_t owner;
  uint32_t obj_id;
  uint32_t result;
};

struct IMCC_Obj_Confirm {
  char key_name[MC_KEY_NAME_CAPACITY];
  uint16_t key_id;
  uint16_t number_of_objects;
  IMCC_Obj_Confirm_Entry* objects;
};

struct IMCC_Obj_Indication {
  char key_name[MC_KEY_NAME_CAPACITY];
  uint16_t key_id;
  uint16_t number_of_objects;
  MC_Reg_Obj_Record** objects;
};

struct IMCC_Deleted_Object {
  char key_name[MC_KEY_NAME_CAPACITY];
  uint16_t key_id;
  char obj_name[MC_OBJ_NAME_CAPACITY];
  uint32_t obj_id;
};

struct IMCC_Parameter_Update {
  uint16_t key_name_length;
  const uint8_t* key_name;
  uint16_t key_id;
  uint16_t obj_num;
  uint8_t obj_type;
  uint16_t obj_name_length;
  const uint8_t* obj_name;
  uint32_t data_length;
  const uint8_t* data;
};

struct IMCC_Edit_Update {
  uint32_t edit_id;
  uint32_t begin_pos;
  uint32_t end_pos;
  const uint8_t* edit_data;
  uint32_t edit_data_length;
  uint64_t annotation_value;
};

typedef void* IMCC_Domain_Handle;
typedef void* IMCC_User_Handle;

extern "C" {

// Provider.
int imcc_initialize(uint32_t device_type, uint32_t os_type, uint32_t net_link_type, uint32_t node_type);
int imcc_cleanup(uint32_t time_out);
int imcc_register_nc_application(IMCC_Control_Sap_Callback callback);
int imcc_unregister_nc_application();
// Delivers every queued user callback on the calling thread.
int imcc_nc_heartbeat();
int imcc_domain_create(uint32_t site_id, uint32_t node_id, const char* site_url, uint32_t domain_id,
                       const char* domain_desc, MC_Object* user_context, IMCC_Domain_Handle* out);
int imcc_domain_delete(IMCC_Domain_Handle domain);
int imcc_domain_set_option(IMCC_Domain_Handle domain, uint32_t option, const void* buffer, uint32_t length);

// Domain handles.
int imcc_user_attach_request(IMCC_Domain_Handle domain, uint8_t primary_chan_id, void* app_context,
                             IMCC_User_Callback callback, uint8_t private_queue, IMCC_User_Handle* out);
int imcc_init_aux_session_link(IMCC_Domain_Handle domain, uint32_t session_id, void* first, void* second);
int imcc_uninit_aux_session_link(IMCC_Domain_Handle domain, uint32_t session_id);
int imcc_data_recv_package(IMCC_Domain_Handle domain, const uint8_t* bytes, uint32_t length);
int imcc_data_add_t120_header(IMCC_Domain_Handle domain, int keep_alive, uint8_t* buffer, uint32_t* length,
                              uint32_t capacity);

// User handles.
int imcc_user_detach_request(IMCC_User_Handle user);
int imcc_send_data_request(IMCC_User_Handle user, uint32_t dest_node_id, uint8_t channel_id, uint32_t priority,
                           uint8_t is_uniform, uint8_t is_reliable, uint8_t is_key_packet, uint8_t packet_type,
                           uint16_t ext_type, uint16_t ext_length, const uint8_t* ext_data, const uint8_t* data,
                           uint32_t data_length);
// The low 32 bits of `length` are the data length, the high 32 the packet id.
int imcc_send_data_request_ex(IMCC_User_Handle user, uint32_t dest_node_id, uint8_t channel_id,
                              uint32_t priority, uint8_t is_uniform, uint8_t is_reliable, uint8_t is_key_packet,
                              uint8_t packet_type, uint16_t ext_type, uint16_t ext_length,
                              const uint8_t* ext_data, const uint8_t* data, uint64_t length);
int imcc_parameter_update_request(IMCC_User_Handle user, uint32_t priority, uint8_t is_uniform,
                                  uint32_t parameter_id, uint32_t data_length, const uint8_t* data);
int imcc_parameter_update_request_new(IMCC_User_Handle user, uint32_t priority, uint8_t is_uniform,
                                      const char* key_name, uint16_t key_id, uint16_t obj_num, uint8_t obj_type,
                                      const char* obj_name, uint32_t data_length, const uint8_t* data);
int imcc_edit_update_request(IMCC_User_Handle user, uint32_t priority, uint8_t is_uniform, uint32_t edit_id,
                             uint32_t begin_pos, uint32_t end_pos, const uint8_t* edit_data,
                             uint32_t edit_data_length, uint64_t annotation_value, uint64_t producer_user_No);
int imcc_registry_register_key_request(IMCC_User_Handle user, const char* key_name, uint32_t permission,
                                       uint32_t monitor_channel, uint32_t owner_node_id);
int imcc_registry_delete_key_request(IMCC_User_Handle user, const char* key_name, uint16_t key_id);
int imcc_registry_register_obj_request(IMCC_User_Handle user, const char* key_name, uint16_t key_id,
                                       uint16_t number_of_objects, MC_Reg_Obj_Record** objects);
int imcc_registry_delete_obj_request(IMCC_User_Handle user, const char* key_name, uint16_t key_id,
                                     const char* obj_name, uint32_t obj_id);

}  // extern "C"

#endif  // DATACONF_MCS_MC_IMCC_H
