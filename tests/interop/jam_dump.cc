// Prints every message of a JAM base through zam's message-base library,
// for the interop tests: "from|to|subject|orig" and then the control
// items and text lines, one per line, a blank line after each message.
//
//   jam_dump <base path without extension>
#include <cstdio>
#include <memory>
#include <string>

#include "core/fido_address.h"
#include "msgapi/msgapi.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: jam_dump <base>\n");
    return 2;
  }
  std::unique_ptr<zam::MsgArea> area = zam::MsgOpenArea(
      argv[1], zam::AreaOpenMode::kExisting, zam::kAreaTypeJam);
  if (area == nullptr) {
    std::fprintf(stderr, "cannot open %s: error %d\n", argv[1],
                 static_cast<int>(zam::LastMsgApiError()));
    return 1;
  }
  for (uint32_t n = 1; n <= area->HighMsg(); ++n) {
    std::unique_ptr<zam::Msg> msg = area->OpenMsg(zam::MsgOpenMode::kRead, n);
    if (msg == nullptr) continue;
    zam::XMsg h;
    std::string text(msg->TextLength(), '\0');
    std::string control(msg->ControlLength(), '\0');
    if (msg->Read(&h, 0, text, control) == zam::kMsgReadFailed) return 1;
    std::printf("%s|%s|%s|%s\n", std::string(zam::FieldText(h.from)).c_str(),
                std::string(zam::FieldText(h.to)).c_str(),
                std::string(zam::FieldText(h.subject)).c_str(),
                zam::FormatAddress(h.orig).c_str());
    for (char& c : control) {
      if (c == '\x01') c = '\n';
    }
    for (char& c : text) {
      if (c == '\r') c = '\n';
    }
    std::printf("%s\n%s\n\n", control.c_str(), text.c_str());
  }
  return 0;
}
