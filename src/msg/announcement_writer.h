// The announcement message form: a Prefix file, a body of file entries and
// a Suffix file followed by the tear line and the origin line, written in
// three pieces. The new-file announcements (areamgr/announce_new_files.h)
// fill the body and decide where parts are cut; this class loads the Prefix
// and Suffix texts and writes each part.
#ifndef ZAM_MSG_ANNOUNCEMENT_WRITER_H_
#define ZAM_MSG_ANNOUNCEMENT_WRITER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "core/exit_code.h"
#include "msg/message_area.h"
#include "msg/message_writer.h"

namespace zam {

struct AnnounceArea;

class AnnouncementWriter {
 public:
  // `announce` must outlive the writer; LoadPrefixSuffix() may clear its
  // prefix_file or suffix_file.
  AnnouncementWriter(AnnounceArea* announce, const MessageContext& context);
  // Closes the message area if it is still open (a failure is reported).
  ~AnnouncementWriter();
  AnnouncementWriter(const AnnouncementWriter&) = delete;
  AnnouncementWriter& operator=(const AnnouncementWriter&) = delete;

  // Reads the Prefix and Suffix files, each line ended by "\r", and adds to
  // the suffix "\r--- ZAM NT 2.34+\r" and, with an origin text, the origin
  // line. A file that cannot be opened is logged ("!Cannot open %s") and
  // forgotten by the announce area, so that later writers do not try again.
  // Stop(kMessageTooLong) after "!%s too long" when a file is larger than
  // MsgSize. Call once, before the first WritePart().
  RunStatus LoadPrefixSuffix();
  // Bytes of prefix and suffix together (0 before LoadPrefixSuffix()).
  uint32_t overhead() const;

  // Opens the announce area's message area (created when missing) with
  // the busy retries. False on failure, the library's error left for
  // ReportMsgApiError().
  [[nodiscard]] bool OpenArea();
  bool area_open() const { return area_ != nullptr; }
  // Closes the area; false when the library refused (reported).
  [[nodiscard]] bool CloseArea();

  // Writes prefix, body and suffix as one message into the open area; a
  // part number other than 0 is added to the subject as " (Part #n)". The
  // body is left as it is. False when a step failed (reported).
  [[nodiscard]] bool WritePart();

  const AnnounceArea& announce() const { return *announce_; }
  // The entries of the current part.
  std::string& body() { return body_; }
  // The part being collected; 0 for an unsplit message.
  uint16_t part() const { return part_; }
  void set_part(uint16_t part) { part_ = part; }

 private:
  AnnounceArea* announce_;
  MessageContext context_;
  std::unique_ptr<MsgArea> area_;
  std::string prefix_;
  std::string suffix_;  // ends with the NUL that closes the message text
  uint16_t part_ = 1;
  std::string body_;
};

}  // namespace zam

#endif  // ZAM_MSG_ANNOUNCEMENT_WRITER_H_
