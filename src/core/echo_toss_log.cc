/*
 * Takes the log's name from a configuration statement and appends area tags to that file. Parsing
 * only records the name; the first tag opens the file, and the stream then serves later tags until
 * CloseStream() drops it.
 */
#include "core/echo_toss_log.h"

#include "core/file_ops.h"
#include "core/quoted_token.h"
#include "core/text_stream.h"
#include "core/wild_match.h"

namespace zam {
namespace {

constexpr char kKeyword[] = "EchoTossLog";
constexpr int kOpenRetries = 20;

void SkipBlanks(std::string_view* text) {
  while (!text->empty() && (text->front() == ' ' || text->front() == '\t')) {
    text->remove_prefix(1);
  }
}

}  // namespace

bool EchoTossLogWriter::ParseStatement(std::string_view line) {
  if (!EqualsNoCase(TakeQuotedToken(&line), kKeyword)) return false;
  SkipBlanks(&line);
  // The plus sign is dropped whether it touches the name or stands apart, so "+ X.LOG" names
  // X.LOG.
  if (!line.empty() && line[0] == '+') line.remove_prefix(1);
  file_name_.reset();
  std::string name = TakeQuotedToken(&line);
  if (!name.empty()) file_name_ = std::move(name);
  return true;
}

void EchoTossLogWriter::SetDefaultName(std::string_view name) {
  if (!file_name_ && !name.empty()) file_name_ = std::string(name);
}

bool EchoTossLogWriter::AppendTag(std::string_view tag) {
  if (!file_name_) return true;
  if (!stream_) {
    OpenOptions options;
    options.access = Access::kWrite;
    options.disposition = Disposition::kOpenAlways;
    options.share = Share::kDenyAll;
    options.append = true;
    stream_ = OpenSharedRetry(*file_name_, options, kOpenRetries);
    // stream_ stays null here, so the next tag goes through the whole open again.
    if (!stream_) return false;
  }
  std::string line(tag);
  line += HostLineEnd();
  return stream_->Write(line.data(), line.size()) == IoError::kOk;
}

bool EchoTossLogWriter::CloseStream() {
  if (!stream_) return true;
  IoError e = stream_->Close();
  // Dropped even when closing failed, so a later tag would open the file anew.
  stream_.reset();
  return e == IoError::kOk;
}

}  // namespace zam
