// A test fixture for configuration readers: a FakeHost holding the files,
// a fresh Config, and the screen output of the run.
//
//   TEST_F(ConfigFixture, X) {
//     EXPECT_FALSE(Read("Address 2:5020/1\nMsgSize 20000\n").stopped());
//     EXPECT_EQ(config().msg_size, 20000);
//     EXPECT_EQ(screen(), "");
//   }
#ifndef ZAM_CONFIG_TESTING_CONFIG_FIXTURE_H_
#define ZAM_CONFIG_TESTING_CONFIG_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/read_configuration.h"
#include "core/log.h"
#include "platform/testing/fake_host.h"

namespace zam::testing {

class ConfigFixture : public ::testing::Test {
 protected:
  static constexpr const char* kConfigPath = "C:\\ZAM\\ZAM.CFG";

  ConfigFixture() : scoped_(&host_) { host_.MakeDirs("C:\\ZAM"); }
  // The log is process-wide; a log opened by StatusLog must not outlive
  // the fake host that holds its file.
  ~ConfigFixture() override { Log().Close(); }

  // Writes `text` as the main configuration file and reads it into a fresh
  // Config.
  RunStatus Read(std::string_view text) {
    host_.WriteFile(kConfigPath, text);
    config_ = std::make_unique<Config>();
    return ReadConfiguration(kConfigPath, config_.get());
  }

  Config& config() { return *config_; }
  FakeHost& host() { return host_; }
  const std::string& screen() const { return host_.stdout_text(); }

 private:
  FakeHost host_;
  ScopedHost scoped_;
  std::unique_ptr<Config> config_ = std::make_unique<Config>();
};

}  // namespace zam::testing

#endif  // ZAM_CONFIG_TESTING_CONFIG_FIXTURE_H_
