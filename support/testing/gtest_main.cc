// The main of every GoogleTest program of the project. Besides running the
// tests it records each skipped test with the reason it gave, so the test
// run can name them at its end: ctest sees a program whose tests skipped as
// one that passed, and a skip nobody reads is a check that silently stopped
// running.
//
// RTC_SKIP_LOG_DIR names the folder; each process writes one file there
// (program, test, reason per line, tab-separated), named after the program
// and its process id so shares of one program run side by side never write
// the same file. Without the variable nothing is written.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The reason a skipped result gave, or empty when it gave none.
std::string SkipReason(const testing::TestResult& result) {
  for (int i = 0; i < result.total_part_count(); ++i) {
    const testing::TestPartResult& part = result.GetTestPartResult(i);
    if (part.skipped()) return OneLine(part.message());
  }
  return std::string();
}

class SkipRecorder : public testing::EmptyTestEventListener {
 public:
  SkipRecorder(std::string program, std::string path)
      : program_(std::move(program)), path_(std::move(path)) {}

  void OnTestEnd(const testing::TestInfo& info) override {
    if (!info.result()->Skipped()) return;
    std::string reason = SkipReason(*info.result());
    // A skip in the suite's set-up leaves its reason on the suite.
    if (reason.empty()) {
      const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
      if (suite != nullptr) reason = SkipReason(suite->ad_hoc_test_result());
    }
    if (reason.empty()) reason = "(no reason given)";
    lines_ += program_ + "\t" + info.test_suite_name() + "." + info.name() + "\t" + reason + "\n";
  }

  void OnTestProgramEnd(const testing::UnitTest&) override {
    if (lines_.empty()) return;
    FILE* file = std::fopen(path_.c_str(), "w");
    if (file == nullptr) {
      std::fprintf(stderr, "cannot write the skipped tests to %s\n", path_.c_str());
      return;
    }
    std::fputs(lines_.c_str(), file);
    std::fclose(file);
  }

 private:
  std::string program_;
  std::string path_;
  std::string lines_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* dir = std::getenv("RTC_SKIP_LOG_DIR");
  if (dir != nullptr && dir[0] != '\0') {
    std::string program = argc > 0 ? argv[0] : "test";
    const size_t slash = program.rfind('/');
    if (slash != std::string::npos) program = program.substr(slash + 1);
    const std::string path =
        std::string(dir) + "/" + program + "." + std::to_string(getpid()) + ".tsv";
    testing::UnitTest::GetInstance()->listeners().Append(new SkipRecorder(program, path));
  }
  return RUN_ALL_TESTS();
}
