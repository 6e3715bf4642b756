/*
 * Turns flat C calls into method calls on the provider, a domain or a user. Provider calls take
 * the object from one global pointer and stop with IMCC_ERROR_NO_PROVIDER while it is null. Most
 * domain calls and the user calls go through domain_of or user_of, which check the handle and turn
 * it back into a typed pointer, or yield null and the code to return. imcc_initialize sets the
 * pointer and imcc_cleanup clears it; no other state is kept here, so queuing, locking and
 * threading are left to the objects behind the calls.
 */
#include "dataconf/mcs/mc_imcc.h"

#include <atomic>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_provider.h"
#include "dataconf/mcs/mc_user.h"

namespace {

// The one provider of the process. Atomic: handle functions read it on
// their callers' threads while the conference side sets and clears it.
std::atomic<MC_Provider*> g_provier{nullptr};

// Reports a missing provider through the assert but still returns null, so a caller that needs the
// provider must test the result itself.
MC_Provider* provider_or_assert() {
  MC_Provider* provider = g_provier.load();
  MC_ASSERT_TEXT(provider != nullptr, "g_provier");
  return provider;
}

// The checks of every handle function: 0 when the handle may be used. A
// live object of another class (a domain handle given as a user) is
// refused like a dead one.
int check_handle(void* handle, const char* obj_class) {
  // The order matters: null is ruled out before the object is touched, and the magic is tested
  // before the class name, so the name is read only from an object that passed as live. No
  // reference is taken here, so the caller must keep the object alive until its call returns.
  if (handle == nullptr) return IMCC_ERROR_INVALID_PARAM;
  MC_Object* object = static_cast<MC_Object*>(handle);
  if (!object->check_magic() || strcmp(object->get_obj_class(), obj_class) != 0) return IMCC_ERROR_NOT_LIVE;
  return IMCC_ERROR_SUCCESS;
}

// The provider lookup here only raises the assert; its result is dropped, and the handle alone
// decides whether the call goes on.
MC_User* user_of(IMCC_User_Handle handle, int* result) {
  provider_or_assert();
  *result = check_handle(handle, MC_USER_CLASS);
  // A void* carries no type, so it must first be cast to MC_Object*, the type it had when the
  // handle was given out. Only from there can the compiler step down through MC_Portal to MC_User
  // with any pointer adjustment the bases need. Casting the void* straight to MC_User* would skip
  // that adjustment.
  return *result == IMCC_ERROR_SUCCESS ? static_cast<MC_User*>(static_cast<MC_Portal*>(static_cast<MC_Object*>(handle)))
                                       : nullptr;
}

// Counterpart of user_of without the provider assert; a caller that wants the assert makes the
// lookup itself, as imcc_user_attach_request does.
MC_Domain* domain_of(IMCC_Domain_Handle handle, int* result) {
  *result = check_handle(handle, MC_DOMAIN_CLASS);
  return *result == IMCC_ERROR_SUCCESS ? static_cast<MC_Domain*>(static_cast<MC_Object*>(handle)) : nullptr;
}

}  // namespace

