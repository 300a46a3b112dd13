/*
 * Collects formatted text in a buffer and writes it to a message area, once if it fits and in
 * numbered parts if not. Every append goes through AppendChunk, which settles where a part ends;
 * FlushPart then adds the closing lines and writes it. The part number stays 0 until a part end is
 * reached, so a short message keeps its subject unchanged. Finish must come last, since it writes
 * the text still held.
 */
#include "msg/message_composer.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "core/log.h"
#include "msg/desc_wrap.h"
#include "msg/message_lines.h"
#include "msg/msg_serial.h"
#include "platform/host.h"

namespace zam {

namespace {

constexpr uint32_t kLocal = 0x0100;
constexpr size_t kSubjectMax = 71;
constexpr size_t kChunkMax = 2047;
// A part ends at the first line end past this many bytes short of MsgSize.
constexpr size_t kLineEndMargin = 80;

std::string FormatChunk(const char* format, va_list args) {
  char buffer[kChunkMax + 1];
  const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  if (n < 0) return {};
  // vsnprintf returns the length the whole text needs, so a 3000-character result is clamped to
  // the 2047 the buffer holds.
  return std::string(buffer, std::min(static_cast<size_t>(n), kChunkMax));
}

}  // namespace

MessageComposer::MessageComposer(MsgArea* area, MessageHeading heading,
                                 std::optional<std::string> origin,
                                 const MessageContext& context)
    : area_(area),
      heading_(std::move(heading)),
      origin_(std::move(origin)),
      context_(context),
      created_(CurrentHost().Now()) {
  heading_.attributes = (heading_.attributes | kLocal) & 0xFFFF;
  subject_ = heading_.subject.substr(0, kSubjectMax);
  body_.reserve(static_cast<size_t>(context_.msg_size) + 160);
}

void MessageComposer::Append(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string chunk = FormatChunk(format, args);
  va_end(args);
  AppendChunk(chunk);
}

void MessageComposer::AppendLine(std::string_view text) {
  Append("%.*s\r", static_cast<int>(text.size()), text.data());
}

void MessageComposer::AppendWrapped(const DescWrapper& wrapper,
                                    const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatChunk(format, args);
  va_end(args);
  (void)WrapDescription(wrapper, text, [this](std::string_view line) {
    AppendLine(line);
    return true;
  });
}

void MessageComposer::AppendChunk(std::string_view chunk) {
  const size_t limit = static_cast<size_t>(context_.msg_size);
  // With MsgSize 8192 and 8000 bytes held, a chunk of 192 still fits, while one of 193 goes to a
  // new part.
  if (part_complete_ || body_.size() + chunk.size() > limit) {
    if (part_ == 0) part_ = 1;
    FlushPart();
  }
  body_.append(chunk);
  // Writing the part at once would leave an empty last part when this
  // was the last line; it waits for the next chunk or Finish().
  if (body_.size() > limit - kLineEndMargin && !chunk.empty() &&
      chunk.back() == '\r') {
    if (part_ == 0) part_ = 1;
    part_complete_ = true;
  }
}

void MessageComposer::FlushPart() {
  MessageHeading heading = heading_;
  MessageTimes times{created_, created_};
  if (part_ != 0) {
    const std::string suffix = StringPrintf(" (Part #%u)", part_);
    // The suffix " (Part #1)" takes 10 of the 71 characters, leaving 61 for the subject; a longer
    // number leaves fewer.
    heading.subject = subject_.substr(
        0, std::min(subject_.size(), kSubjectMax - suffix.size()));
    heading.subject += suffix;
    // Distinct date texts keep readers from taking the parts for dupes.
    times.date_text = created_ + part_;
    // Counted up whether or not the write below succeeds, so a failed part keeps its number and
    // the next follows on.
    ++part_;
  }
  const std::string control =
      MsgIdKludge(heading_.orig, context_.serial->Next()) + '\0';
  body_ += "\r\r";
  body_ += TearLine();
  if (origin_) body_ += FormatOriginLine(*origin_, heading_.orig);
  body_.push_back('\0');
  if (!WriteNewMessage(area_, heading, times, control, {body_})) failed_ = true;
  body_.clear();
  part_complete_ = false;
}

bool MessageComposer::Finish() {
  FlushPart();
  // The swap gives up the buffer's memory, which clear() would keep.
  std::string().swap(body_);
  return !failed_;
}

}  // namespace zam
