/*
 * Steps through an area in order of unique id, from the id after the last one handled up to the
 * highest id seen at opening. Opening locks the area before it reads the saved id; each step
 * forward moves that id and makes one message current for reading, marking or deletion. Closing
 * saves the id where the area has a state file, so leaving the loop early keeps the remaining
 * messages for the next scan.
 */
#include "msg/netmail_scanner.h"

#include <array>

#include "core/file_ops.h"
#include "core/file_replacer.h"
#include "msg/report_msgapi_error.h"
#include "msgapi/msg_area.h"
#include "platform/host.h"

namespace zam {

namespace {

constexpr int kLockTries = 6;
constexpr size_t kStateSize = 4;

}  // namespace

NetmailScanner::NetmailScanner() = default;

// The result is dropped here, so a caller that must know whether the state was saved calls Close()
// itself.
NetmailScanner::~NetmailScanner() { (void)Close(); }

MsgArea* NetmailScanner::Open(std::string_view path, uint16_t type,
                              int16_t default_zone,
                              std::string_view state_extension) {
  if (Close() != ScanCloseResult::kOk) return nullptr;
  state_file_.clear();
  // A base (Squish, JAM) keeps its scan state beside its files.
  if ((type & ~kAreaTypeEcho) != kAreaTypeMsg && !state_extension.empty()) {
    state_file_ = std::string(path) + "." + std::string(state_extension);
  }
  default_zone_ = default_zone;
  std::unique_ptr<MsgArea> area =
      OpenMessageArea(path, AreaOpenMode::kExisting, type, kScannerOpenRetries);
  if (area == nullptr) return nullptr;
  bool locked = false;
  for (int i = 0; i < kLockTries && !locked; ++i) {
    locked = area->Lock() == MsgApiError::kNone;
  }
  if (!locked) {
    (void)area->Close();
    return nullptr;
  }
  area_ = std::move(area);
  // ReadState() leaves the id alone when it fails, so it is cleared here; otherwise an id from a
  // previously opened area would carry over.
  if (state_file_.empty() || !ReadState()) last_id_ = 0;
  high_id_ = area_->MsgnToUid(area_->HighMsg());
  if (high_id_ < last_id_) last_id_ = 0;
  return area_.get();
}

bool NetmailScanner::ReadState() {
  OpenOptions options;
  options.share = Share::kDenyWrite;
  std::unique_ptr<File> file =
      OpenSharedRetry(state_file_, options, kRetriesDefault);
  if (file == nullptr) return false;
  std::array<unsigned char, kStateSize> bytes{};
  size_t have = 0;
  // A read may deliver fewer bytes than asked, so it is repeated until four are in; reaching the
  // end of the file earlier makes the state unusable.
  while (have < kStateSize) {
    size_t got = 0;
    if (file->Read(bytes.data() + have, kStateSize - have, &got) !=
            IoError::kOk ||
        got == 0) {
      return false;
    }
    have += got;
  }
  last_id_ = static_cast<uint32_t>(bytes[0]) |
             static_cast<uint32_t>(bytes[1]) << 8 |
             static_cast<uint32_t>(bytes[2]) << 16 |
             static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

bool NetmailScanner::WriteState() {
  // Through a temporary: a state file cut short by a crash would make the
  // next scan answer every request in the area again.
  std::string temp_extension = ".";
  const size_t dot = state_file_.rfind('.');
  temp_extension += state_file_.substr(dot + 1);
  // The extension ".ZAM" becomes ".ZA$".
  temp_extension.back() = '$';
  FileReplacer replacer(state_file_, temp_extension);
  File* file = replacer.Begin();
  for (int tries = 0; file == nullptr && tries < kRetriesDefault; ++tries) {
    CurrentHost().SleepSeconds(1);
    file = replacer.Begin();
  }
  if (file == nullptr) return false;
  const unsigned char bytes[kStateSize] = {
      static_cast<unsigned char>(last_id_),
      static_cast<unsigned char>(last_id_ >> 8),
      static_cast<unsigned char>(last_id_ >> 16),
      static_cast<unsigned char>(last_id_ >> 24)};
  if (file->Write(bytes, sizeof(bytes)) != IoError::kOk) return false;
  return replacer.Commit() == IoError::kOk;
}

uint32_t NetmailScanner::Next(XMsg* header, bool skip_received) {
  if (area_ == nullptr) return 0;
  for (;;) {
    message_.reset();
    // Being below the highest id also means that adding 1 cannot wrap.
    if (last_id_ >= high_id_) return 0;
    const uint32_t number =
        area_->UidToMsgn(last_id_ + 1, UidLookup::kNextHigher);
    if (number == 0) return 0;
    const uint32_t id = area_->MsgnToUid(number);
    if (id <= last_id_ || id > high_id_) return 0;
    message_ = area_->OpenMsg(MsgOpenMode::kRead, number);
    // The id moves on before the null check; otherwise a message that does not open would be tried
    // again without end.
    last_id_ = id;
    if (message_ == nullptr) {
      // Stopping here would hold every later request back in every run.
      ReportMsgApiError();
      continue;
    }
    if (message_->Read(header, 0, {}) == kMsgReadFailed) {
      *header = XMsg();
    } else {
      if (header->orig.zone == 0) header->orig.zone = default_zone_;
      if (header->dest.zone == 0) header->dest.zone = default_zone_;
    }
    // A header cleared after a failed read has no received bit, so that message is still returned.
    if (skip_received && (header->attr & kMsgRead) != 0) continue;
    return id;
  }
}

bool NetmailScanner::ReadText(std::string* text, size_t size) {
  text->clear();
  if (message_ == nullptr || size < 1) return false;
  text->resize(size - 1);
  const uint32_t n = message_->Read(nullptr, 0, std::span<char>(*text));
  if (n == kMsgReadFailed) {
    text->clear();
    return false;
  }
  text->resize(n);
  return true;
}

// Finds the message again by its id and rewrites only the header. Afterwards no message is
// current, whatever the outcome, until Next() is called; the scan position is unchanged.
bool NetmailScanner::MarkReceived() {
  if (message_ == nullptr) return false;
  message_.reset();
  const uint32_t number = area_->UidToMsgn(last_id_, UidLookup::kExact);
  if (number == 0) return false;
  std::unique_ptr<Msg> msg = area_->OpenMsg(MsgOpenMode::kReadWrite, number);
  if (msg == nullptr) return false;
  XMsg header;
  bool ok = msg->Read(&header, 0, {}) != kMsgReadFailed;
  if (ok) {
    header.attr |= kMsgRead;
    ok = msg->Write(false, &header, {}, 0, {}) == MsgApiError::kNone;
  }
  // Close() stands first in the condition so that the message is closed even when reading or
  // writing failed.
  return msg->Close() == MsgApiError::kNone && ok;
}

bool NetmailScanner::Kill() {
  if (message_ == nullptr) return false;
  message_.reset();
  const uint32_t number = area_->UidToMsgn(last_id_, UidLookup::kExact);
  if (number == 0) return false;
  return area_->KillMsg(number) == MsgApiError::kNone;
}

ScanCloseResult NetmailScanner::Close() {
  message_.reset();
  if (area_ == nullptr) return ScanCloseResult::kOk;
  ScanCloseResult result = ScanCloseResult::kOk;
  // Saved while the lock is still held, so a scanner that locks the area next reads the new id.
  if (!state_file_.empty() && !WriteState()) {
    result = ScanCloseResult::kStateNotWritten;
  }
  (void)area_->Unlock();
  // A failed close replaces an earlier state error in the result.
  if (area_->Close() != MsgApiError::kNone) {
    result = ScanCloseResult::kAreaNotClosed;
  }
  area_.reset();
  return result;
}

}  // namespace zam
