/*
 * Reads the messages of an area into plain structures for tests to compare, and stores one message
 * from such a structure. Reading goes by message number and takes text and control up to their
 * first NUL. Storing uses a fixed date and returns the new message's id, with 0 for a failed step.
 */
#include "msg/testing/stored_messages.h"

#include <gtest/gtest.h>

#include <memory>

#include "msgapi/msgapi.h"

namespace zam::testing {

std::vector<StoredMessage> ReadStoredMessages(std::string_view path,
                                              uint16_t type) {
  std::vector<StoredMessage> out;
  std::unique_ptr<MsgArea> area =
      MsgOpenArea(path, AreaOpenMode::kExisting, type);
  // An area that does not open yields an empty list without a test failure, so it looks like an
  // empty area to the caller.
  if (area == nullptr) return out;
  const uint32_t high = area->HighMsg();
  for (uint32_t n = 1; n <= high; ++n) {
    std::unique_ptr<Msg> msg = area->OpenMsg(MsgOpenMode::kRead, n);
    // *.MSG areas have gaps.
    if (msg == nullptr && LastMsgApiError() == MsgApiError::kNotFound) continue;
    // The failure is recorded but the loop goes on, so the messages after it are still returned.
    if (msg == nullptr) {
      ADD_FAILURE() << "message " << n << " of " << path << " does not open";
      continue;
    }
    StoredMessage m;
    XMsg h;
    std::string text(msg->TextLength(), '\0');
    std::string control(msg->ControlLength(), '\0');
    const uint32_t got = msg->Read(&h, 0, text, control);
    if (got == kMsgReadFailed) {
      ADD_FAILURE() << "message " << n << " of " << path << " does not read";
      continue;
    }
    text.resize(got);
    m.number = n;
    m.uid = msg->uid();
    m.attr = h.attr;
    m.from = FieldText(h.from);
    m.to = FieldText(h.to);
    m.subject = FieldText(h.subject);
    m.orig = h.orig;
    m.dest = h.dest;
    m.dos_date = h.date_written.date;
    m.dos_time = h.date_written.time;
    m.arrived_date = h.date_arrived.date;
    m.arrived_time = h.date_arrived.time;
    m.date_text = FieldText(h.date_text);
    // Without a NUL, find() gives npos and substr() keeps the whole string.
    m.control = control.substr(0, control.find('\0'));
    m.text = text.substr(0, text.find('\0'));
    out.push_back(std::move(m));
  }
  return out;
}

// Number, id and date members of the given structure are ignored.
uint32_t StoreMessage(std::string_view path, uint16_t type,
                      const StoredMessage& message) {
  std::unique_ptr<MsgArea> area =
      MsgOpenArea(path, AreaOpenMode::kCreateIfMissing, type);
  if (area == nullptr) return 0;
  std::unique_ptr<Msg> msg = area->OpenMsg(MsgOpenMode::kCreate, 0);
  if (msg == nullptr) return 0;
  XMsg h;
  h.attr = message.attr;
  SetField(h.from, message.from);
  SetField(h.to, message.to);
  SetField(h.subject, message.subject);
  h.orig = message.orig;
  h.dest = message.dest;
  h.date_written = {0x5C21, 0x0000};  // 1 Jan 2026 00:00:00
  h.date_arrived = h.date_written;
  SetField(h.date_text, "01 Jan 26  00:00:00");
  if (msg->Write(false, &h, message.text,
                 static_cast<uint32_t>(message.text.size()),
                 message.control) != MsgApiError::kNone) {
    return 0;
  }
  if (msg->Close() != MsgApiError::kNone) return 0;
  return msg->uid();
}

}  // namespace zam::testing
