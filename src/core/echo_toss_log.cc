#include "core/echo_toss_log.h"

#include "core/file_ops.h"
#include "core/text_stream.h"
#include "core/wild_match.h"

namespace zam {
namespace {

constexpr char kKeyword[] = "EchoTossLog";
constexpr int kOpenRetries = 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void SkipBlanks(std::string_view* text) {
  size_t i = 0;
  while (i < text->size() && IsBlank((*text)[i])) ++i;
  text->remove_prefix(i);
}

// The next word of a configuration line: blanks end it, double quotes group
// blanks into it and are dropped, a doubled quote inside quotes is one quote.
// Leading blanks are skipped. False when the text holds no word.
bool NextWord(std::string_view* text, std::string* word) {
  SkipBlanks(text);
  word->clear();
  if (text->empty() || (*text)[0] == '\n') return false;
  bool quoted = false;
  size_t i = 0;
  for (; i < text->size(); ++i) {
    char c = (*text)[i];
    if (c == '"') {
      if (quoted && i + 1 < text->size() && (*text)[i + 1] == '"') {
        *word += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    if (!quoted && (IsBlank(c) || c == '\n' || c == '\r')) break;
    *word += c;
  }
  text->remove_prefix(i);
  return true;
}

}  // namespace

bool EchoTossLogWriter::ParseStatement(std::string_view line) {
  std::string word;
  if (!NextWord(&line, &word) || !EqualsNoCase(word, kKeyword)) return false;
  SkipBlanks(&line);
  if (!line.empty() && line[0] == '+') line.remove_prefix(1);
  file_name_.reset();
  if (NextWord(&line, &word) && !word.empty()) file_name_ = word;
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
    if (!stream_) return false;
  }
  std::string line(tag);
  line += HostLineEnd();
  return stream_->Write(line.data(), line.size()) == IoError::kOk;
}

bool EchoTossLogWriter::CloseStream() {
  if (!stream_) return true;
  IoError e = stream_->Close();
  stream_.reset();
  return e == IoError::kOk;
}

}  // namespace zam
