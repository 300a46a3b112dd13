// Reads the Squish mail tosser's configuration file (and the files it
// includes) just far enough to resolve announcement areas given only by
// their echomail tag: path, base type, origin address and message
// defaults. It understands "EchoArea", "NetArea", "Include" and "Address";
// every other line is skipped.
#ifndef ZAM_CONFIG_SQUISH_CONFIG_H_
#define ZAM_CONFIG_SQUISH_CONFIG_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fido_address.h"

namespace zam {

enum class SquishReadResult {
  kOk = 0,
  kCannotOpen = -1,      // the file or an included one cannot be opened
  kNoAddress = -2,       // an area line came before any Address line
  kIncludeTooDeep = -3,  // Includes nested deeper than kMaxIncludeDepth
};

class SquishConfigReader {
 public:
  // Includes nested deeper than this (a file including itself) stop the
  // reading.
  static constexpr int kMaxIncludeDepth = 16;

  // Asks for `tag` to be resolved into the places given, which belong to the
  // caller and must outlive ReadSquishConfig. `origin_address`,
  // `origin_text` and `attributes` may be null: the caller set that value
  // itself and it is not replaced.
  void AddRequest(std::string_view tag, std::optional<std::string>* path,
                  uint16_t* type, FidoAddress* origin_address,
                  std::optional<std::string>* origin_text,
                  uint32_t* attributes);

  // Reads `file`. The first area line with a requested tag resolves it;
  // once every request is resolved the rest (and later Includes) is not
  // read. After a successful read, `not_found` (when given) is called with
  // the tag of every request still unresolved. An error of an included file
  // is passed up unchanged; requests resolved before an error stay
  // resolved.
  [[nodiscard]] SquishReadResult ReadSquishConfig(
      std::string_view file,
      const std::function<void(std::string_view tag)>& not_found = nullptr);

  // The first Address of the Squish configuration, once seen.
  const std::optional<FidoAddress>& address() const { return address_; }

 private:
  struct Request {
    std::string tag;
    std::optional<std::string>* path;
    uint16_t* type;
    FidoAddress* origin_address;
    std::optional<std::string>* origin_text;
    uint32_t* attributes;
    bool resolved = false;
  };

  SquishReadResult ReadFile(std::string_view file, int depth);
  // Resolves the requests an area line names; `type` is 0x80 for EchoArea
  // and 0 for NetArea.
  void AreaLine(std::string_view rest, uint16_t type);
  bool AllResolved() const { return unresolved_ == 0; }

  std::vector<Request> requests_;
  size_t unresolved_ = 0;
  std::optional<FidoAddress> address_;
};

}  // namespace zam

#endif  // ZAM_CONFIG_SQUISH_CONFIG_H_
