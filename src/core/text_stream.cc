/*
 * Buffers line reading and text writing over a File that each class owns. LineReader keeps the
 * unread bytes between pos_ and end_ and calls Fill when they are used up; ReadLineView serves a
 * line straight from that buffer or falls back on ReadLine. TextWriter collects output and passes
 * it on in Flush. In both classes the first error stays.
 */
#include "core/text_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/log.h"

namespace zam {
namespace {

constexpr size_t kWriteBuffer = 16384;

}  // namespace

std::string_view HostLineEnd() {
  return CurrentHost().Separator() == '\\' ? "\r\n" : "\n";
}

LineReader::LineReader(std::unique_ptr<File> file, size_t buffer_size)
    : file_(std::move(file)),
      buffer_(buffer_size == 0 ? 1 : buffer_size, '\0') {}

bool LineReader::Fill() {
  // Reset first, so a failed Fill leaves the buffer empty and the reader cannot run over old
  // bytes.
  pos_ = 0;
  end_ = 0;
  if (eof_ || !file_ || error_ != IoError::kOk) return false;
  size_t got = 0;
  IoError e = file_->Read(buffer_.data(), buffer_.size(), &got);
  if (e != IoError::kOk) {
    error_ = e;
    return false;
  }
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ = got;
  return true;
}

bool LineReader::ReadLine(std::string* line, size_t max_len) {
  line->clear();
  // One character beyond max_len is kept so that dropping the CR of a CR LF
  // never eats into the line's content.
  const size_t keep = max_len == std::string::npos ? max_len : max_len + 1;
  bool any = false;
  bool last_cr = false;
  for (;;) {
    if (pos_ == end_ && !Fill()) {
      // After a read error in the middle of a line the part read so far is returned as
      // unterminated; the next call gives false.
      if (!any) return false;
      last_unterminated_ = true;
      last_crlf_ = false;
      break;
    }
    any = true;
    const char* start = buffer_.data() + pos_;
    size_t avail = end_ - pos_;
    const void* nl = std::memchr(start, '\n', avail);
    size_t chunk = nl ? static_cast<const char*>(nl) - start : avail;
    if (chunk > 0) {
      if (line->size() < keep) {
        line->append(start, std::min(chunk, keep - line->size()));
      }
      // Left alone when the chunk is empty, so a CR at the end of one buffer still counts when the
      // LF opens the next.
      last_cr = start[chunk - 1] == '\r';
    }
    if (nl) {
      pos_ += chunk + 1;
      last_unterminated_ = false;
      last_crlf_ = last_cr;
      // With max_len 4, "0123" and its CR are kept as five characters and the CR goes; of
      // "0123456" and its CR, "01234" is kept and the '4' goes. Both give "0123".
      if (last_cr) line->pop_back();
      break;
    }
    pos_ = end_;
  }
  if (line->size() > max_len) line->resize(max_len);
  return true;
}

bool LineReader::ReadLineView(std::string_view* line, size_t max_len,
                              std::string* scratch) {
  const char* const start = buffer_.data() + pos_;
  const void* const nl =
      pos_ < end_ ? std::memchr(start, '\n', end_ - pos_) : nullptr;
  // pos_ has not moved yet, so ReadLine begins at the same line start.
  if (nl == nullptr) {
    // The line goes on past the buffer, or the buffer is used up.
    if (!ReadLine(scratch, max_len)) return false;
    *line = *scratch;
    return true;
  }
  const size_t chunk =
      static_cast<size_t>(static_cast<const char*>(nl) - start);
  const bool cr = chunk > 0 && start[chunk - 1] == '\r';
  pos_ += chunk + 1;
  last_unterminated_ = false;
  last_crlf_ = cr;
  *line = std::string_view(start, std::min(chunk - (cr ? 1 : 0), max_len));
  return true;
}

TextWriter::TextWriter(std::unique_ptr<File> file, bool crlf)
    : file_(std::move(file)), crlf_(crlf) {}

TextWriter::~TextWriter() {
  if (file_) (void)Close();
}

void TextWriter::Write(std::string_view text) {
  if (error_ != IoError::kOk) return;
  if (!crlf_) {
    buffer_.append(text);
  } else {
    size_t start = 0;
    for (size_t nl = text.find('\n'); nl != std::string_view::npos;
         nl = text.find('\n', start)) {
      buffer_.append(text.substr(start, nl - start));
      buffer_ += "\r\n";
      start = nl + 1;
    }
    buffer_.append(text.substr(start));
  }
  if (buffer_.size() >= kWriteBuffer) (void)Flush();
}

void TextWriter::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StringVPrintf(format, args);
  va_end(args);
  Write(text);
}

IoError TextWriter::Flush() {
  if (error_ != IoError::kOk) return error_;
  if (!file_) {
    error_ = IoError::kInvalid;
    return error_;
  }
  if (!buffer_.empty()) {
    IoError e = file_->Write(buffer_.data(), buffer_.size());
    // Cleared on failure too: the data is not tried again and the error stays.
    buffer_.clear();
    if (e != IoError::kOk) error_ = e;
  }
  return error_;
}

IoError TextWriter::Close() {
  // Without a file, or on a second Close, this gives the first error, or kInvalid when there was
  // none.
  if (!file_) return error_ == IoError::kOk ? IoError::kInvalid : error_;
  (void)Flush();
  IoError e = file_->Close();
  file_.reset();
  if (error_ == IoError::kOk && e != IoError::kOk) error_ = e;
  return error_;
}

}  // namespace zam
