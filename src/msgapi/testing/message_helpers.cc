/*
 * Packs the open, transfer and close of a message into single calls, and supplies test headers and
 * whole-file reads. Writing and reading both start at MsgArea::OpenMsg, where a null result is
 * turned into LastMsgApiError().
 */
#include "msgapi/testing/message_helpers.h"

#include "msgapi/base_io.h"
#include "platform/host.h"

namespace zam::testing {

XMsg MakeHeader(std::string_view from, std::string_view to,
                std::string_view subject, uint32_t attr, FidoAddress orig,
                FidoAddress dest) {
  XMsg h;
  h.attr = attr;
  SetField(h.from, from);
  SetField(h.to, to);
  SetField(h.subject, subject);
  h.orig = orig;
  h.dest = dest;
  // Built as 1 | 1 << 5 | 46 << 9, with 46 years counted from 1980. It must agree with date_text
  // below.
  h.date_written = {0x5C21, 0x0000};  // 1 Jan 2026 00:00:00
  h.date_arrived = h.date_written;
  SetField(h.date_text, "01 Jan 26  00:00:00");
  return h;
}

MsgApiError WriteMessage(MsgArea* area, const XMsg& header,
                         std::string_view text, std::string_view control,
                         uint32_t* number) {
  std::unique_ptr<Msg> msg = area->OpenMsg(MsgOpenMode::kCreate, 0);
  if (msg == nullptr) return LastMsgApiError();
  MsgApiError e = msg->Write(false, &header, text,
                             static_cast<uint32_t>(text.size()), control);
  // A failed write returns before *number is set.
  if (e != MsgApiError::kNone) return e;
  uint32_t n = 0;
  e = msg->Close();
  // The number is taken after Close and handed over even if Close failed, so callers go by the
  // returned error.
  n = msg->number();
  if (number != nullptr) *number = n;
  return e;
}

ReadResult ReadMessage(MsgArea* area, uint32_t number) {
  ReadResult r;
  std::unique_ptr<Msg> msg = area->OpenMsg(MsgOpenMode::kRead, number);
  if (msg == nullptr) {
    r.error = LastMsgApiError();
    return r;
  }
  // Read fills buffers of the caller's size, so both are sized first; the text is then cut to the
  // count returned.
  r.text.resize(msg->TextLength());
  r.control.resize(msg->ControlLength());
  uint32_t got = msg->Read(&r.header, 0, r.text, r.control);
  // The failure value comes back in place of a count and must be caught before it is used as a
  // size.
  if (got == kMsgReadFailed) {
    r.error = LastMsgApiError();
    return r;
  }
  r.text.resize(got);
  r.uid = msg->uid();
  r.error = msg->Close();
  return r;
}

std::optional<std::string> ReadHostFile(std::string_view path) {
  IoError error = IoError::kOk;
  std::unique_ptr<File> f = CurrentHost().Open(path, OpenOptions(), &error);
  uint64_t size = 0;
  if (f == nullptr || f->Size(&size) != IoError::kOk) return std::nullopt;
  std::string bytes;
  if (ReadAt(f.get(), 0, size, &bytes) != IoError::kOk) return std::nullopt;
  return bytes;
}

}  // namespace zam::testing
