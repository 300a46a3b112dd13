/*
 * Carries out the single steps of a run, mostly as thin calls into the subsystems, and keeps in
 * one State what later steps need from earlier ones. Reading the configuration fills the settings
 * and builds the outbound, so it has to succeed before hatching, tossing or outbound work. Hatch
 * and toss share one list of new files, which the announcement then takes up. The file-base update
 * needs Max.Prm loaded first and its updater created before files are moved.
 */
#include "driver/run_steps.h"

#include "areamgr/announce_new_files.h"
#include "areamgr/filefix_scan.h"
#include "areamgr/notify_links.h"
#include "config/config.h"
#include "config/read_configuration.h"
#include "core/file_ops.h"
#include "core/log.h"
#include "driver/busy_lock.h"
#include "filebase/hatch.h"
#include "filebase/max_file_base.h"
#include "filebase/max_prm.h"
#include "msg/msg_serial.h"
#include "msgapi/msgapi.h"
#include "outbound/outbound.h"
#include "outbound/outbound_maintenance.h"
#include "outbound/outbound_settings.h"
#include "outbound/resend_pending.h"
#include "platform/host.h"
#include "tic/new_file_rec.h"
#include "tic/run_report.h"
#include "tic/toss_inbound.h"

namespace zam {

struct RunSteps::State {
  Config config;
  std::unique_ptr<Outbound> outbound;
  bool message_base_open = false;
  NewFileList new_files;  // the run's files, in processing order
  MsgSerial msg_serial;   // the MSGID serials of every message of the run
  std::unique_ptr<RunReport> report;  // with a RunReport statement
  std::unique_ptr<MaxPrmFile> max_prm;  // when MaxPrm is configured
  // While it exists, every copy and move of a file notes its directories.
  std::unique_ptr<FileBaseUpdater> file_base;

  // Members are destroyed after this body has run, so the observer, which holds a plain pointer to
  // the updater, is gone before `file_base` is.
  ~State() { SetChangedDirectoryObserver(nullptr); }
};

RunSteps::RunSteps() : state_(std::make_unique<State>()) {}
RunSteps::~RunSteps() = default;

RunStatus RunSteps::ReadConfiguration(const RunOptions& options) {
  RunStatus status =
      zam::ReadConfiguration(options.config_file, &state_->config);
  if (status.stopped()) return status;
  // Built only from a configuration that was read without a stop. After a stop `outbound` stays
  // null, and the steps that dereference it must not be called.
  state_->outbound =
      std::make_unique<Outbound>(OutboundSettingsFor(state_->config));
  if (state_->config.run_report) {
    state_->report = std::make_unique<RunReport>(*state_->config.run_report);
  }
  return status;
}

// Flips the setting instead of setting it, so a second call restores the first value.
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
  // Cleared before the close is tried: a failed close is reported once, and a later call returns
  // true without trying again.
  state_->message_base_open = false;
  return MsgCloseApi() == 0;
}

RunStatus RunSteps::ReadMaxPrm() {
  const Config& config = state_->config;
  if (!config.max_prm) return RunStatus::Continue();
  // Loaded into a local first, so a failed load leaves `max_prm` null in the state.
  auto prm = std::make_unique<MaxPrmFile>();
  switch (prm->Load(*config.max_prm)) {
    case MaxPrmResult::kOk:
      break;
    case MaxPrmResult::kUnknownLayout:
      LogScreen(
          "!%s is a Max.Prm of neither the DOS/OS2 nor the Unix layout, or "
          "damaged\n",
          config.max_prm->c_str());
      // An unknown layout logs both messages and then stops with the same exit code as the other
      // failures.
      [[fallthrough]];
    default:
      LogScreen("!Cannot read %s\n", config.max_prm->c_str());
      return RunStatus::Stop(ExitCode::kMaxPrm);
  }
  LogOnly(":Max.Prm %s: %s layout\n", config.max_prm->c_str(),
          MaxLayoutName(prm->layout()));
  state_->config.echo_toss_log.SetDefaultName(prm->echo_toss_log());
  state_->max_prm = std::move(prm);
  return RunStatus::Continue();
}

// Call this only after UpdateFileBase(), which dereferences `max_prm` whenever an updater exists.
void RunSteps::CloseMaxPrm() { state_->max_prm.reset(); }
RunStatus RunSteps::RecoverOutbound() {
  return ResendPending(*state_->outbound);
}

