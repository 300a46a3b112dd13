// Walks the messages of one netmail area that arrived since the previous
// scan (the FileFix requests). The area is held locked for the whole scan;
// for a Squish area the unique id of the last message handled is kept in
// a state file beside the base ("<base>.<extension>", four bytes, least
// significant first). A *.MSG area has no state file: its scan relies on
// the received attribute.
//
//   NetmailScanner scanner;
//   if (scanner.Open(path, type, zone, "ZAM") != nullptr) {
//     XMsg header;
//     while (scanner.Next(&header, true) != 0) { ... scanner.Kill(); }
//     scanner.Close();
//   }
//
// Messages added while the scan runs (replies written into the same area)
// have ids above the highest one at Open() and are not visited.
#ifndef ZAM_MSG_NETMAIL_SCANNER_H_
#define ZAM_MSG_NETMAIL_SCANNER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "msg/message_area.h"

namespace zam {

enum class ScanCloseResult {
  kOk,
  kStateNotWritten,  // the state file could not be written
  kAreaNotClosed,    // the library refused to close the area
};

class NetmailScanner {
 public:
  NetmailScanner();
  // Close().
  ~NetmailScanner();
  NetmailScanner(const NetmailScanner&) = delete;
  NetmailScanner& operator=(const NetmailScanner&) = delete;

  // Closes what is open (null when that fails), then opens the area at
  // `path` with `type` (1 *.MSG, 2 Squish), retrying 30 times a second apart
  // while another process holds it, and locks it (six tries). The state
  // file is used for a Squish area when `state_extension` is not empty. A
  // state id above the area's highest id starts the scan at the first
  // message (the area was renumbered or purged). Returns the area, owned by
  // the scanner, or null when it cannot be opened or locked.
  MsgArea* Open(std::string_view path, uint16_t type, int16_t default_zone,
                std::string_view state_extension);

  // The unique id of the next message (its header in *header, not null;
  // a zero zone of either address replaced by the default zone), or 0 when
  // there is none. With `skip_received`, messages with the received attribute
  // are passed over. A header that cannot be read comes back cleared; a message
  // that cannot be opened is reported and passed over.
  uint32_t Next(XMsg* header, bool skip_received);

  // Up to `size` - 1 bytes of the current message's text into *text. False
  // (and *text empty) when no message is current or reading fails.
  [[nodiscard]] bool ReadText(std::string* text, size_t size);

  // Adds the received attribute to the current message's stored header.
  // False when no message is current or a step fails.
  [[nodiscard]] bool MarkReceived();
  // Deletes the current message. False when none is current or it fails.
  [[nodiscard]] bool Kill();

  // Closes the current message; writes the state file, unlocks and closes
  // the area. kOk also when nothing was open.
  ScanCloseResult Close();

  // The last id handed out (or read from the state file at Open()).
  uint32_t last_id() const { return last_id_; }
  // The state file's path; empty when the area has none.
  const std::string& state_file() const { return state_file_; }

 private:
  bool ReadState();
  bool WriteState();

  std::string state_file_;
  int16_t default_zone_ = 0;
  std::unique_ptr<MsgArea> area_;
  uint32_t last_id_ = 0;
  uint32_t high_id_ = 0;
  std::unique_ptr<Msg> message_;
};

}  // namespace zam

#endif  // ZAM_MSG_NETMAIL_SCANNER_H_
