#include "driver/run.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/exit_code.h"
#include "core/file_ops.h"
#include "core/log.h"
#include "core/path.h"
#include "core/version.h"
#include "driver/busy_lock.h"
#include "driver/command_line.h"
#include "driver/run_steps.h"
#include "platform/host.h"

namespace zam {

namespace {

constexpr char kDefaultConfigFile[] = "zam.cfg";

[[noreturn]] void OutOfMemory() {
  // No message: there may be no memory left to build one.
  std::_Exit(static_cast<int>(ExitCode::kOutOfMemory));
}

void PrintBanner() {
  CurrentHost().WriteStderr(
      StringPrintf("\n\nZAM NT %hu.%02hu - FidoNet file echo processor. "
                   "Copyright (c) the ZAM NT authors.\n\n",
                   kVersionMajor, kVersionMinor));
}

// Everything a run holds from the moment the end-of-run routine would be
// registered. Finish() is that routine; every exit after the command line
// goes through it.
class Run {
 public:
  explicit Run(RunOptions options) : options_(std::move(options)) {}

  ExitCode Execute();
  ExitCode Finish(ExitCode code);

 private:
  ExitCode Body();
  // Admits the log once every configuration file is known; the exit code
  // when the run must end because of it.
  std::optional<ExitCode> AdmitLog();

