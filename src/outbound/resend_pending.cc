#include "outbound/resend_pending.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "core/log.h"
#include "outbound/busy_flag.h"
#include "outbound/pending_record.h"
#include "platform/host.h"

namespace zam {
namespace {

// Reads the records of the work copy one by one through a buffer, so that
// a long queue costs no more memory than a short one.
class PendingFileReader {
 public:
  enum class Next {
    kRecord,      // *record filled
    kEnd,         // no further whole header
    kTooLong,     // a record with a too long path was skipped
    kSkipFailed,  // ... and the file ended inside it
    kReadFailed,  // the file ended inside a record's path
  };

  explicit PendingFileReader(std::unique_ptr<File> file)
      : file_(std::move(file)), buffer_(kBufferSize) {}

  Next ReadNext(PendingRecord* record) {
    if (!Fill(kPendingHeaderSize)) return Next::kEnd;
    size_t consumed = 0;
    switch (DecodePendingRecord(Available(), record, &consumed)) {
      case DecodeResult::kOk:
        pos_ += consumed;
        return Next::kRecord;
      case DecodeResult::kTooLong:
        return Skip(consumed) ? Next::kTooLong : Next::kSkipFailed;
      case DecodeResult::kTruncated:
        break;
    }
    // The header is whole (Fill above) and the path fits the buffer, so
    // the record is cut short only where the file ends.
    PendingHeader header;
    if (!DecodePendingHeader(Available(), &header) ||
        !Fill(kPendingHeaderSize + header.path_length) ||
        DecodePendingRecord(Available(), record, &consumed) !=
            DecodeResult::kOk) {
      return Next::kReadFailed;
    }
    pos_ += consumed;
    return Next::kRecord;
  }

 private:
  // Room for the longest record that is read, and then some.
  static constexpr size_t kBufferSize = 16384;

  std::span<const uint8_t> Available() const {
    return std::span<const uint8_t>(buffer_.data() + pos_, end_ - pos_);
  }

  // Makes at least `n` bytes (n <= kBufferSize) available; false when the
  // file ends (or cannot be read) before.
  bool Fill(size_t n) {
    if (end_ - pos_ >= n) return true;
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    while (end_ < n) {
      size_t got = 0;
      if (file_->Read(buffer_.data() + end_, buffer_.size() - end_, &got) !=
              IoError::kOk ||
          got == 0) {
        return false;
      }
      end_ += got;
    }
    return true;
  }

  // Passes over `n` bytes; false when the file ends before.
  bool Skip(size_t n) {
    while (n > 0) {
      if (end_ == pos_ && !Fill(1)) return false;
      size_t step = std::min(n, end_ - pos_);
      pos_ += step;
      n -= step;
    }
    return true;
  }

  std::unique_ptr<File> file_;
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

enum class RecordOutcome { kHandled, kQueueFailed, kNoOutbound };

// Handles one record of the work copy.
RecordOutcome ResendRecord(const Outbound& outbound,
                           const PendingRecord& record) {
  BusyFlag flag;
  bool busy = false;
  if (outbound.busy_flags()) {
    flag = BusyFlag(outbound, record.address);
    switch (flag.result()) {
      case BusyFlagResult::kCreated:
        break;
      case BusyFlagResult::kBusy:
        busy = true;
        break;
      case BusyFlagResult::kError:
        return RecordOutcome::kHandled;  // dropped: no outbound can take it
      case BusyFlagResult::kNoOutbound:
        return RecordOutcome::kNoOutbound;
    }
  }
  bool queue = busy;
  if (!busy) {
    switch (outbound.WriteFlowLine(record)) {
      case AttachResult::kDone:
      case AttachResult::kRefused:
        break;
      case AttachResult::kFailed:
        // Dropping it would lose the attach for good; the next run tries
        // again.
        queue = true;
        break;
      case AttachResult::kNoOutbound:
        return RecordOutcome::kNoOutbound;
    }
  }
  const bool queued = !queue || outbound.AppendPending(record);
  const std::string address = FormatAddress(record.address);
  LogScreen("+ReSent-to %s %c%s %s\n", address.c_str(), record.flavour,
            busy ? " BSY" : "", record.path.c_str());
  return queued ? RecordOutcome::kHandled : RecordOutcome::kQueueFailed;
}

}  // namespace

RunStatus ResendPending(const Outbound& outbound) {
  Host& host = CurrentHost();
  const std::string& pending = outbound.pending_path();
  const std::string work = MakePendingWorkPath(pending);

  FileInfo info;
  if (host.Stat(work, &info) == IoError::kOk) {
    LogScreen("!%s present: recovering from previous abortion\n", work.c_str());
    IoError removed = host.Remove(pending);
    if (removed != IoError::kOk && removed != IoError::kNotFound) {
      LogScreen("!Error: cannot delete %s\n", pending.c_str());
    }
  } else {
    if (host.Stat(pending, &info) == IoError::kNotFound) {
      return RunStatus::Continue();
    }
    if (host.Rename(pending, work, /*replace=*/false) != IoError::kOk) {
      LogScreen("!Error: cannot rename %s to %s\n", pending.c_str(),
                work.c_str());
      return RunStatus::Stop(ExitCode::kOutboundRecovery);
    }
  }

  OpenOptions options;
  options.access = Access::kRead;
  options.share = Share::kDenyWrite;
  IoError error = IoError::kOk;
  std::unique_ptr<File> file = host.Open(work, options, &error);
  if (!file) {
    LogScreen("!Error: cannot open %s\n", work.c_str());
    return RunStatus::Stop(ExitCode::kOutboundRecovery);
  }

  {
    PendingFileReader reader(std::move(file));
    PendingRecord record;
    bool more = true;
    while (more) {
      switch (reader.ReadNext(&record)) {
        case PendingFileReader::Next::kRecord:
          switch (ResendRecord(outbound, record)) {
            case RecordOutcome::kHandled:
              break;
            case RecordOutcome::kQueueFailed:
              // W stays: the next run handles it again from the start.
              return RunStatus::Stop(ExitCode::kOutboundRecovery);
            case RecordOutcome::kNoOutbound:
              return RunStatus::Stop(ExitCode::kFatalConfig);
          }
          break;
        case PendingFileReader::Next::kTooLong:
          LogScreen("!Error: too long filename in %s\n", work.c_str());
          break;
        case PendingFileReader::Next::kSkipFailed:
          LogScreen("!Error: too long filename in %s\n", work.c_str());
          LogScreen("!Error: cannot seek in %s\n", work.c_str());
          more = false;
          break;
        case PendingFileReader::Next::kReadFailed:
          LogScreen("!Error: cannot read %s\n", work.c_str());
          more = false;
          break;
        case PendingFileReader::Next::kEnd:
          more = false;
          break;
      }
    }
  }  // W is closed here, before it is deleted.

  if (host.Remove(work) != IoError::kOk) {
    LogScreen("!Error: cannot delete %s\n", work.c_str());
    // A W left behind would make the next run discard P, with whatever
    // this run queues in it; stopping now keeps P to W's records alone.
    return RunStatus::Stop(ExitCode::kOutboundRecovery);
  }
  return RunStatus::Continue();
}

}  // namespace zam
