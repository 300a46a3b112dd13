#include "core/log.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/file_ops.h"
#include "core/path.h"
#include "core/text_stream.h"
#include "core/version.h"

namespace zam {
namespace {

// Month names are fixed English abbreviations, whatever the host's locale,
// because log readers and scripts match them.
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr",
                                         "May", "Jun", "Jul", "Aug",
                                         "Sep", "Oct", "Nov", "Dec"};

// Where a message's first line lies in its format (after the level
// character): `skip` leading line ends and tabs, which the log leaves out,
// then the line up to its first line end. When the rest of the format
// from that line end holds no conversion, it comes out of the formatting
// as it stands, `tail` characters, so the line is the formatted text
// without them; otherwise `tail` is npos and the line must be formatted
// on its own.
struct FirstLine {
  size_t skip = 0;
  size_t size = 0;  // of the line in the format
  size_t tail = 0;
};

FirstLine FindFirstLine(std::string_view format) {
  FirstLine f;
  while (f.skip < format.size() &&
         (format[f.skip] == '\n' || format[f.skip] == '\r' ||
          format[f.skip] == '\t')) {
    ++f.skip;
  }
  const size_t end = format.find('\n', f.skip);
  if (end == std::string_view::npos) {
    f.size = format.size() - f.skip;
    return f;
  }
  f.size = end - f.skip;
  f.tail = format.find('%', end) == std::string_view::npos
               ? format.size() - end
               : std::string_view::npos;
  return f;
}

// vsnprintf into `buf`, which only grows. The view lasts until the next
// use of `buf`; empty when the formatting fails.
std::string_view FormatInto(std::vector<char>* buf, const char* format,
                            va_list args) {
  constexpr size_t kFirstSize = 1024;
  if (buf->size() < kFirstSize) buf->resize(kFirstSize);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(buf->data(), buf->size(), format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) >= buf->size()) {
    buf->resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf->data(), buf->size(), format, args);
  }
  return std::string_view(buf->data(), static_cast<size_t>(n));
}

}  // namespace

namespace {

// Held lines beyond this are dropped: the configuration reading that
// produces them is bounded, a broken one should not eat the memory.
constexpr size_t kMaxHeld = 1 << 20;

OpenOptions LogOpenOptions() {
  OpenOptions options;
  options.access = Access::kWrite;
  options.disposition = Disposition::kOpenAlways;
  options.share = Share::kDenyWrite;
  options.append = true;
  return options;
}

}  // namespace

bool LogWriter::Open(std::string_view path) {
  // A log replaced before it was admitted (a later -l) gets nothing: it
  // was never checked against the configuration files.
  if (admitted_) {
    Close();
  } else {
    file_.reset();
    path_.clear();
    held_.clear();
  }
  IoError error = IoError::kOk;
  std::unique_ptr<File> file =
      CurrentHost().Open(path, LogOpenOptions(), &error);
  // Another run writing the same log is waited for once this run holds
  // its instance lock, as a run without a log would wait. The handle is
  // not kept meanwhile: a run waiting for the instance lock while holding
  // the log would keep the lock's holder from its log for ever.
  if (!file && error != IoError::kSharingViolation) return false;
  file.reset();
  path_ = std::string(path);
  admitted_ = false;
  held_.clear();
  // A blank line separates runs in the log.
  held_.append(HostLineEnd());
  Only("+Begin, ZAM NT %hu.%02hu\n", kVersionMajor, kVersionMinor);
  return true;
}

void LogWriter::Protect(std::string_view path) {
  Protected p;
  p.path = std::string(path);
  if (CurrentHost().Stat(path, &p.info) != IoError::kOk) p.info = FileInfo();
  protected_.push_back(std::move(p));
}

bool LogWriter::IsProtected() {
  FileInfo log;
  if (!file_ || file_->Info(&log) != IoError::kOk || log.inode == 0) {
    if (CurrentHost().Stat(path_, &log) != IoError::kOk) log = FileInfo();
  }
  for (const Protected& p : protected_) {
    FileInfo now;
    // A protected file that did not exist when it was named may exist now
    // (created by this very log).
    const bool known =
        p.info.inode != 0 || CurrentHost().Stat(p.path, &now) != IoError::kOk;
    const FileInfo& info = known ? p.info : now;
    if (SameFileIdentity(log, info) || SamePath(path_, p.path)) {
      protected_match_ = p.path;
      return true;
    }
  }
  return false;
}

