// Helpers of the controller's tests: the threads the kernel lists by name,
// a conference record, and a callback that ignores its messages.
#ifndef DATACONF_APIPROXY_TESTING_CONTROLLER_TEST_UTIL_H
#define DATACONF_APIPROXY_TESTING_CONTROLLER_TEST_UTIL_H

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "dataconf/conflogic/wuj_conf_info.h"

namespace dc_testing {

// Threads of this process whose kernel name is `name`, or starts with it
// when `prefix` is set.
inline int ThreadsNamed(const std::string& name, bool prefix = false) {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string line;
    if (!std::getline(comm, line)) continue;
    if (prefix ? line.compare(0, name.size(), name) == 0 : line == name) ++count;
  }
  closedir(tasks);
  return count;
}

// A record the conference logic accepts for `conf_id`.
inline WujConfInfo ConfInfo(uint32_t conf_id) {
  WujConfInfo info;
  memset(&info, 0, sizeof(info));
  info.conf_id = conf_id;
  info.userid = 4200 + conf_id;
  snprintf(info.site_id, sizeof(info.site_id), "ABCD");
  snprintf(info.ms_server_ip, sizeof(info.ms_server_ip), "10.0.0.1");
  snprintf(info.user_name, sizeof(info.user_name), "User %u", conf_id);
  return info;
}

inline void IgnoreConfMsg(uint64_t, uint32_t, uint32_t, int64_t, const void*, uint32_t) {}

}  // namespace dc_testing

#endif  // DATACONF_APIPROXY_TESTING_CONTROLLER_TEST_UTIL_H
