// Requests for areas that only a FileBone list carries, passed on to the
// uplink that serves the list, and the file that remembers who asked.
//
// The forwarded-request file (the configuration file's name with ".FWD")
// holds one line per forwarded request, "<tag> <zone:net/node.point>",
// appended when a request is forwarded and taken out when the area has
// been created and the requesters linked to it:
//
//   ForwardedRequestFile file(config.forward_request_file);
//   for (auto a = file.FirstRequester(tag); a; a = file.NextRequester()) {
//     ... link *a to the new area ...
//   }
//
// The lines read are removed from the file once NextRequester() has
// returned none; a run that stops before leaves them all in place.
#ifndef ZAM_AREAMGR_FORWARDED_REQUESTS_H_
#define ZAM_AREAMGR_FORWARDED_REQUESTS_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "areamgr/filebone_list.h"
#include "areamgr/record_store.h"
#include "config/config.h"
#include "core/exit_code.h"
#include "core/fido_address.h"
#include "msg/message_composer.h"

namespace zam {

class MsgArea;

class ForwardedRequestFile {
 public:
  explicit ForwardedRequestFile(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // Appends "<tag> <requester>" (retrying 20 times a second apart while
  // another process holds the file). False when it cannot be opened or
  // written.
  [[nodiscard]] bool Record(std::string_view tag, const FidoAddress& requester);

  // The first requester of `tag` (without regard to case) in file order;
  // none when the file is missing or holds none. Lines for the tag whose
  // address does not read are dropped without being returned.
  std::optional<FidoAddress> FirstRequester(std::string_view tag);
  // The next requester; none at the end, and then the file has lost the
  // tag's lines (through a temporary ".F$$"; when that fails the file
  // stays as it was).
  std::optional<FidoAddress> NextRequester();

 private:
  void RemoveConsumed();

  std::string path_;
  std::deque<FidoAddress> pending_;
  bool consuming_ = false;
  bool changed_ = false;
  std::string kept_;  // the lines of other tags, byte for byte
};

enum class ForwardResult {
  kForwarded,
  kAlreadyForwarded,  // by this request, before
  kError,             // the uplink is no link, or the file cannot be written
  kFatal,             // the uplink's netmail area cannot be opened: exit 251
};

// Forwards the add commands of one FileFix request: one netmail message per
// uplink concerned, to its area manager, with the uplink's password as the
// subject and one tag a line (after the list's prefix). The messages are
// written by Finish() (or the destructor), after the Action Report.
class ForwardRequester {
 public:
  // `scanned`: the netmail area being scanned (open, owned by the caller)
  // and its statement; replies to uplinks whose netmail area is the same
  // go into it.
  ForwardRequester(Config* config, ForwardedRequestFile* file, MsgArea* scanned,
                   const NetMailArea& scanned_statement,
                   const FidoAddress& requester, const MessageContext& context);
  ~ForwardRequester();
  ForwardRequester(const ForwardRequester&) = delete;
  ForwardRequester& operator=(const ForwardRequester&) = delete;

  // Asks the uplink of `bone`'s list for `bone`'s tag for the requester.
  [[nodiscard]] ForwardResult ForwardRequest(const FileBoneArea& bone);

  // Writes the message to the current uplink, if any. False when writing
  // failed (reported).
  [[nodiscard]] bool Finish();

 private:
  bool CloseUplink();

  Config* config_;
  ForwardedRequestFile* file_;
  MsgArea* scanned_;
  const NetMailArea& scanned_statement_;
  FidoAddress requester_;
  MessageContext context_;
  RecordStore requested_;
  const FileBoneSource* source_ = nullptr;
  std::unique_ptr<MsgArea> own_area_;  // the uplink's area when not scanned_
  std::unique_ptr<MessageComposer> composer_;
};

}  // namespace zam

#endif  // ZAM_AREAMGR_FORWARDED_REQUESTS_H_