RunStatus RunSteps::OutboundMaintenance(unsigned char flags,
                                        const std::string* argument) {
  return zam::OutboundMaintenance(flags, argument, &state_->config,
                                  *state_->outbound, &state_->msg_serial);
}

RunStatus RunSteps::Notify(const std::string& target) {
  return NotifyArgument(target, &state_->config, &state_->msg_serial);
}

bool RunSteps::HasAutoLinks() const {
  return !state_->config.auto_link_names.empty();
}
bool RunSteps::NoRaidBeforeHatch() const {
  return state_->config.no_raid_before_hatch;
}
RunStatus RunSteps::FileFixScan() {
  return ScanFileFixRequests(&state_->config, &state_->msg_serial);
}
// Does nothing unless the update is configured and ReadMaxPrm() has loaded a file. An existing
// updater therefore implies that `max_prm` was set when it was made.
void RunSteps::CreateFileBaseUpdater() {
  const Config& config = state_->config;
  if (!config.file_base_update || !state_->max_prm) return;
  state_->file_base = std::make_unique<FileBaseUpdater>(
      ContinuationStyle{config.multi_line_desc_count,
                        config.multi_line_desc_char},
      config.unique_dmp_line);
  // The observer captures this plain pointer and does not own the updater, so it has to be removed
  // before `file_base` is reset.
  FileBaseUpdater* updater = state_->file_base.get();
  SetChangedDirectoryObserver(
      [updater](std::string_view dir) { updater->NoteChangedDirectory(dir); });
}

RunStatus RunSteps::Hatch(const RunOptions& options) {
  HatchJob job;
  job.mode = HatchModeByte(options);
  job.single_node = options.single_node;
  job.args = options.command_args;
  // Null when no report is configured; toss passes the same pointer.
  job.report = state_->report.get();
  return HatchFiles(state_->config, *state_->outbound, job, &state_->new_files);
}
RunStatus RunSteps::Toss(const RunOptions&) {
  return TossInbound(state_->config, *state_->outbound, &state_->new_files,
                     state_->report.get());
}
bool RunSteps::HasNewFiles() const { return !state_->new_files.empty(); }
RunStatus RunSteps::Announce() {
  return AnnounceNewFiles(&state_->new_files, &state_->config,
                          &state_->msg_serial);
}
RunStatus RunSteps::UpdateFileBase() {
  if (!state_->file_base) return RunStatus::Continue();
  const MaxPrmFile& prm = *state_->max_prm;
  LogScreen("*Updating File Base\n");
  BusyLock lock(prm.FileBaseLockPath());
  // The first try makes no retries, so the busy message appears only when the lock is really held
  // by someone else. The second call does the waiting.
  if (lock.Acquire(0) != BusyLock::Result::kHeld) {
    LogScreen("+FileBase is BUSY: timeout in 15 min\n");
    if (lock.Acquire(kRetriesFileBaseLock) != BusyLock::Result::kHeld) {
      LogScreen("!TimeOut !\n");
      return RunStatus::Stop(ExitCode::kFileBaseTimeout);
    }
  }
  unsigned mode = kFileBaseIncremental;
  if (prm.flags() & kMaxPrmCheckFilesDefault) mode |= kFileBaseCheckByDefault;
  if (state_->file_base->Update(FileBaseLocationOf(prm), mode) !=
      FileBaseUpdater::Result::kOk) {
    // A failed update is only logged; the lock is still released and the run goes on.
    LogScreen("!Error updating FileBase !\n");
  }
  lock.Release();
  // The observer goes first, as it would otherwise point to a destroyed updater at the next noted
  // directory.
  SetChangedDirectoryObserver(nullptr);
  state_->file_base.reset();
  return RunStatus::Continue();
}
bool RunSteps::CompileMaximusControl() {
  // Works without Max.Prm too, passing an empty system path then.
  const std::string system_path =
      state_->max_prm ? state_->max_prm->system_path() : std::string();
  return state_->config.max_area.Compile(system_path) ==
         MaxAreaConfig::CompileResult::kDone;
}
void RunSteps::EndRunReport(ExitCode code) {
  if (state_->report) state_->report->AddEnd(static_cast<int>(code));
}

bool RunSteps::CloseEchoTossLog() {
  return state_->config.echo_toss_log.CloseStream();
}

}  // namespace zam