LogWriter::AdmitResult LogWriter::Admit(int retries) {
  if (admitted_ || path_.empty()) {
    admitted_ = true;
    return AdmitResult::kWriting;
  }
  if (!file_) {
    file_ = OpenSharedRetry(path_, LogOpenOptions(), retries);
    if (!file_) {
      held_.clear();
      path_.clear();
      return AdmitResult::kOpenFailed;
    }
  }
  if (IsProtected()) {
    file_.reset();
    held_.clear();
    path_.clear();
    return AdmitResult::kProtected;
  }
  admitted_ = true;
  (void)file_->Write(held_.data(), held_.size());
  held_.clear();
  held_.shrink_to_fit();
  return AdmitResult::kWriting;
}

void LogWriter::Close() {
  if (path_.empty()) return;
  (void)Admit(kRetriesInstanceLock);
  if (file_) (void)file_->Close();
  file_.reset();
  path_.clear();
  held_.clear();
  admitted_ = false;
  protected_.clear();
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
  const std::string_view text = FormatInto(&text_, format + 1, copy);
  va_end(copy);
  CurrentHost().WriteStdout(text);
  if (path_.empty()) return;
  // The screen's text holds the log's line whenever nothing after the
  // line's end is formatted: no second formatting then.
  const FirstLine first = FindFirstLine(format + 1);
  if (first.tail != std::string_view::npos &&
      text.size() >= first.skip + first.tail) {
    WriteMessage(format[0], text.substr(first.skip,
                                        text.size() - first.skip - first.tail));
    return;
  }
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
  if (path_.empty()) return;
  const char* text = format + 1;
  const FirstLine first = FindFirstLine(text);
  std::string_view message;
  if (first.tail != std::string_view::npos) {
    message = FormatInto(&text_, text + first.skip, args);
    if (message.size() >= first.tail) {
      message.remove_suffix(first.tail);
    } else {
      message = {};
    }
  } else {
    // Cutting the format (rather than the formatted text) keeps
    // conversions of later lines from consuming arguments; the ones before
    // the cut still line up with theirs.
    first_line_.assign(text + first.skip, first.size);
    message = FormatInto(&text_, first_line_.c_str(), args);
  }
  WriteMessage(format[0], message);
}

void LogWriter::WriteMessage(char level, std::string_view message) {
  line_.clear();
  line_ += level;
  line_ += ' ';
  line_.append(TimeStamp());
  line_.append(" ZAM  ");
  const size_t start = line_.size();
  line_.append(message);
  // Arguments carry text from other systems (TIC names, netmail); a line
  // end or other control character in them must not end the line and
  // forge the next one.
  for (size_t i = start; i < line_.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(line_[i]);
    if (u < 0x20 || u == 0x7F) line_[i] = '?';
  }
  line_.append(HostLineEnd());
  if (!admitted_) {
    if (held_.size() + line_.size() <= kMaxHeld) held_.append(line_);
    return;
  }
  // One write per line: every line is in the file before the program goes
  // on, so a crash never loses what was logged before it.
  (void)file_->Write(line_.data(), line_.size());
}

std::string_view LogWriter::TimeStamp() {
  Host& host = CurrentHost();
  const int64_t now = host.Now();
  if (stamp_size_ == 0 || &host != stamp_host_ || now != stamp_time_) {
    const CivilTime t = host.LocalTime(now);
    const int month = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
    const int n =
        std::snprintf(stamp_, sizeof(stamp_), "%02d %s %02d:%02d:%02d", t.day,
                      kMonthNames[month], t.hour, t.minute, t.second);
    stamp_size_ =
        n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof(stamp_) - 1);
    stamp_host_ = &host;
    stamp_time_ = now;
  }
  return std::string_view(stamp_, stamp_size_);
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
