// The whiteboard of the data-conference mode, driven through the
// document-share exports of the conference the media layer joined. The
// sharer creates a whiteboard of three pages (a stroke and a text on each)
// and watches for a viewer's page turn and stroke; the viewer asked to turn
// (--wb-turn) turns to the last page for everybody once the whole
// whiteboard has arrived and draws a stroke on it; every endpoint saves its
// pages as PNG files at its save time. What happened, and when (monotonic
// microseconds, comparable between the processes of one host), goes to
// OUT/wb_u<user>.txt for the report.
#ifndef EXAMPLES_LOOPBACK_CALL_CONF_WHITEBOARD_H
#define EXAMPLES_LOOPBACK_CALL_CONF_WHITEBOARD_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "examples/loopback_call/conf_options.h"

namespace loopback {

class ConfWhiteboard {
 public:
  ConfWhiteboard(const ConfOptions& options, int64_t startUs) : o_(options), startUs_(startUs) {}
  ~ConfWhiteboard() { Stop(); }
  // Runs the whiteboard's script on a thread of its own (its calls wait
  // for the conference's thread, which the share's pictures must not).
  void Start(uint64_t confHandle);
  // Ends the script (at once if it is still waiting) and writes the record.
  void Stop();

 private:
  void Run();
  bool WaitUntil(int64_t untilUs, const std::function<bool()>& done);
  bool Create();
  bool Arrived();
  void Turn();
  void Watch(int64_t untilUs);
  void Save();
  void Note(const std::string& line);

  ConfOptions o_;
  int64_t startUs_;
  uint64_t handle_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  uint32_t doc_ = 0;
  uint32_t pages_[3] = {};
  std::string record_;
  std::string missing_;  // what the viewer still waits for
};

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_CONF_WHITEBOARD_H
