// The steps of a run, in the words of the run order. run.cc fixes the order
// and the exit codes; each step here hands the work to its subsystem and
// owns what the run keeps between steps (the configuration, the message
// base, the list of new files).
#ifndef ZAM_DRIVER_RUN_STEPS_H_
#define ZAM_DRIVER_RUN_STEPS_H_

#include <memory>
#include <string>

#include "core/exit_code.h"
#include "driver/command_line.h"

namespace zam {

class RunSteps {
 public:
  RunSteps();
  ~RunSteps();
  RunSteps(const RunSteps&) = delete;
  RunSteps& operator=(const RunSteps&) = delete;

  // Reads the configuration named in `options` (exit 4, 6 or 9 on fatal
  // errors).
  RunStatus ReadConfiguration(const RunOptions& options);
  void ToggleSecureMode();

  // Opens the message-base library; false on failure (exit 250).
  [[nodiscard]] bool OpenMessageBase();
  // Closes it when open; false when closing failed (reported, no exit).
  [[nodiscard]] bool CloseMessageBase();

  // Reads Max.Prm when one is configured (exit 15 on failure).
  RunStatus ReadMaxPrm();
  void CloseMaxPrm();

  // Re-sends attachments queued for busy systems (exit 13 on failure).
  RunStatus RecoverOutbound();

  // Out, OutView, Clean and the -p cleaning; `argument` may be null.
  RunStatus OutboundMaintenance(unsigned char flags,
                                const std::string* argument);
  // Notifies "All" or one address list argument.
  RunStatus Notify(const std::string& target);

  bool HasAutoLinks() const;
  bool NoRaidBeforeHatch() const;
  RunStatus FileFixScan();

  void CreateFileBaseUpdater();
  RunStatus Hatch(const RunOptions& options);
  RunStatus Toss(const RunOptions& options);
  // True when hatch or toss met at least one new file.
  bool HasNewFiles() const;
  RunStatus Announce();
  // The Maximus file-base update under its lock (exit 17 on time-out).
  RunStatus UpdateFileBase();
  // False when the Maximus control file could not be compiled.
  [[nodiscard]] bool CompileMaximusControl();
  // The end line of the RunReport, when one is configured.
  void EndRunReport(ExitCode code);
  // False when closing the echo-toss log failed.
  [[nodiscard]] bool CloseEchoTossLog();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zam

#endif  // ZAM_DRIVER_RUN_STEPS_H_
