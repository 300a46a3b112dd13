// Report messages (FileFix replies, link notifications, forwarded area
// requests, the outbound report): text collected line by line and written
// as one message, or as numbered parts when it outgrows MsgSize.
//
//   MessageComposer m(area, heading, origin, context);
//   m.AppendLine("Areas linked:");
//   m.Append("%s\r", tag);
//   (void)m.Finish();
//
// Every part carries its own MSGID, tear line and origin line; the subject
// of a split message ends in " (Part #1)", " (Part #2)", ...
#ifndef ZAM_MSG_MESSAGE_COMPOSER_H_
#define ZAM_MSG_MESSAGE_COMPOSER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/desc_wrapper.h"
#include "msg/message_writer.h"

namespace zam {

class MsgArea;

class MessageComposer {
 public:
  // `area`: open, owned by the caller, outlives the composer. The local
  // attribute is added to heading.attributes (kept to 16 bits). `origin`:
  // the origin line's text, none for no origin line. The time of
  // construction dates every part.
  MessageComposer(MsgArea* area, MessageHeading heading,
                  std::optional<std::string> origin,
                  const MessageContext& context);
  MessageComposer(const MessageComposer&) = delete;
  MessageComposer& operator=(const MessageComposer&) = delete;

  // Adds printf-formatted text (at most 2047 characters a call). A part is
  // written before a chunk that would take the body past MsgSize, and after
  // the first line (a chunk ending in "\r") that takes it past MsgSize - 80.
  void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Append("%s\r", text).
  void AppendLine(std::string_view text);
  // Formats as Append does, wraps the result with `wrapper` and appends each
  // line with AppendLine.
  void AppendWrapped(const DescWrapper& wrapper, const char* format, ...)
      __attribute__((format(printf, 3, 4)));

  // Writes the last part; call once. A message is written also when nothing
  // was appended. False when writing any part failed (each failure was
  // reported with ReportMsgApiError()).
  [[nodiscard]] bool Finish();

 private:
  void AppendChunk(std::string_view chunk);
  // Writes the body collected so far as one message and empties it.
  void FlushPart();

  MsgArea* area_;
  MessageHeading heading_;
  std::string subject_;  // as given, cut to 71 characters
  std::optional<std::string> origin_;
  MessageContext context_;
  int64_t created_;
  std::string body_;
  // 0 while the message is unsplit, else the number of the next part.
  uint32_t part_ = 0;
  // The body reached its end at a line end; it is written before the next
  // chunk, or by Finish() as the last part.
  bool part_complete_ = false;
  bool failed_ = false;
};

}  // namespace zam

#endif  // ZAM_MSG_MESSAGE_COMPOSER_H_
