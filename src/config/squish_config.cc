/*
 * Fills in requested areas from a configuration in one forward pass. AddRequest stores the
 * caller's pointers, ReadFile walks the lines and calls itself for an Include, and AreaLine writes
 * matches straight through those pointers. Nested files share address_ and the unresolved count,
 * so an Address inside an included file also serves the lines after the Include. Neither is reset
 * between reads: add requests first, and expect a second read to start with the address already
 * found.
 */
#include "config/squish_config.h"

#include <memory>
#include <utility>

#include "config/config.h"
#include "config/config_text.h"
#include "core/file_ops.h"
#include "core/log.h"
#include "core/text_stream.h"
#include "core/wild_match.h"

namespace zam {

namespace {

// Lines of the Squish configuration are read up to this many characters.
constexpr size_t kSquishLineSize = 1024;
constexpr size_t kMaxTagLength = 255;
// Both limits are inclusive: a path of 259 characters is taken, one of 260 skips its line.
constexpr size_t kMaxPathLength = 259;

// A word without NextWord's length cut: over-long tags and paths must be
// seen as such to skip their line.
std::string_view RawWord(std::string_view* pos) {
  return NextWord(pos, std::string_view::npos);
}

}  // namespace

void SquishConfigReader::AddRequest(std::string_view tag,
                                    std::optional<std::string>* path,
                                    uint16_t* type, FidoAddress* origin_address,
                                    std::optional<std::string>* origin_text,
                                    uint32_t* attributes) {
  requests_.push_back(Request{std::string(tag), path, type, origin_address,
                              origin_text, attributes});
  ++unresolved_;
}

SquishReadResult SquishConfigReader::ReadSquishConfig(
    std::string_view file,
    const std::function<void(std::string_view tag)>& not_found) {
  SquishReadResult result = ReadFile(file, 0);
  if (result == SquishReadResult::kOk && not_found) {
    for (const Request& request : requests_) {
      if (!request.resolved) not_found(request.tag);
    }
  }
  return result;
}

SquishReadResult SquishConfigReader::ReadFile(std::string_view file,
                                              int depth) {
  // The top file has depth 0, so a file including itself is opened 17 times, depths 0 to 16,
  // before this stops it.
  if (depth > kMaxIncludeDepth) return SquishReadResult::kIncludeTooDeep;
  Log().Protect(file);
  OpenOptions options;
  options.share = Share::kDenyWrite;
  std::unique_ptr<File> handle =
      OpenSharedRetry(file, options, kRetriesDefault);
  if (handle == nullptr) return SquishReadResult::kCannotOpen;
  LineReader reader(std::move(handle), 8192);

  std::string line;
  while (ReadLine(&reader, kSquishLineSize, &line)) {
    std::string_view pos = line;
    std::string_view keyword = RawWord(&pos);
    if (EqualsNoCase(keyword, "EchoArea") || EqualsNoCase(keyword, "NetArea")) {
      // Checked before the tag is looked at, so even an area nobody requested ends the read here.
      if (!address_) return SquishReadResult::kNoAddress;
      AreaLine(pos, EqualsNoCase(keyword, "EchoArea") ? kAreaTypeEcho : 0);
      if (AllResolved()) return SquishReadResult::kOk;
    } else if (EqualsNoCase(keyword, "Include")) {
      std::optional<std::string> name = NextTokenStatic(&pos);
      if (!name) continue;
      SquishReadResult result = ReadFile(*name, depth + 1);
      if (result != SquishReadResult::kOk) return result;
      // The included file may have resolved the last request.
      if (AllResolved()) return SquishReadResult::kOk;
    } else if (EqualsNoCase(keyword, "Address")) {
      FidoAddress address;
      // An Address that fails to parse leaves address_ empty, and the next one gets its chance.
      if (!address_ && ParseAddress(pos, &address) >= 0) address_ = address;
    }
  }
  return SquishReadResult::kOk;
}

void SquishConfigReader::AreaLine(std::string_view rest, uint16_t type) {
  std::string_view tag = RawWord(&rest);
  if (tag.empty() || tag.size() > kMaxTagLength) return;
  std::string_view path = RawWord(&rest);
  if (path.empty() || path.size() > kMaxPathLength) return;

  // A copy, so that -P changes the address for this line alone.
  FidoAddress address = *address_;
  while (!rest.empty() && rest[0] == '-') {
    std::string_view option = RawWord(&rest);
    // Only the character after the dash counts: "-$m200" acts as "-$", and unknown options are
    // passed over.
    if (option.size() >= 2 && (option[1] == 'P' || option[1] == 'p')) {
      (void)ParseAddress(option.substr(2), &address);
    } else if (option.size() >= 2 && option[1] == '$') {
      type |= kAreaTypeSquish;
    }
  }
  // EchoArea with -$ gives 0x80 | 0x02 = 0x82, without it 0x81.
  if (!(type & kAreaTypeSquish)) type |= kAreaTypeMsg;

  // No early exit: requests sharing a tag are all filled from the same line, and each lowers the
  // count once.
  for (Request& request : requests_) {
    if (request.resolved || !EqualsNoCase(request.tag, tag)) continue;
    *request.path = std::string(path);
    *request.type = type;
    if (request.origin_address != nullptr) *request.origin_address = address;
    if (!(type & kAreaTypeEcho)) {
      // Netmail areas carry no origin line and their messages are private.
      if (request.origin_text != nullptr) request.origin_text->reset();
      if (request.attributes != nullptr) *request.attributes = kMsgPrivate;
    }
    request.resolved = true;
    --unresolved_;
  }
}

}  // namespace zam
