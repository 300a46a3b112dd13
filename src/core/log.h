// The status log. Every message is a printf-style format whose first
// character is its level:
//   '!' error or warning   '#' refused or damaged TIC   '*' main action
//   '+' notable event       ':' information              ' ' detail
// On the screen the level character is left out; in the log each message
// becomes one line "%c %s ZAM  text" (level, "%d %b %H:%M:%S" local time).
#ifndef ZAM_CORE_LOG_H_
#define ZAM_CORE_LOG_H_

#include <cstdarg>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace zam {

class LogWriter {
 public:
  LogWriter() = default;
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Opens `path` for appending (others may read, not write), writes a blank
  // line and "+Begin, ZAM NT 2.34". False when it cannot be opened; the
  // caller prints "\nError opening %s !\n\n" and ends the run with exit 9.
  [[nodiscard]] bool Open(std::string_view path);
  bool is_open() const { return file_ != nullptr; }
  // The path the open log was opened with; empty when none is open.
  const std::string& path() const { return path_; }
  // Closes the log (nothing when none is open).
  void Close();

  // Shows the message on the screen (without its level character) and
  // writes its first line to the log, where every control character the
  // formatted line holds (one an argument brought) becomes '?': each
  // message stays one line of the log.
  void Screen(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void VScreen(const char* format, va_list args);
  // Writes to the log only.
  void Only(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void VOnly(const char* format, va_list args);

 private:
  void WriteLine(const char* format, va_list args);

  std::unique_ptr<File> file_;
  std::string path_;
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
