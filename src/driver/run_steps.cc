#include "driver/run_steps.h"

#include "areamgr/announce_new_files.h"
#include "config/config.h"
#include "config/read_configuration.h"
#include "core/log.h"
#include "filebase/hatch.h"
#include "msg/msg_serial.h"
#include "msgapi/msgapi.h"
#include "outbound/outbound.h"
#include "outbound/outbound_settings.h"
#include "outbound/resend_pending.h"
#include "platform/host.h"
#include "tic/new_file_rec.h"
#include "tic/toss_inbound.h"

namespace zam {

struct RunSteps::State {
  Config config;
  std::unique_ptr<Outbound> outbound;
  bool message_base_open = false;
  NewFileList new_files;  // the run's files, in processing order
  MsgSerial msg_serial;   // the MSGID serials of every message of the run
};

RunSteps::RunSteps() : state_(std::make_unique<State>()) {}
RunSteps::~RunSteps() = default;

RunStatus RunSteps::ReadConfiguration(const RunOptions& options) {
  RunStatus status =
      zam::ReadConfiguration(options.config_file, &state_->config);
  if (status.stopped()) return status;
  state_->outbound =
      std::make_unique<Outbound>(OutboundSettingsFor(state_->config));
  return status;
}

void RunSteps::ToggleSecureMode() {
  state_->config.secure = !state_->config.secure;
}

bool RunSteps::OpenMessageBase() {
  state_->message_base_open =
      MsgOpenApi(MsgApiMinInfo{/*req_version=*/0, /*def_zone=*/0}) == 0;
  return state_->message_base_open;
}

bool RunSteps::CloseMessageBase() {
  if (!state_->message_base_open) return true;
  state_->message_base_open = false;
  return MsgCloseApi() == 0;
}

RunStatus RunSteps::ReadMaxPrm() { return RunStatus::Continue(); }
void RunSteps::CloseMaxPrm() {}
RunStatus RunSteps::RecoverOutbound() {
  return ResendPending(*state_->outbound);
}

RunStatus RunSteps::OutboundMaintenance(unsigned char, const std::string*) {
  return RunStatus::Continue();
}

RunStatus RunSteps::Notify(const std::string&) { return RunStatus::Continue(); }

bool RunSteps::HasAutoLinks() const {
  return !state_->config.auto_link_names.empty();
}
bool RunSteps::NoRaidBeforeHatch() const {
  return state_->config.no_raid_before_hatch;
}
RunStatus RunSteps::FileFixScan() { return RunStatus::Continue(); }
void RunSteps::CreateFileBaseUpdater() {}

RunStatus RunSteps::Hatch(const RunOptions& options) {
  HatchJob job;
  job.mode = HatchModeByte(options);
  job.single_node = options.single_node;
  job.args = options.command_args;
  return HatchFiles(state_->config, *state_->outbound, job, &state_->new_files);
}
RunStatus RunSteps::Toss(const RunOptions&) {
  return TossInbound(state_->config, *state_->outbound, &state_->new_files);
}
bool RunSteps::HasNewFiles() const { return !state_->new_files.empty(); }
RunStatus RunSteps::Announce() {
  return AnnounceNewFiles(&state_->new_files, &state_->config,
                          &state_->msg_serial);
}
RunStatus RunSteps::UpdateFileBase() { return RunStatus::Continue(); }
bool RunSteps::CompileMaximusControl() { return true; }
bool RunSteps::CloseEchoTossLog() {
  return state_->config.echo_toss_log.CloseStream();
}

}  // namespace zam
