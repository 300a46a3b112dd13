/*
 * Turns a plain heading, two times and a list of text pieces into one stored message. The header
 * is complete before the first write and goes out with the first piece, the control data and the
 * full length; further pieces are appended to the same open message. Errors are logged where they
 * occur, and the caller gets a single result for the whole sequence.
 */
#include "msg/message_writer.h"

#include <memory>

#include "core/file_ops.h"
#include "core/log.h"
#include "msg/report_msgapi_error.h"
#include "msgapi/msg_area.h"
#include "platform/host.h"

namespace zam {

namespace {

XMsg MakeHeader(const MessageHeading& heading, const MessageTimes& times) {
  XMsg header;  // every field zero
  header.attr = heading.attributes;
  SetField(header.from, heading.from);
  SetField(header.to, heading.to);
  SetField(header.subject, heading.subject);
  header.orig = heading.orig;
  header.dest = heading.dest;
  TimeToDos(times.written, &header.date_written.date,
            &header.date_written.time);
  header.date_arrived = header.date_written;
  SetField(header.date_text, MessageDateText(times.date_text));
  return header;
}

}  // namespace

std::string MessageDateText(int64_t t) {
  // Fixed English names: readers parse the field.
  static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr",
                                              "May", "Jun", "Jul", "Aug",
                                              "Sep", "Oct", "Nov", "Dec"};
  const CivilTime c = CurrentHost().LocalTime(t);
  // A month outside 1 to 12 falls back to January so that the table index stays in range.
  const int month = c.month >= 1 && c.month <= 12 ? c.month - 1 : 0;
  return StringPrintf("%02d %s %02d  %02d:%02d:%02d", c.day, kMonths[month],
                      c.year % 100, c.hour, c.minute, c.second);
}

bool WriteNewMessage(MsgArea* area, const MessageHeading& heading,
                     const MessageTimes& times, std::string_view control,
                     std::initializer_list<std::string_view> pieces) {
  std::unique_ptr<Msg> msg = area->OpenMsg(MsgOpenMode::kCreate, 0);
  if (msg == nullptr) {
    ReportMsgApiError();
    return false;
  }
  const XMsg header = MakeHeader(heading, times);
  // The sum is needed before the loop because only the first write passes a total; pieces of 100
  // and 50 bytes give 150 there and 0 later.
  uint32_t total = 0;
  for (std::string_view piece : pieces) {
    total += static_cast<uint32_t>(piece.size());
  }
  bool ok = true;
  bool first = true;
  for (std::string_view piece : pieces) {
    const MsgApiError e =
        first ? msg->Write(false, &header, piece, total, control)
              : msg->Write(true, nullptr, piece, 0, {});
    first = false;
    if (e != MsgApiError::kNone) {
      ReportMsgApiError();
      ok = false;
      break;
    }
  }
  // Closing can turn success into failure but never the reverse: an earlier write error stays in
  // the result.
  if (msg->Close() != MsgApiError::kNone) {
    ReportMsgApiError();
    ok = false;
  }
  return ok;
}

}  // namespace zam
