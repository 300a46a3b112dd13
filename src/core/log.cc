#include "core/log.h"

#include <cstdio>
#include <string>

#include "core/text_stream.h"
#include "core/version.h"

namespace zam {
namespace {

// Month names are fixed English abbreviations, whatever the host's locale,
// because log readers and scripts match them.
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr",
                                         "May", "Jun", "Jul", "Aug",
                                         "Sep", "Oct", "Nov", "Dec"};

// "%d %b %H:%M:%S" of the current local time.
std::string LogTimeStamp() {
  Host& host = CurrentHost();
  CivilTime t = host.LocalTime(host.Now());
  int month = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%02d %s %02d:%02d:%02d", t.day,
                kMonthNames[month], t.hour, t.minute, t.second);
  return buf;
}

}  // namespace

bool LogWriter::Open(std::string_view path) {
  OpenOptions options;
  options.access = Access::kWrite;
  options.disposition = Disposition::kOpenAlways;
  options.share = Share::kDenyWrite;
  options.append = true;
  IoError error = IoError::kOk;
  std::unique_ptr<File> file = CurrentHost().Open(path, options, &error);
  if (!file) return false;
  file_ = std::move(file);
  path_ = std::string(path);
  // A blank line separates runs in the log.
  std::string_view eol = HostLineEnd();
  (void)file_->Write(eol.data(), eol.size());
  Only("+Begin, ZAM NT %hu.%02hu\n", kVersionMajor, kVersionMinor);
  return true;
}

void LogWriter::Close() {
  if (!file_) return;
  (void)file_->Close();
  file_.reset();
  path_.clear();
}

void LogWriter::Screen(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VScreen(format, args);
  va_end(args);
}

void LogWriter::VScreen(const char* format, va_list args) {
  if (format == nullptr || format[0] == '\0') return;
  va_list copy;
  va_copy(copy, args);
  CurrentHost().WriteStdout(StringVPrintf(format + 1, copy));
  va_end(copy);
  WriteLine(format, args);
}

void LogWriter::Only(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VOnly(format, args);
  va_end(args);
}

void LogWriter::VOnly(const char* format, va_list args) {
  if (format == nullptr || format[0] == '\0') return;
  WriteLine(format, args);
}

void LogWriter::WriteLine(const char* format, va_list args) {
  if (!file_) return;
  const char level = format[0];
  const char* text = format + 1;
  while (*text == '\n' || *text == '\r' || *text == '\t') ++text;
  // Only the first line reaches the log. Cutting the format (rather than
  // the formatted text) keeps conversions of later lines from consuming
  // arguments; the ones before the cut still line up with theirs.
  std::string first_line(text);
  size_t newline = first_line.find('\n');
  if (newline != std::string::npos) first_line.resize(newline);

  std::string message = StringVPrintf(first_line.c_str(), args);
  // Arguments carry text from other systems (TIC names, netmail); a line
  // end or other control character in them must not end the line and
  // forge the next one.
  for (char& c : message) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  std::string line = StringPrintf("%c %s ZAM  ", level, LogTimeStamp().c_str());
  line += message;
  line += HostLineEnd();
  // One write per line: every line is in the file before the program goes
  // on, so a crash never loses what was logged before it.
  (void)file_->Write(line.data(), line.size());
}

LogWriter& Log() {
  static LogWriter* writer = new LogWriter();
  return *writer;
}

void LogScreen(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Log().VScreen(format, args);
  va_end(args);
}

void LogOnly(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Log().VOnly(format, args);
  va_end(args);
}

std::string StringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = StringVPrintf(format, args);
  va_end(args);
  return result;
}

std::string StringVPrintf(const char* format, va_list args) {
  char buf[512];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(buf, sizeof(buf), format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof(buf)) return std::string(buf, n);
  std::string result(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(result.data(), result.size(), format, args);
  result.resize(n);
  return result;
}

}  // namespace zam
