/*
 * Remembers who asked for an area not carried yet, and composes the netmail that asks an uplink
 * for it. ForwardRequester::ForwardRequest adds a tag to the open message for its source and
 * records the requester through ForwardedRequestFile. Later, FirstRequester splits that file into
 * the wanted tag's addresses and the other lines; NextRequester hands out the addresses and, when
 * they run out, has the other lines written back.
 */
#include "areamgr/forwarded_requests.h"

#include <utility>

#include "config/config_text.h"
#include "core/file_ops.h"
#include "core/file_replacer.h"
#include "core/log.h"
#include "core/path.h"
#include "core/text_stream.h"
#include "core/wild_match.h"
#include "msg/message_area.h"
#include "msg/report_msgapi_error.h"
#include "msgapi/msg_area.h"
#include "platform/host.h"

namespace zam {

namespace {

constexpr int kRetries = 20;
constexpr size_t kRequestedBlock = 1024;
constexpr size_t kTagMax = 79;

bool ReadAll(File* file, std::string* out) {
  char buffer[8192];
  for (;;) {
    size_t got = 0;
    // A read of zero bytes without an error is the end of the file; on an error, what was read so
    // far stays in *out.
    if (file->Read(buffer, sizeof(buffer), &got) != IoError::kOk) return false;
    if (got == 0) return true;
    out->append(buffer, got);
  }
}

// For the tag "ABC" the record has 6 bytes, and substr(2, 3) gives the tag back.
int CompareTagRecord(std::string_view tag, std::string_view record) {
  // Record: length, tag, NUL.
  return CompareNoCase(tag, record.substr(2, record.size() - 3));
}

}  // namespace

bool ForwardedRequestFile::Record(std::string_view tag,
                                  const FidoAddress& requester) {
  OpenOptions options;
  options.access = Access::kWrite;
  options.disposition = Disposition::kOpenAlways;
  // Other writers are kept out between the seek and the write, so two appends cannot land on the
  // same spot.
  options.share = Share::kDenyWrite;
  std::unique_ptr<File> file = OpenSharedRetry(path_, options, kRetries);
  if (!file || file->SeekToEnd() != IoError::kOk) return false;
  const std::string line = std::string(tag) + " " + FormatAddress(requester) +
                           std::string(HostLineEnd());
  if (file->Write(line.data(), line.size()) != IoError::kOk) return false;
  return file->Close() == IoError::kOk;
}

std::optional<FidoAddress> ForwardedRequestFile::FirstRequester(
    std::string_view tag) {
  pending_.clear();
  kept_.clear();
  consuming_ = false;
  changed_ = false;
  tag = tag.substr(0, kTagMax);
  OpenOptions options;
  options.access = Access::kRead;
  options.share = Share::kDenyWrite;
  std::unique_ptr<File> file = OpenSharedRetry(path_, options, kRetries);
  if (!file) return std::nullopt;
  std::string text;
  if (!ReadAll(file.get(), &text)) return std::nullopt;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    // The line keeps its line end, so it can go into kept_ unchanged; a last line without one runs
    // to the end of the text.
    const size_t end = lf == std::string::npos ? text.size() : lf + 1;
    const std::string_view line =
        std::string_view(text).substr(start, end - start);
    start = end;
    std::string_view pos = line;
    size_t n = 0;
    while (n < pos.size() && !IsBlank(pos[n]) && pos[n] != '\r' &&
           pos[n] != '\n') {
      ++n;
    }
    // Comparing the lengths first keeps "FSX_NODES" from matching "FSX_NODE".
    if (n == tag.size() && EqualsNoCase(pos.substr(0, n), tag)) {
      // Set before the address is parsed, so a tag with only unreadable lines still causes a
      // rewrite.
      changed_ = true;
      FidoAddress address;
      if (ParseAddress(pos.substr(n), &address) >= 0)
        pending_.push_back(address);
      continue;
    }
    kept_.append(line);
  }
  // From here on NextRequester calls RemoveConsumed once pending_ is empty.
  consuming_ = true;
  return NextRequester();
}

std::optional<FidoAddress> ForwardedRequestFile::NextRequester() {
  if (!pending_.empty()) {
    FidoAddress next = pending_.front();
    pending_.pop_front();
    return next;
  }
  if (consuming_) RemoveConsumed();
  return std::nullopt;
}

