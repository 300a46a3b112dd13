// The command line: switches, then at most one command word, then the
// command's own arguments.
#ifndef ZAM_DRIVER_COMMAND_LINE_H_
#define ZAM_DRIVER_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fido_address.h"

namespace zam {

// The command words and their values (7 is unused).
enum class CommandWord : int {
  kNone = 0,
  kHatch = 1,
  kMatch = 2,
  kCatch = 3,
  kOut = 4,
  kOutView = 5,
  kClean = 6,
  kNotify = 8,
};

// The word for `text` (compared without regard to case); nullopt when it is
// none of them.
std::optional<CommandWord> FindCommandWord(std::string_view text);

struct RunOptions {
  std::string config_file;                 // empty: "zam.cfg"
  std::string log_file;                    // -l; empty: none
  std::optional<FidoAddress> single_node;  // -d
  bool keep_local_files = false;           // -k
  bool toggle_secure = false;              // -t
  bool clean_passthru = false;             // -p
  CommandWord command = CommandWord::kNone;
  // The arguments after the command word, for the command.
  std::vector<std::string> command_args;
};

enum class ParseResult {
  kOk,
  kUsage,          // -h or -?: print the usage, exit 2
  kInvalid,        // print the invalid-parameter line and usage, exit 5
  kBadAddress,     // bad -d address (already reported), exit 5
  kLogOpenFailed,  // -l log cannot be opened (already reported), exit 9
};

// Parses argv[1..argc-1] into *options. A -l switch opens the log at once.
[[nodiscard]] ParseResult ParseCommandLine(const std::vector<std::string>& args,
                                           RunOptions* options);

// Hatch mode byte: Hatch 1, Match 3, Catch 2, plus 0x80 with -k.
unsigned char HatchModeByte(const RunOptions& options);
// Outbound-maintenance flags: bit 0 analyse, bit 1 verbose, bit 2 clean.
// Out 1, OutView 3, Clean 4; -p adds 4 to Out and OutView.
unsigned char OutboundFlags(const RunOptions& options);

// The usage text, exactly as printed.
extern const char kUsageText[];

}  // namespace zam

#endif  // ZAM_DRIVER_COMMAND_LINE_H_
