// Test helpers for the conference side of the core: a node controller
// started on the test thread (which plays "MAIN" and beats "NC"), a
// conference that records its indications, and join arguments.
#ifndef DATACONF_MCS_TESTING_MC_NC_FIXTURE_H
#define DATACONF_MCS_TESTING_MC_NC_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_node_controller.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "support/testing/wait_until.h"

namespace mc_testing {

class RecordingConference : public MC_Conference {
 public:
  RecordingConference(uint32_t site_id, uint32_t conf_id, std::atomic<int>* ended = nullptr)
      : MC_Conference(site_id, conf_id), ended_(ended) {}

  void on_conf_track_ind(uint32_t event_id, const char* text) override {
    tracks.push_back(std::to_string(event_id) + " " + text);
  }
  void on_restart_share(uint64_t tag) override { restarts.push_back(tag); }
  int on_conf_msg_aux_data_send_ind(void* record) override {
    sends.fetch_add(1);
    if (on_send) on_send(record);
    return 0;
  }
  int on_conf_msg_data_recv_decrypt_ind(void* record) override {
    decrypts.fetch_add(1);
    if (on_decrypt) on_decrypt(record);
    return 0;
  }

  std::vector<std::string> tracks;
  std::vector<uint64_t> restarts;
  std::atomic<int> sends{0};
  std::atomic<int> decrypts{0};
  std::function<void(void*)> on_send;
  std::function<void(void*)> on_decrypt;

 protected:
  ~RecordingConference() override {
    if (ended_ != nullptr) ended_->fetch_add(1);
  }

 private:
  std::atomic<int>* ended_;
};

// Join arguments with every text set; `svr` is the caller's address list.
inline MC_Join_Args JoinArgs(char* svr, uint32_t conf_id = 77) {
  MC_Join_Args args;
  uint32_t site = 0;
  pack_site_id("ABCD", &site);
  args.site_id = site;
  args.site_url = "https://site.example";
  args.conf_id = conf_id;
  args.conf_title = "title";
  args.user_name = "Zoë Example";
  args.user_log_id = 9;
  args.user_log_uri = "someone@example.org";
  args.capability = 3;
  args.be_public = 1;
  args.local_ip = "192.168.17.42";
  args.svr_addr = svr;
  args.htfg = "x";
  args.user_login_id = "login";
  args.userM = 2;
  args.userT = 5;
  return args;
}

// The node controller for one test, on the test thread.
class NodeControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MC_Node_Controller::initialize(nullptr, 1, 6, 1, 2, nullptr), IMCC_ERROR_SUCCESS);
    // "RQMX" polls every millisecond rather than idling 45 ms.
    MC_Server_Engine* rqmx = MC_Svr_Find_Engine("RQMX");
    if (rqmx != nullptr) rqmx->set_timeout(50, 1);
    MC_Node_Controller::instance()->set_timeout(50, 1);
  }
  void TearDown() override { MC_Node_Controller::shutdown(MC_INFINITE); }
  // Made before the core's threads start and gone after they end: "RQMX"
  // logs up to its last moment.
  mc_testing::LogCapture log_;
  // Beats "NC" until `done` holds (bounded).
  template <typename Predicate>
  bool Beat(Predicate done) {
    return rtc_testing::WaitUntil([&] {
      MC_Node_Controller::beat();
      return done();
    });
  }
};

}  // namespace mc_testing

#endif  // DATACONF_MCS_TESTING_MC_NC_FIXTURE_H
