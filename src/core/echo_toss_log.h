// The echo-toss log: the tags of the echomail areas this run wrote into,
// one per line, so that the mail tosser scans exactly those.
#ifndef ZAM_CORE_ECHO_TOSS_LOG_H_
#define ZAM_CORE_ECHO_TOSS_LOG_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace zam {

class EchoTossLogWriter {
 public:
  // Takes "EchoTossLog [+]<file>" when the first word of `line` is the
  // keyword (true: the statement is consumed), false otherwise. A later
  // statement replaces an earlier one; no file name means no echo-toss log.
  bool ParseStatement(std::string_view line);
  // Keeps `name` only when no name is set yet and `name` is not empty.
  void SetDefaultName(std::string_view name);
  // Appends "tag\n"; opens the file at the first write (append, deny all,
  // 20 one-second retries while held). True also when no file is named.
  [[nodiscard]] bool AppendTag(std::string_view tag);
  // Closes the stream; false when closing fails.
  [[nodiscard]] bool CloseStream();

  const std::optional<std::string>& file_name() const { return file_name_; }

 private:
  std::optional<std::string> file_name_;
  std::unique_ptr<File> stream_;
};

}  // namespace zam

#endif  // ZAM_CORE_ECHO_TOSS_LOG_H_
