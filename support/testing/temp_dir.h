// File-system helpers for tests: a private temporary directory removed with
// everything in it, and whole-file read and write.
#ifndef SUPPORT_TESTING_TEMP_DIR_H
#define SUPPORT_TESTING_TEMP_DIR_H

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace rtc_testing {

// A mkdtemp directory under /tmp named after `prefix`, removed with its
// contents when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "rtc_test") {
    std::string pattern = "/tmp/" + prefix + "_XXXXXX";
    const char* made = mkdtemp(pattern.data());
    path_ = made != nullptr ? made : std::string();
  }
  ~TempDir() {
    if (!path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty when the directory could not be made.
  const std::string& path() const { return path_; }
  // The directory with its trailing '/'.
  std::string dir() const { return path_ + "/"; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A directory of this process's own under /tmp, made on first use and
// removed with its contents when the process ends, with its trailing '/'.
// GoogleTest's ::testing::TempDir() is plain "/tmp/": two runs of one
// program at once (the stress script, two checkouts' test runs on one
// machine) wrote and read each other's files of the same name there. A
// forked child that exits normally leaves its parent's directory alone.
inline const std::string& ProcessTempDir() {
  struct Owned {
    std::string path;
    pid_t owner = getpid();
    Owned() {
      std::string pattern = "/tmp/rtc_test_process_XXXXXX";
      const char* made = mkdtemp(pattern.data());
      path = made != nullptr ? std::string(made) + "/" : std::string("/tmp/");
    }
    ~Owned() {
      if (getpid() != owner || path == "/tmp/") return;
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Owned dir;
  return dir.path;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace rtc_testing

#endif  // SUPPORT_TESTING_TEMP_DIR_H
