/*
 * Forces a NUL into the last byte of fixed-size text fields in a conference record, so a text that
 * fills its field loses its last character.
 */
#include "dataconf/conflogic/wuj_conf_info.h"

namespace {

// N is deduced from the array, so a plain pointer does not compile.
template <size_t N>
void TerminateField(char (&field)[N]) {
  field[N - 1] = '\0';
}

}  // namespace

void wuj_conf_info_terminate(WujConfInfo* info) {
  if (info == nullptr) return;
  TerminateField(info->flag_text);
  TerminateField(info->site_url);
  TerminateField(info->site_id);
  TerminateField(info->user_name);
  TerminateField(info->conf_title);
  TerminateField(info->ms_server_ip);
  TerminateField(info->ms_server_interip);
  TerminateField(info->text_776);
  TerminateField(info->user_log_uri);
  TerminateField(info->udp_port_convergent);
  TerminateField(info->tcp_port_convergent);
  TerminateField(info->udp_port_text);
  TerminateField(info->tcp_port_text);
  TerminateField(info->mgr_domain);
  TerminateField(info->server_ip);
  TerminateField(info->udp_port);
  TerminateField(info->annoPath);
}
