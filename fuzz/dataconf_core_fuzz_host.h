// Shared set-up of the core's fuzz targets: one provider for the process,
// one linked domain and one attached user on channel 65, made once; the
// host callback accepts every decrypt request (optionally lowering the
// length as the input asks) and drops outgoing PDUs.
#ifndef FUZZ_DATACONF_CORE_FUZZ_HOST_H
#define FUZZ_DATACONF_CORE_FUZZ_HOST_H

#include <chrono>
#include <cstdint>
#include <thread>

#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "dataconf/mcs/mc_user.h"

namespace dataconf_core_fuzz {

struct Host {
  MC_Domain* domain = nullptr;
  MC_User* user = nullptr;
  uint32_t trim = 0;  // bytes the decrypt step takes off the next PDU
  bool attached = false;
};

inline Host& host() {
  static Host the_host;
  return the_host;
}

inline int HostCallback(void*, uint32_t msg_type, void* data) {
  if (msg_type == IMCC_MSG_DATA_RECV_DECRYPT_IND && data != nullptr) {
    IMCC_Decrypt_Record* record = static_cast<IMCC_Decrypt_Record*>(data);
    if (*record->length >= host().trim) *record->length -= host().trim;
    record->decrypt_result = 0;
  }
  return 0;
}

inline void UserCallback(void*, uint32_t code, const void*) {
  if (code == IMCC_CB_USER_ATTACH_CONFIRM) host().attached = true;
}

// Waits (bounded) for "RQMX" while beating the callback queue.
template <typename Predicate>
inline bool Await(Predicate done) {
  for (int i = 0; i < 20000 && !done(); ++i) {
    imcc_nc_heartbeat();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

inline Host& SetUp() {
  Host& h = host();
  if (h.user != nullptr) return h;
  imcc_initialize(1, 6, 1, 2);
  imcc_register_nc_application(&HostCallback);
  MC_Server_Engine* engine = MC_Svr_Find_Engine("RQMX");
  if (engine != nullptr) engine->set_timeout(50, 1);
  IMCC_Domain_Handle domain = nullptr;
  imcc_domain_create(1, 0, "fuzz", 1, "fuzz", nullptr, &domain);
  h.domain = static_cast<MC_Domain*>(static_cast<MC_Object*>(domain));
  int dummy = 0;
  imcc_init_aux_session_link(domain, 1, &dummy, &dummy);
  Await([&] { return h.domain->is_linked(); });
  IMCC_User_Handle user = nullptr;
  imcc_user_attach_request(domain, 65, nullptr, &UserCallback, 0, &user);
  h.user = static_cast<MC_User*>(static_cast<MC_Portal*>(static_cast<MC_Object*>(user)));
  Await([&] { return h.attached; });
  return h;
}

}  // namespace dataconf_core_fuzz

#endif  // FUZZ_DATACONF_CORE_FUZZ_HOST_H
