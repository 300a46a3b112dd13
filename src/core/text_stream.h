// Line-oriented reading and text-mode writing over a File.
//
// Reading: a line ends with LF or CR LF; the line end is not returned.
// Writing in text mode turns each "\n" into CR LF; in binary mode bytes go
// out unchanged.
#ifndef ZAM_CORE_TEXT_STREAM_H_
#define ZAM_CORE_TEXT_STREAM_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace zam {

// The line end of the host's own text files (status log, echo-toss log,
// reports): CR LF on a host whose separator is '\\', else LF.
std::string_view HostLineEnd();

class LineReader {
 public:
  explicit LineReader(std::unique_ptr<File> file, size_t buffer_size = 8192);

  // Reads the next line into *line (at most `max_len` characters; the rest
  // of a longer line up to its end is discarded). False at the end of the
  // file or on a read error (see error()).
  bool ReadLine(std::string* line, size_t max_len = std::string::npos);
  // As ReadLine, without a copy where it can: *line views the line in the
  // reader's buffer when the whole line is there, else the line is read
  // into *scratch and *line views that. Valid until the next read or the
  // next change of *scratch.
  bool ReadLineView(std::string_view* line, size_t max_len,
                    std::string* scratch);
  // True when the last line read ended with CR LF.
  bool last_was_crlf() const { return last_crlf_; }
  // True when the last line read had no line end (end of file).
  bool last_unterminated() const { return last_unterminated_; }
  IoError error() const { return error_; }
  File* file() { return file_.get(); }

 private:
  bool Fill();

  std::unique_ptr<File> file_;
  std::string buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool last_crlf_ = false;
  bool last_unterminated_ = false;
  IoError error_ = IoError::kOk;
};

class TextWriter {
 public:
  // `crlf`: write "\n" as CR LF (text mode).
  TextWriter(std::unique_ptr<File> file, bool crlf);
  ~TextWriter();

  void Write(std::string_view text);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes buffered data; the first failure sticks.
  [[nodiscard]] IoError Flush();
  // Flushes and closes; the first failure of any write, flush or close.
  [[nodiscard]] IoError Close();
  IoError error() const { return error_; }
  File* file() { return file_.get(); }

 private:
  std::unique_ptr<File> file_;
  bool crlf_;
  std::string buffer_;
  IoError error_ = IoError::kOk;
};

}  // namespace zam

#endif  // ZAM_CORE_TEXT_STREAM_H_
