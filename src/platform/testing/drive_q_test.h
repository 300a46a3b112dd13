// A test fixture for the POSIX host on real files: a fresh temporary
// directory per test, mapped to drive Q: (paths in tests are "Q:\...").
// Put, Get and Names touch the tree directly, as another program would.
#ifndef ZAM_PLATFORM_TESTING_DRIVE_Q_TEST_H_
#define ZAM_PLATFORM_TESTING_DRIVE_Q_TEST_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/scoped_env.h"

namespace zam {

class DriveQTest : public ::testing::Test {
 protected:
  DriveQTest() : root_(MakeTempDir()), drive_("ZAM_DRIVE_Q", root_.c_str()) {}
  ~DriveQTest() override { std::filesystem::remove_all(root_); }

  // Writes `rel` (below the tree, made with its directories): replaced, or
  // appended to with mode std::ios::app.
  void Put(const std::string& rel, const std::string& bytes = "",
           std::ios::openmode mode = std::ios::trunc) {
    std::filesystem::path p = std::filesystem::path(root_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::out | mode) << bytes;
  }
  std::string Get(const std::string& rel) {
    std::ifstream in(std::filesystem::path(root_) / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The names in directory `rel`, sorted.
  std::vector<std::string> Names(const std::string& rel = "") {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(
             std::filesystem::path(root_) / rel)) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string root_;

 private:
  static std::string MakeTempDir() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "zam_host_XXXXXX").string();
    return ::mkdtemp(tmpl.data());
  }

  ScopedEnv drive_;
};

}  // namespace zam

#endif  // ZAM_PLATFORM_TESTING_DRIVE_Q_TEST_H_
