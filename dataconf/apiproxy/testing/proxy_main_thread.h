// A stand-in for the controller's "MAIN" thread in tests of one conference
// proxy: a thread that makes the proxy and initialises it there (so that it
// becomes the proxy's serving thread), then serves the proxy's queue in a
// loop and runs the tasks a test hands it. The proxy is deleted on that
// thread too, as the controller does.
#ifndef DATACONF_APIPROXY_TESTING_PROXY_MAIN_THREAD_H
#define DATACONF_APIPROXY_TESTING_PROXY_MAIN_THREAD_H

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/conf_proxy.h"
#include "support/testing/wait_until.h"

namespace dc_testing {

class ProxyMainThread {
 public:
  // Creates the proxy with `handle` and runs `init` on the new thread.
  ProxyMainThread(uint64_t handle, std::function<void(CConfProxy&)> init)
      : ProxyMainThread([handle] { return std::unique_ptr<CConfProxy>(new CConfProxy(handle)); }, init) {}
  // Makes the proxy with `make` (a test's own proxy class) on the thread.
  ProxyMainThread(std::function<std::unique_ptr<CConfProxy>()> make, std::function<void(CConfProxy&)> init) {
    thread_ = std::thread([this, make, init] {
      proxy_ = make();
      init(*proxy_);
      started_.CountDown();
      while (!stop_.load()) {
        proxy_->HandleThreadCall();
        RunTasks();
        if (idle_) idle_();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      RunTasks();
      proxy_.reset();
    });
    started_.Wait(rtc_testing::kPatienceMs);
  }
  ~ProxyMainThread() {
    stop_.store(true);
    thread_.join();
  }
  ProxyMainThread(const ProxyMainThread&) = delete;
  ProxyMainThread& operator=(const ProxyMainThread&) = delete;

  CConfProxy& proxy() { return *proxy_; }

  // Runs `idle` on the serving thread once per loop from now on (an engine
  // the thread beats, for example); an empty function ends that.
  void SetIdle(std::function<void()> idle) {
    Run([this, idle](CConfProxy&) { idle_ = idle; });
  }

  // Runs `task` on the serving thread and waits for it to end.
  void Run(std::function<void(CConfProxy&)> task) {
    rtc_testing::Latch done(1);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      tasks_.push_back([&] {
        task(*proxy_);
        done.CountDown();
      });
    }
    done.Wait(rtc_testing::kPatienceMs);
  }

 private:
  void RunTasks() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }

  std::unique_ptr<CConfProxy> proxy_;
  rtc_testing::Latch started_{1};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
  std::function<void()> idle_;  // the serving thread's only
  std::thread thread_;
};

}  // namespace dc_testing

#endif  // DATACONF_APIPROXY_TESTING_PROXY_MAIN_THREAD_H
