// The start every participant program of the relay tests shares: its
// options come as "--name value" pairs, it opens its relay socket, and it
// runs its participant, on a thread named "MAIN" when the participant
// drives the conference core itself (every call into the core and every
// beat of "NC" on that thread).
#ifndef TESTS_DATACONF_PARTICIPANT_MAIN_H
#define TESTS_DATACONF_PARTICIPANT_MAIN_H

#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>

#include "tests/dataconf/relay_socket.h"

namespace relay_wire {

// One option: its name ("--number") and what its value sets.
struct ParticipantOption {
  const char* name;
  std::function<void(const char* value)> set;
};

// A number option of any integer type.
template <typename T>
ParticipantOption NumberOption(const char* name, T* field) {
  return {name, [field](const char* value) { *field = static_cast<T>(atoi(value)); }};
}
inline ParticipantOption TextOption(const char* name, std::string* field) {
  return {name, [field](const char* value) { *field = value; }};
}
// On for a non-zero value; `inverted` for a "--no-..." option (on for 0).
inline ParticipantOption FlagOption(const char* name, bool* field, bool inverted = false) {
  return {name, [field, inverted](const char* value) { *field = (atoi(value) != 0) != inverted; }};
}

// Applies each "--name value" pair of the command line whose name is one
// of `options`; other pairs are passed over.
inline void ReadParticipantOptions(int argc, char** argv, std::initializer_list<ParticipantOption> options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    for (const ParticipantOption& option : options) {
      if (name == option.name) option.set(argv[i + 1]);
    }
  }
}

enum class ParticipantThread { kCaller, kNamedMain };

// Opens `socket` to the relay's port and answers what `run` answers (the
// program's exit status), run on the calling thread or on one named
// "MAIN"; 1 when the socket cannot be opened.
template <class Run>
int RunParticipant(RelaySocket& socket, uint16_t relay_port, ParticipantThread thread, Run&& run) {
  if (!socket.Open(relay_port)) return 1;
  if (thread == ParticipantThread::kCaller) return run();
  int result = 1;
  std::thread main_thread([&] {
    pthread_setname_np(pthread_self(), "MAIN");
    result = run();
  });
  main_thread.join();
  return result;
}

}  // namespace relay_wire

#endif  // TESTS_DATACONF_PARTICIPANT_MAIN_H
