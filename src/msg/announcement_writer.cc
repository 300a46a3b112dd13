/*
 * Loads the fixed texts around an announcement and writes them with the caller's body as one
 * message per call. The order is LoadPrefixSuffix(), OpenArea(), then set_part(), body() and
 * WritePart() for each part, then CloseArea(). Prefix and suffix stay in memory between parts, so
 * each part repeats them, and overhead() tells the caller how many bytes they take. A text file
 * that cannot be opened only drops its piece; one that is too long stops the run.
 */
#include "msg/announcement_writer.h"

#include <memory>
#include <optional>

#include "config/config.h"
#include "core/file_ops.h"
#include "core/log.h"
#include "core/text_stream.h"
#include "msg/message_lines.h"
#include "msg/msg_serial.h"
#include "platform/host.h"

namespace zam {

namespace {

constexpr uint32_t kLocal = 0x0100;
constexpr size_t kSubjectMax = 71;

enum class LoadResult { kLoaded, kCannotOpen, kTooLong };

// Reads text file `name` into *text, each line ended by "\r", within
// `extra` bytes more than the file's size (a file that grows while it is
// read is cut there).
LoadResult LoadTextFile(const std::string& name, size_t msg_size, size_t extra,
                        std::string* text) {
  IoError error = IoError::kOk;
  OpenOptions options;
  options.share = Share::kDenyWrite;
  std::unique_ptr<File> file = CurrentHost().Open(name, options, &error);
  if (file == nullptr) return LoadResult::kCannotOpen;
  uint64_t size = 0;
  // A file whose size cannot be read counts as one that cannot be opened, so LoadPart() drops it
  // and goes on.
  if (file->Size(&size) != IoError::kOk) return LoadResult::kCannotOpen;
  if (size > msg_size) return LoadResult::kTooLong;
  // The buffer's terminator takes one byte of the room.
  const size_t room = static_cast<size_t>(size) + extra - 1;
  LineReader reader(std::move(file));
  std::string line;
  while (text->size() < room && reader.ReadLine(&line)) {
    // The loop runs only while the text is shorter than room, so left is at least 1 and left - 1
    // cannot wrap. With 5 bytes left, a 9-character line keeps 4 characters and its "\r".
    const size_t left = room - text->size();
    if (line.size() + 1 > left) line.resize(left - 1);
    *text += line;
    *text += '\r';
  }
  return LoadResult::kLoaded;
}

// Loads the file named by *name into *text; reports and forgets a file
// that cannot be opened.
RunStatus LoadPart(std::optional<std::string>* name, size_t msg_size,
                   size_t extra, std::string* text) {
  if (!*name) return RunStatus::Continue();
  switch (LoadTextFile(**name, msg_size, extra, text)) {
    case LoadResult::kLoaded:
      break;
    case LoadResult::kCannotOpen:
      LogScreen("!Cannot open %s\n", (*name)->c_str());
      name->reset();
      break;
    case LoadResult::kTooLong:
      LogScreen("!%s too long\n", (*name)->c_str());
      return RunStatus::Stop(ExitCode::kMessageTooLong);
  }
  return RunStatus::Continue();
}

}  // namespace

AnnouncementWriter::AnnouncementWriter(AnnounceArea* announce,
                                       const MessageContext& context)
    : announce_(announce), context_(context) {
  body_.reserve(static_cast<size_t>(context_.msg_size));
}

AnnouncementWriter::~AnnouncementWriter() { (void)CloseArea(); }

RunStatus AnnouncementWriter::LoadPrefixSuffix() {
  prefix_.clear();
  suffix_.clear();
  const size_t msg_size = static_cast<size_t>(context_.msg_size);
  RunStatus status = LoadPart(&announce_->prefix_file, msg_size, 20, &prefix_);
  if (status.stopped()) return status;
  status = LoadPart(&announce_->suffix_file, msg_size, 200, &suffix_);
  if (status.stopped()) return status;
  suffix_ += '\r';
  suffix_ += TearLine();
  if (announce_->origin) {
    suffix_ += FormatOriginLine(*announce_->origin, announce_->from_node);
  }
  suffix_.push_back('\0');
  return RunStatus::Continue();
}

uint32_t AnnouncementWriter::overhead() const {
  // The closing NUL is not counted; the test for empty keeps size() - 1 from wrapping before the
  // suffix is loaded.
  const size_t suffix = suffix_.empty() ? 0 : suffix_.size() - 1;
  return static_cast<uint32_t>(prefix_.size() + suffix);
}

bool AnnouncementWriter::OpenArea() {
  if (area_ != nullptr) return true;
  if (!announce_->path) return false;
  area_ = OpenMessageArea(*announce_->path, AreaOpenMode::kCreateIfMissing,
                          announce_->type);
  return area_ != nullptr;
}

bool AnnouncementWriter::CloseArea() {
  // The move leaves area_ null even when the close fails, so area_open() turns false and the
  // destructor's own call does nothing.
  return CloseMessageArea(std::move(area_));
}

bool AnnouncementWriter::WritePart() {
  if (area_ == nullptr) return false;
  MessageHeading heading;
  heading.from = announce_->from_name.value_or("ZAM");
  heading.to = announce_->to_name.value_or("All");
  heading.subject =
      announce_->subject.value_or("Latest Uploads").substr(0, kSubjectMax);
  if (part_ != 0) {
    // The number is kept whole and the subject cut to make room: " (Part #12)" takes 11 of the 71
    // characters, which leaves 60. Even part 65535 needs just 14.
    const std::string suffix = StringPrintf(" (Part #%u)", part_);
    heading.subject.resize(
        std::min(heading.subject.size(), kSubjectMax - suffix.size()));
    heading.subject += suffix;
  }
  heading.orig = announce_->from_node;
  heading.dest = announce_->to_node;
  heading.attributes = announce_->attributes | kLocal;
  const int64_t now = CurrentHost().Now();
  const std::string control =
      MsgIdKludge(heading.orig, context_.serial->Next()) + '\0';
  // Without LoadPrefixSuffix() the suffix is empty, yet the message text still has to end with a
  // NUL.
  if (suffix_.empty()) suffix_.push_back('\0');
  return WriteNewMessage(area_.get(), heading, MessageTimes{now, now}, control,
                         {prefix_, body_, suffix_});
}

}  // namespace zam