void ForwardedRequestFile::RemoveConsumed() {
  // Cleared first, so further calls of NextRequester at the end do not rewrite the file again.
  consuming_ = false;
  // No line of the tag was found, so the file is left alone.
  if (!changed_) return;
  FileReplacer replacer(path_, ".F$$");
  if (File* out = replacer.Begin()) {
    if (out->Write(kept_.data(), kept_.size()) == IoError::kOk &&
        replacer.Commit() == IoError::kOk) {
      kept_.clear();
      return;
    }
  }
  LogScreen("!Error: cannot update %s\n", path_.c_str());
}

ForwardRequester::ForwardRequester(Config* config, ForwardedRequestFile* file,
                                   MsgArea* scanned,
                                   const NetMailArea& scanned_statement,
                                   const FidoAddress& requester,
                                   const MessageContext& context)
    : config_(config),
      file_(file),
      scanned_(scanned),
      scanned_statement_(scanned_statement),
      requester_(requester),
      context_(context),
      requested_(kRequestedBlock) {}

ForwardRequester::~ForwardRequester() { (void)Finish(); }

bool ForwardRequester::CloseUplink() {
  bool ok = true;
  if (composer_) {
    // The composer works on own_area_ when that is set, so it is finished and destroyed before the
    // area closes. The close stands to the left of && so that it also runs after a failed
    // Finish().
    ok = composer_->Finish();
    composer_.reset();
  }
  if (own_area_) ok = CloseMessageArea(std::move(own_area_)) && ok;
  return ok;
}

bool ForwardRequester::Finish() {
  const bool ok = CloseUplink();
  // Makes the next ForwardRequest start a new message. After an explicit call, the destructor's
  // own call finds nothing left to close.
  source_ = nullptr;
  return ok;
}

ForwardResult ForwardRequester::ForwardRequest(const FileBoneArea& bone) {
  const std::string_view tag = bone.tag();
  if (requested_.Find(tag, CompareTagRecord)) {
    return ForwardResult::kAlreadyForwarded;
  }
  std::string record(2, '\0');
  record += tag;
  record.push_back('\0');
  // The length covers the whole record, low byte first: "ABC" gives 2 + 3 + 1 = 6, stored as 6 and
  // 0. The record is added before the uplink is looked up, so a tag is tried once per forwarder,
  // even when that try fails.
  record[0] = static_cast<char>(record.size() & 0xFF);
  record[1] = static_cast<char>(record.size() >> 8);
  (void)requested_.Add(record);

  if (&bone.source() != source_) {
    (void)CloseUplink();
    // Set before the checks below: after a failed setup, further tags of this source skip the
    // block and end at the composer_ test with kError.
    source_ = &bone.source();
    const FileLinkRec* uplink = config_->file_links.FindLink(source_->address);
    if (uplink == nullptr) return ForwardResult::kError;
    const NetMailArea* netmail = config_->NetmailAreaForZone(uplink->aka.zone);
    MsgArea* area = scanned_;
    // The scanned area is already open, so it also serves when the zone has no netmail area or has
    // this same one; only a different area is opened here.
    if (netmail != nullptr &&
        !(netmail->type == scanned_statement_.type &&
          SamePath(netmail->path, scanned_statement_.path))) {
      own_area_ = OpenMessageArea(netmail->path, AreaOpenMode::kCreateIfMissing,
                                  netmail->type);
      if (!own_area_) {
        ReportMsgApiError();
        return ForwardResult::kFatal;
      }
      area = own_area_.get();
    }
    MessageHeading heading;
    heading.from = source_->from_name;
    heading.orig = uplink->aka;
    heading.to = source_->to_name;
    heading.dest = source_->address;
    // The uplink's area manager expects our password there.
    heading.subject = uplink->password;
    heading.attributes = kMsgPrivate;
    composer_ = std::make_unique<MessageComposer>(area, heading, std::nullopt,
                                                  context_);
  }
  if (!composer_) return ForwardResult::kError;
  // The tag is a view that need not end in a NUL, hence the explicit length.
  composer_->Append("%s%.*s\r", source_->prefix.c_str(),
                    static_cast<int>(tag.size()), tag.data());
  if (!file_->Record(tag, requester_)) return ForwardResult::kError;
  return ForwardResult::kForwarded;
}

}  // namespace zam