extern "C" {

int imcc_initialize(uint32_t device_type, uint32_t os_type, uint32_t net_link_type, uint32_t node_type) {
  // A repeated call succeeds without effect: the new device, system, link and node values are
  // ignored while a provider exists. The test and the store below are separate steps, so two first
  // calls at once could each create a provider; this is why the header forbids overlap.
  if (g_provier.load() != nullptr) return IMCC_ERROR_SUCCESS;
  MC_Provider* provider = new (std::nothrow) MC_Provider();
  if (provider == nullptr) return IMCC_ERROR_NO_PROVIDER;
  // Published before initialize runs, so the other imcc_ functions find the provider from here on,
  // until imcc_cleanup takes it away.
  g_provier.store(provider);
  return provider->initialize(device_type, os_type, net_link_type, node_type);
}

int imcc_cleanup(uint32_t time_out) {
  MC_Provider* provider = g_provier.load();
  if (provider == nullptr) return IMCC_ERROR_SUCCESS;
  // The provider stays reachable through the global while it cleans up. The pointer is then
  // cleared before the reference is released, so that a later lookup yields null and not an object
  // that may be gone. Calling this again, or without a provider, is a success.
  provider->cleanup(time_out);
  g_provier.store(nullptr);
  provider->release_reference();
  return IMCC_ERROR_SUCCESS;
}

int imcc_register_nc_application(IMCC_Control_Sap_Callback callback) {
  MC_Provider* provider = provider_or_assert();
  return provider != nullptr ? provider->register_nc_applicaiton(callback) : IMCC_ERROR_NO_PROVIDER;
}

int imcc_unregister_nc_application() {
  MC_Provider* provider = provider_or_assert();
  return provider != nullptr ? provider->unregister_nc_applicaiton() : IMCC_ERROR_NO_PROVIDER;
}

int imcc_nc_heartbeat() {
  MC_Provider* provider = provider_or_assert();
  if (provider == nullptr) return IMCC_ERROR_NO_PROVIDER;
  // The result is kept because the provider is looked up once more after the callbacks have run.
  // That second lookup only asserts that the provider is still set; the saved result is returned
  // either way.
  const int result = provider->nc_heartbeat();
  provider_or_assert();
  return result;
}

// A null `out` is passed on as null, which tells the provider that no handle is wanted. Otherwise
// *out is written even on failure, as null when no domain came back; only the early return without
// a provider leaves it untouched.
int imcc_domain_create(uint32_t site_id, uint32_t node_id, const char* site_url, uint32_t domain_id,
                       const char* domain_desc, MC_Object* user_context, IMCC_Domain_Handle* out) {
  MC_Provider* provider = provider_or_assert();
  if (provider == nullptr) return IMCC_ERROR_NO_PROVIDER;
  MC_Domain* domain = nullptr;
  const int result = provider->domain_create(site_id, node_id, site_url, domain_id, domain_desc, user_context,
                                             out != nullptr ? &domain : nullptr);
  if (out != nullptr) *out = domain != nullptr ? static_cast<MC_Object*>(domain) : nullptr;
  return result;
}

// The handle does not pass through check_handle: null and any other value go on as given, and the
// provider's result is the answer.
int imcc_domain_delete(IMCC_Domain_Handle domain) {
  MC_Provider* provider = provider_or_assert();
  if (provider == nullptr) return IMCC_ERROR_NO_PROVIDER;
  return provider->domain_delete(domain != nullptr ? static_cast<MC_Domain*>(static_cast<MC_Object*>(domain))
                                                   : nullptr);
}

// Like the delete call, this forwards the handle unchecked, together with the buffer and its
// length.
int imcc_domain_set_option(IMCC_Domain_Handle domain, uint32_t option, const void* buffer, uint32_t length) {
  MC_Provider* provider = provider_or_assert();
  if (provider == nullptr) return IMCC_ERROR_NO_PROVIDER;
  return provider->domain_set_option(
      domain != nullptr ? static_cast<MC_Domain*>(static_cast<MC_Object*>(domain)) : nullptr, option, buffer,
      length);
}

// *out is written only once the domain handle has passed the check, so on a bad handle it keeps
// its old value. If the domain refuses, for instance because it is closed, *out becomes null.
int imcc_user_attach_request(IMCC_Domain_Handle handle, uint8_t primary_chan_id, void* app_context,
                             IMCC_User_Callback callback, uint8_t private_queue, IMCC_User_Handle* out) {
  provider_or_assert();
  int result = IMCC_ERROR_SUCCESS;
  MC_Domain* domain = domain_of(handle, &result);
  if (domain == nullptr) return result;
  MC_User* user = nullptr;
  result = domain->user_attach_request(primary_chan_id, app_context, callback, private_queue, &user);
  if (out != nullptr) *out = user != nullptr ? static_cast<MC_Object*>(user) : nullptr;
  return result;
}

// `first` and `second` must not be null but are used for nothing else here. The handle is checked
// before them, so a dead domain with null pointers answers IMCC_ERROR_NOT_LIVE, not
// IMCC_ERROR_INVALID_PARAM.
int imcc_init_aux_session_link(IMCC_Domain_Handle handle, uint32_t session_id, void* first, void* second) {
  int result = IMCC_ERROR_SUCCESS;
  MC_Domain* domain = domain_of(handle, &result);
  if (domain == nullptr) return result;
  if (first == nullptr || second == nullptr) return IMCC_ERROR_INVALID_PARAM;
  return domain->init_aux_session_link(session_id);
}

int imcc_uninit_aux_session_link(IMCC_Domain_Handle handle, uint32_t session_id) {
  int result = IMCC_ERROR_SUCCESS;
  MC_Domain* domain = domain_of(handle, &result);
  return domain != nullptr ? domain->uninit_aux_session_link(session_id) : result;
}

// Forwards on the calling thread, so the host must not hand in bytes for one domain from two
// threads at once.
int imcc_data_recv_package(IMCC_Domain_Handle handle, const uint8_t* bytes, uint32_t length) {
  int result = IMCC_ERROR_SUCCESS;
  MC_Domain* domain = domain_of(handle, &result);
  return domain != nullptr ? domain->data_recv_package(bytes, length) : result;
}

// Failures come from two places: an IMCC_ code from the handle check, or -1 from a domain that is
// not linked.
int imcc_data_add_t120_header(IMCC_Domain_Handle handle, int keep_alive, uint8_t* buffer, uint32_t* length,
                              uint32_t capacity) {
  int result = IMCC_ERROR_SUCCESS;
  MC_Domain* domain = domain_of(handle, &result);
  return domain != nullptr ? domain->data_add_t120_header(keep_alive, buffer, length, capacity) : result;
}

int imcc_user_detach_request(IMCC_User_Handle handle) {
  int result = IMCC_ERROR_SUCCESS;
  MC_User* user = user_of(handle, &result);
  return user != nullptr ? user->detach_request() : result;
}

// The last argument passed on is the packet id, fixed at 0 here; a caller that needs its own id
// uses imcc_send_data_request_ex.
int imcc_send_data_request(IMCC_User_Handle handle, uint32_t dest_node_id, uint8_t channel_id, uint32_t priority,
                           uint8_t is_uniform, uint8_t is_reliable, uint8_t is_key_packet, uint8_t packet_type,
                           uint16_t ext_type, uint16_t ext_length, const uint8_t* ext_data, const uint8_t* data,
                           uint32_t data_length) {
  int result = IMCC_ERROR_SUCCESS;
  MC_User* user = user_of(handle, &result);
  return user != nullptr ? user->send_data_request(0, dest_node_id, channel_id, priority, is_uniform, is_reliable,
                                                   is_key_packet, packet_type, ext_type, ext_length, ext_data, data,
                                                   data_length, 0)
                         : result;
}

// Splits `length` in two: the cast keeps the low half, the shift yields the high half. For example
// 0x0000000700000400 sends 1024 bytes with packet id 7. A plain length below 2^32 gives id 0, the
// same as imcc_send_data_request.
int imcc_send_data_request_ex(IMCC_User_Handle handle, uint32_t dest_node_id, uint8_t channel_id,
                              uint32_t priority, uint8_t is_uniform, uint8_t is_reliable, uint8_t is_key_packet,
                              uint8_t packet_type, uint16_t ext_type, uint16_t ext_length,
                              const uint8_t* ext_data, const uint8_t* data, uint64_t length) {
  int result = IMCC_ERROR_SUCCESS;
  MC_User* user = user_of(handle, &result);
  return user != nullptr ? user->send_data_request(0, dest_node_id, channel_id, priority, is_uniform, is_reliable,
                                                   is_key_packet, packet_type, ext_type, ext_length, ext_data, data,
                                                   static_cast<uint32_t>(length),
                                                   static_cast<uint32_t>(length >> 32))
                         : result;
}

// Names the parameter by one 32-bit number; the _new variant below names it by key and object
// instead.
int imcc_parameter_update_request(IMCC_User_Handle handle, uint32_t priority, uint8_t is_uniform,
                                  uint32_t parameter_id, uint32_t data_length, const uint8_t* data) {
  int result = IMCC_ERROR_SUCCESS;
  MC_User* user = user_of(handle, &result);
  return user != nullptr ? user->parameter_update_request(priority, is_uniform, parameter_id, data_length, data)
                         : result;
}

int imcc_parameter_update_request_new(IMCC_User_Handle handle, uint32_t priority, uint8_t is_uniform,
                                      const char* key_name, uint16_t key_id, uint16_t obj_num, uint8_t obj_type,
                                      const char* obj_name, uint32_t data_length, const uint8_t* data) {
  int result = IMCC_ERROR_SUCCESS;
  MC_User* user = user_of(handle, &result);
  return user != nullptr ? user->parameter_update_request_new(priority, is_uniform, key_name, key_id, obj_num,
                                                              obj_type, obj_name, data_length, data)
                         : result;
}

// Receivers get annotation_value in IMCC_Edit_Update, but that record has no field for
// producer_user_No.
int imcc_edit_update_request(IMCC_User_Handle handle, uint32_t priority, uint8_t is_uniform, uint32_t edit_id,
                             uint32_t begin_pos, uint32_t end_pos, const uint8_t* edit_data,
                             uint32_t edit_data_length, uint64_t annotation_value, uint64_t producer_user_No) {
  int result = IMCC_ERROR_SUCCESS;
  MC_User* user = user_of(handle, &result);
  return user != nullptr ? user->edit_update_request(priority, is_uniform, edit_id, begin_pos, end_pos, edit_data,
                                                     edit_data_length, annotation_value, producer_user_No)
                         : result;
}

int imcc_registry_register_key_request(IMCC_User_Handle handle, const char* key_name, uint32_t permission,
                                       uint32_t monitor_channel, uint32_t owner_node_id) {
  int result = IMCC_ERROR_SUCCESS;
  MC_User* user = user_of(handle, &result);
  return user != nullptr ? user->registry_register_key_request(key_name, permission, monitor_channel, owner_node_id)
                         : result;
}

int imcc_registry_delete_key_request(IMCC_User_Handle handle, const char* key_name, uint16_t key_id) {
  int result = IMCC_ERROR_SUCCESS;
  MC_User* user = user_of(handle, &result);
  return user != nullptr ? user->registry_delete_key_request(key_name, key_id) : result;
}

// `objects` is an array of pointers, and number_of_objects must match it, since neither is checked
// here.
int imcc_registry_register_obj_request(IMCC_User_Handle handle, const char* key_name, uint16_t key_id,
                                       uint16_t number_of_objects, MC_Reg_Obj_Record** objects) {
  int result = IMCC_ERROR_SUCCESS;
  MC_User* user = user_of(handle, &result);
  return user != nullptr ? user->registry_register_obj_request(key_name, key_id, number_of_objects, objects) : result;
}

// Name and id are both forwarded for the key and for the object; which of them counts is decided
// by the user object.
int imcc_registry_delete_obj_request(IMCC_User_Handle handle, const char* key_name, uint16_t key_id,
                                     const char* obj_name, uint32_t obj_id) {
  int result = IMCC_ERROR_SUCCESS;
  MC_User* user = user_of(handle, &result);
  return user != nullptr ? user->registry_delete_obj_request(key_name, key_id, obj_name, obj_id) : result;
}

}  // extern "C"
