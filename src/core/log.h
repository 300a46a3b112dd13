// The status log. Every message is a printf-style format whose first
// character is its level:
//   '!' error or warning   '#' refused or damaged TIC   '*' main action
//   '+' notable event       ':' information              ' ' detail
// On the screen the level character is left out; in the log each message
// becomes one line "%c %s ZAM  text" (level, "%d %b %H:%M:%S" local time).
#ifndef ZAM_CORE_LOG_H_
#define ZAM_CORE_LOG_H_

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace zam {

class LogWriter {
 public:
  LogWriter() = default;
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Checks that `path` can be opened for appending (creating it) and
  // starts the log with a blank line and "+Begin, ZAM NT 2.34". False when
  // it cannot be opened; the caller prints "\nError opening %s !\n\n" and
  // ends the run with exit 9. A log another run is writing counts as
  // opened. Admit() opens it for good (others may read, not write).
  //
  // Nothing reaches the file before Admit(): until then lines are held in
  // memory, so that a log that turns out to be one of the configuration
  // files is never written.
  [[nodiscard]] bool Open(std::string_view path);
  // The log may never be the file `path` names (compared by identity, so
  // another spelling or a link to it is caught, and by path text where the
  // host has no identities). Called for every file the configuration
  // reading reads.
  void Protect(std::string_view path);

  enum class AdmitResult {
    kWriting,     // held lines written; from now on each line at once
    kProtected,   // the log is a protected file: closed, nothing written
    kOpenFailed,  // another run kept the log past the retries
  };
  // Ends the holding: waits (up to `retries` seconds) for a log another
  // run is writing, checks it against the protected files and writes the
  // held lines. kWriting without a log, and on every later call.
  [[nodiscard]] AdmitResult Admit(int retries);
  // The protected file the log was found to be (after kProtected).
  const std::string& protected_match() const { return protected_match_; }

  // True from a successful Open() until Close() (or a kProtected Admit()).
  bool is_open() const { return !path_.empty(); }
  // The path the open log was opened with; empty when none is open.
  const std::string& path() const { return path_; }
  // Admits the log when that was not done (kRetriesInstanceLock), then
  // closes it (nothing when none is open).
  void Close();

  // Shows the message on the screen (without its level character) and
  // writes its first line to the log, where every control character the
  // formatted line holds (one an argument brought) becomes '?': each
  // message stays one line of the log, written in one call. The time
  // stamp is the host's local time of Now(), taken once per second and
  // host (a time zone change shows from the next second on).
  void Screen(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void VScreen(const char* format, va_list args);
  // Writes to the log only.
  void Only(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void VOnly(const char* format, va_list args);

 private:
  // Formats the first line of `format` (after its level character) and
  // writes it to the log.
  void WriteLine(const char* format, va_list args);
  // Writes `message`, the formatted first line, as a log line of `level`.
  void WriteMessage(char level, std::string_view message);
  // "%d %b %H:%M:%S" of the current local time.
  std::string_view TimeStamp();
  // True when the open log is one of the protected files.
  bool IsProtected();

  std::unique_ptr<File> file_;  // null while another run holds the log
  std::string path_;
  bool admitted_ = false;
  std::string held_;  // lines written before Admit()
  struct Protected {
    std::string path;
    FileInfo info;  // identity zero when it did not exist
  };
  std::vector<Protected> protected_;
  std::string protected_match_;

  // Reused for every message, so that a line costs no allocation.
  std::vector<char> text_;            // the formatted message
  std::string first_line_;            // a format cut at its first line end
  std::string line_;                  // the log line being written
  const Host* stamp_host_ = nullptr;  // whose time stamp_ shows
  int64_t stamp_time_ = 0;            // the Now() it shows
  char stamp_[32] = {};
  size_t stamp_size_ = 0;  // 0 when none was made yet
};

// The process's log writer.
LogWriter& Log();

// Shorthands for Log().Screen() and Log().Only().
void LogScreen(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogOnly(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf into a std::string.
std::string StringPrintf(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
std::string StringVPrintf(const char* format, va_list args);

}  // namespace zam

#endif  // ZAM_CORE_LOG_H_
