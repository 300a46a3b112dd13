#include "driver/run_steps.h"

#include "core/log.h"
#include "platform/host.h"

namespace zam {

struct RunSteps::State {
  bool message_base_open = false;
  size_t new_files = 0;
};

RunSteps::RunSteps() : state_(std::make_unique<State>()) {}
RunSteps::~RunSteps() = default;

RunStatus RunSteps::ReadConfiguration(const RunOptions& options) {
  IoError error = IoError::kOk;
  FileInfo info;
  error = CurrentHost().Stat(options.config_file, &info);
  if (error != IoError::kOk || info.is_directory) {
    LogScreen("!\n%s not found !\n\n", options.config_file.c_str());
    return RunStatus::Stop(ExitCode::kConfigNotFound);
  }
  return RunStatus::Continue();
}

void RunSteps::ToggleSecureMode() {}

bool RunSteps::OpenMessageBase() {
  state_->message_base_open = true;
  return true;
}

bool RunSteps::CloseMessageBase() {
  state_->message_base_open = false;
  return true;
}

RunStatus RunSteps::ReadMaxPrm() { return RunStatus::Continue(); }
void RunSteps::CloseMaxPrm() {}
RunStatus RunSteps::RecoverOutbound() { return RunStatus::Continue(); }

RunStatus RunSteps::OutboundMaintenance(unsigned char, const std::string*) {
  return RunStatus::Continue();
}

RunStatus RunSteps::Notify(const std::string&) { return RunStatus::Continue(); }

bool RunSteps::HasAutoLinks() const { return false; }
bool RunSteps::NoRaidBeforeHatch() const { return false; }
RunStatus RunSteps::FileFixScan() { return RunStatus::Continue(); }
void RunSteps::CreateFileBaseUpdater() {}

RunStatus RunSteps::Hatch(const RunOptions&) { return RunStatus::Continue(); }
RunStatus RunSteps::Toss(const RunOptions&) { return RunStatus::Continue(); }
bool RunSteps::HasNewFiles() const { return state_->new_files > 0; }
RunStatus RunSteps::Announce() { return RunStatus::Continue(); }
RunStatus RunSteps::UpdateFileBase() { return RunStatus::Continue(); }
bool RunSteps::CompileMaximusControl() { return true; }
bool RunSteps::CloseEchoTossLog() { return true; }

}  // namespace zam