  RunOptions options_;
  std::unique_ptr<BusyLock> instance_lock_;
  RunSteps steps_;
};

ExitCode Run::Execute() { return Finish(Body()); }

// The instance lock of a configuration file: named after the file as it is
// found on disk, so that every spelling of one file (letter case, "./",
// a link to it, an absolute path) takes one lock.
std::string InstanceLockName(const std::string& config_file) {
  FileInfo info;
  if (CurrentHost().Stat(config_file, &info) != IoError::kOk) {
    return config_file;
  }
  return CurrentHost().ResolvedPath(config_file);
}

std::optional<ExitCode> Run::AdmitLog() {
  const std::string path = Log().path();
  switch (Log().Admit(kRetriesInstanceLock)) {
    case LogWriter::AdmitResult::kWriting:
      return std::nullopt;
    case LogWriter::AdmitResult::kProtected:
      // Read while it was being written, it would grow with every message
      // about it without end.
      LogScreen("!Error: the log %s is the configuration file %s !\n",
                path.c_str(), Log().protected_match().c_str());
      return options_.log_file.empty() ? ExitCode::kFatalConfig
                                       : ExitCode::kBadCommandLine;
    case LogWriter::AdmitResult::kOpenFailed:
      CurrentHost().WriteStdout(
          StringPrintf("\nError opening %s !\n\n", path.c_str()));
      return ExitCode::kLogOpen;
  }
  return std::nullopt;
}

ExitCode Run::Body() {
  if (options_.config_file.empty()) options_.config_file = kDefaultConfigFile;
  Log().Protect(options_.config_file);

  // A device or FIFO would never end (or never start) being read.
  FileInfo config_info;
  if (CurrentHost().Stat(options_.config_file, &config_info) == IoError::kOk &&
      (config_info.is_directory || config_info.is_device ||
       config_info.is_special)) {
    LogScreen("!\n%s is not a regular file !\n\n",
              options_.config_file.c_str());
    return ExitCode::kConfigNotFound;
  }

  instance_lock_ =
      std::make_unique<BusyLock>(InstanceLockName(options_.config_file));
  // Waiting is silent: a second run started by the mailer just queues.
  if (instance_lock_->Acquire(kRetriesInstanceLock) !=
      BusyLock::Result::kHeld) {
    LogScreen("!TimeOut waiting for other ZAM\n");
    return ExitCode::kInstanceTimeout;
  }

  RunStatus status = steps_.ReadConfiguration(options_);
  if (std::optional<ExitCode> stop = AdmitLog()) return *stop;
  if (status.stopped()) return status.code();
  if (options_.toggle_secure) steps_.ToggleSecureMode();

  if (!steps_.OpenMessageBase()) {
    LogScreen("!Error initializing MSGAPI !\n");
    return ExitCode::kMsgApiInit;
  }

  status = steps_.ReadMaxPrm();
  if (status.stopped()) return status.code();

  status = steps_.RecoverOutbound();
  if (status.stopped()) return status.code();

  switch (options_.command) {
    case CommandWord::kOut:
    case CommandWord::kOutView:
    case CommandWord::kClean: {
      const std::string* argument =
          options_.command_args.empty() ? nullptr : &options_.command_args[0];
      status = steps_.OutboundMaintenance(OutboundFlags(options_), argument);
      if (status.stopped()) return status.code();
      CurrentHost().WriteStdout("Done !\n");
      return ExitCode::kOutboundDone;
    }
    case CommandWord::kNotify:
      if (options_.command_args.empty()) {
        status = steps_.Notify("All");
      } else {
        for (const std::string& target : options_.command_args) {
          status = steps_.Notify(target);
          if (status.stopped()) break;
        }
      }
      if (status.stopped()) return status.code();
      CurrentHost().WriteStdout("Notify Done !\n");
      return ExitCode::kNotifyDone;
    default:
      break;
  }

  if (steps_.HasAutoLinks() &&
      (!steps_.NoRaidBeforeHatch() || options_.command == CommandWord::kNone)) {
    status = steps_.FileFixScan();
    if (status.stopped()) return status.code();
  }

  steps_.CreateFileBaseUpdater();

  const bool hatching = options_.command == CommandWord::kHatch ||
                        options_.command == CommandWord::kMatch ||
                        options_.command == CommandWord::kCatch;
  status = hatching ? steps_.Hatch(options_) : steps_.Toss(options_);
  if (status.stopped()) return status.code();

  status = steps_.Announce();
  if (status.stopped()) return status.code();

  status = steps_.UpdateFileBase();
  if (status.stopped()) return status.code();

  if (!steps_.CompileMaximusControl()) {
    LogScreen("!Error: cannot compile Maximus ctl.\n");
  }
  steps_.CloseMaxPrm();

  if (options_.clean_passthru) {
    status = steps_.OutboundMaintenance(4, nullptr);
    if (status.stopped()) return status.code();
  }

  if (!steps_.CloseEchoTossLog()) LogScreen("!Error closing EchoTossLog\n");
  CurrentHost().WriteStdout("Done !\n");
  return steps_.HasNewFiles() && options_.command != CommandWord::kHatch
             ? ExitCode::kNewFiles
             : ExitCode::kNoNewFiles;
}

ExitCode Run::Finish(ExitCode code) {
  if (std::optional<ExitCode> stop = AdmitLog()) code = *stop;
  if (!steps_.CloseMessageBase()) LogScreen("!Error closing MsgApi !\n");
  LogOnly("+End, ZAM NT %hu.%02hu\n", kVersionMajor, kVersionMinor);
  Log().Close();
  // Only a lock this run holds is deleted; after a time-out the file is
  // the other run's.
  if (instance_lock_) instance_lock_->Release();
  return code;
}

}  // namespace

int RunZam(int argc, char** argv) {
  PrintBanner();
  std::set_new_handler(OutOfMemory);

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  RunOptions options;
  const ParseResult parsed = ParseCommandLine(args, &options);
  if (parsed != ParseResult::kOk && Log().is_open()) {
    // What the command line said reaches its log, unless that is the
    // configuration file.
    Log().Protect(options.config_file.empty() ? kDefaultConfigFile
                                              : options.config_file);
    Log().Close();
  }
  switch (parsed) {
    case ParseResult::kOk:
      break;
    case ParseResult::kUsage:
      CurrentHost().WriteStdout(kUsageText);
      return static_cast<int>(ExitCode::kUsage);
    case ParseResult::kInvalid:
      CurrentHost().WriteStdout("\nInvalid parameter on command line !\n\n");
      CurrentHost().WriteStdout(kUsageText);
      return static_cast<int>(ExitCode::kBadCommandLine);
    case ParseResult::kBadAddress:
      return static_cast<int>(ExitCode::kBadCommandLine);
    case ParseResult::kLogOpenFailed:
      return static_cast<int>(ExitCode::kLogOpen);
  }

  Run run(std::move(options));
  return static_cast<int>(run.Execute());
}

}  // namespace zam
