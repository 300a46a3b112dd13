// A test fixture for the tosser: a FakeHost holding a node (configuration
// C:\ZAM\ZAM.CFG, inbound C:\ZAM\IN\, outbound C:\ZAM\OUT, hold directory
// C:\ZAM\HOLD\, areas below C:\ZAM\AREAS\), the configuration read from
// text, the outbound and a TossContext over them, and the log lines written
// meanwhile.
//
//   TEST_F(TossFixture, X) {
//     Configure("FileLink 2:5020/2 pw\nFileArea TEST C:\\ZAM\\AREAS\\TEST *
//     2\n"); host().WriteFile(kInbound + std::string("A.ZIP"), "data");
//     ...
//     EXPECT_THAT(LogLines(), Contains("*Sent-to 2:5020/2.0 F"));
//   }
#ifndef ZAM_TIC_TESTING_TOSS_FIXTURE_H_
#define ZAM_TIC_TESTING_TOSS_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "outbound/outbound.h"
#include "platform/testing/fake_host.h"
#include "tic/new_file_rec.h"
#include "tic/tic_number.h"
#include "tic/toss_context.h"

namespace zam::testing {

class TossFixture : public ::testing::Test {
 protected:
  static constexpr const char* kConfigPath = "C:\\ZAM\\ZAM.CFG";
  static constexpr const char* kInbound = "C:\\ZAM\\IN\\";
  static constexpr const char* kOutbound = "C:\\ZAM\\OUT";
  static constexpr const char* kHold = "C:\\ZAM\\HOLD\\";
  // The lines every configuration starts with: main address 2:5020/1, an
  // AKA in zone 21, the directories above.
  static constexpr const char* kBaseConfig =
      "Address 2:5020/1\n"
      "Address 21:1/1\n"
      "OutBound C:\\ZAM\\OUT\n"
      "TicHold C:\\ZAM\\HOLD\\\n"
      "NetFile C:\\ZAM\\IN\\\n";

  TossFixture();
  ~TossFixture() override;

  // Reads kBaseConfig + `extra` into a fresh configuration and builds the
  // outbound and context over it. Fails the test on a fatal error or any
  // screen output of the reader.
  void Configure(std::string_view extra);

  FakeHost& host() { return host_; }
  Config& config() { return *config_; }
  const Outbound& outbound() { return *outbound_; }
  TossContext& ctx() { return *ctx_; }
  NewFileList& new_files() { return new_files_; }

  // The log lines written since Configure(), each as its level character
  // followed by its text ("#Error: Password Mismatch !").
  std::vector<std::string> LogLines() const;
  // The content of `path` with CR LF turned into LF; "" when missing.
  std::string ReadText(std::string_view path) const;
  // The names of the files in the hold directory, in byte order.
  std::vector<std::string> HoldFiles() const;

 private:
  FakeHost host_;
  ScopedHost scoped_{&host_};
  std::unique_ptr<Config> config_;
  std::unique_ptr<Outbound> outbound_;
  TicNumberCounter numbers_;
  NewFileList new_files_;
  std::unique_ptr<TossContext> ctx_;
  size_t log_start_ = 0;
};

}  // namespace zam::testing

#endif  // ZAM_TIC_TESTING_TOSS_FIXTURE_H_
