// The program's exit codes, as the calling batch file tests them.
#ifndef ZAM_CORE_EXIT_CODE_H_
#define ZAM_CORE_EXIT_CODE_H_

namespace zam {

enum class ExitCode : int {
  kNewFiles = 0,          // normal end, new files processed (not a Hatch run)
  kNoNewFiles = 1,        // normal end, nothing new, or a Hatch run
  kUsage = 2,             // -h or -?
  kConfigNotFound = 4,    // configuration or TicAreaCfg file not found
  kBadCommandLine = 5,    // invalid command line or bad -d address
  kFatalConfig = 6,       // fatal configuration error, no outbound
  kOutOfMemory = 8,       // no message
  kLogOpen = 9,           // log file cannot be opened
  kMessageTooLong = 10,   // prefix/suffix too long for MsgSize
  kHatchInput = 11,       // console input ended, CompressCfg missing
  kInstanceTimeout = 12,  // another run holds the instance lock
  kOutboundRecovery = 13,
  kMaxPrm = 15,  // Max.Prm cannot be read
  kOutboundLimit = 16,
  kFileBaseTimeout = 17,
  kOutboundDone = 100,  // Out, OutView or Clean finished
  kNotifyDone = 101,
  kMsgApiInit = 250,
  kMsgApiError = 251,
  kPassthruMarker = 255,
};

// Either "go on" or "end the run with this code". Code that meets a fatal
// condition returns Stop(code) up to the run driver, which alone ends the
// process (after its end-of-run routine).
class [[nodiscard]] RunStatus {
 public:
  static RunStatus Continue() { return RunStatus(false, ExitCode::kNewFiles); }
  static RunStatus Stop(ExitCode code) { return RunStatus(true, code); }

  bool stopped() const { return stopped_; }
  ExitCode code() const { return code_; }

 private:
  RunStatus(bool stopped, ExitCode code) : stopped_(stopped), code_(code) {}
  bool stopped_;
  ExitCode code_;
};

}  // namespace zam

#endif  // ZAM_CORE_EXIT_CODE_H_
