/*
 * Turns the argument list into RunOptions and derives from them the numeric modes that the hatch
 * and outbound steps take. ParseCommandLine reads switches up to the first argument without a
 * leading '-', looks that one up as the command word and hands the rest on unread. It stops at the
 * first error and leaves in the options what it had stored by then; RunZam still uses the
 * configuration name from there to protect the log.
 */
#include "driver/command_line.h"

#include <array>

#include "core/log.h"
#include "core/wild_match.h"

namespace zam {

namespace {

struct CommandWordEntry {
  const char* word;
  CommandWord value;
};

// In the order they are compared.
constexpr std::array<CommandWordEntry, 7> kCommandWords = {{
    {"Hatch", CommandWord::kHatch},
    {"Match", CommandWord::kMatch},
    {"Catch", CommandWord::kCatch},
    {"Out", CommandWord::kOut},
    {"OutView", CommandWord::kOutView},
    {"Clean", CommandWord::kClean},
    {"Notify", CommandWord::kNotify},
}};

}  // namespace

// The extern declaration in the header gives this const array external linkage; without it the
// array would be local to this source and run.cc could not link to it.
const char kUsageText[] =
    "\nUsage:\n\n"
    "- ZAM [<switches>]\n"
    "- ZAM [<switches>] NOTIFY [<adr> ...]\n"
    "- ZAM [<switches>] OUT|OUTVIEW [<file>]\n"
    "- ZAM [<switches>] CLEAN\n"
    "- ZAM [<switches>] HATCH|MATCH|CATCH\n"
    "- ZAM [<switches>] HATCH|MATCH|CATCH <name>[/<repl>] <TAG> [<desc>] "
    "[@DIZ]\n"
    "\n\n"
    "<switches> is one or more of:\n"
    "-c<cfg>   an alternative config file\n"
    "-d<adr>   the address for single-node hatch\n"
    "-k        keep local files (for Match/Catch)\n"
    "-l<log>   an alternative log file\n"
    "-p        passthru areas cleaned\n"
    "-t        toggle of Secure mode\n"
    "\n"
    "NOTIFY    notify links to specified <adr> list.\n"
    "          If the <adr> list is omitted or \"ALL\" specified,\n"
    "          ZAM will notify to all defined links.\n"
    "OUT       take a look at the outbound, optional concise out to <file>\n"
    "OUTVIEW   same as OUT, but optional out to <file> is verbose\n"
    "CLEAN     clean passthru areas\n"
    "HATCH     traditional hatch\n"
    "MATCH     move file to destination area then hatch\n"
    "CATCH     copy file to destination area then hatch\n"
    "\n"
    "<name>    file to hatch\n"
    "<repl>    file to be replaced\n"
    "<TAG>     TIC file-area TAG\n"
    "<desc>    the file description, enclosed between \",\n"
    "          or \"@BBS\" to take it from Files.Bbs\n"
    "@DIZ      get Long Description from File_Id.Diz\n"
    "\n";

// Whole words are compared, so "out" cannot be taken for OutView and "hatchx" is no command.
std::optional<CommandWord> FindCommandWord(std::string_view text) {
  for (const CommandWordEntry& entry : kCommandWords) {
    if (EqualsNoCase(text, entry.word)) return entry.value;
  }
  return std::nullopt;
}

ParseResult ParseCommandLine(const std::vector<std::string>& args,
                             RunOptions* options) {
  size_t i = 0;
  // An empty argument also ends the switches. It then fails the command word lookup and makes the
  // line invalid.
  for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2) return ParseResult::kInvalid;
    // A value is joined to its letter, as in "-cb.cfg". In "-c b.cfg" the value is empty and
    // "b.cfg" is looked up as a command word. Switches without a value ignore trailing text, so
    // "-kx" acts as "-k".
    std::string_view value = std::string_view(arg).substr(2);
    switch (ToUpperAscii(arg[1])) {
      case 'C':
        options->config_file = std::string(value);
        break;
      case 'D': {
        // Parsed into a local first, so a bad address never reaches the options.
        FidoAddress address;
        if (ParseAddress(value, &address) < 0) {
          LogScreen("!Error: illegal address for -D switch.\n");
          return ParseResult::kBadAddress;
        }
        options->single_node = address;
        break;
      }
      // Returns at once, so an unknown switch after -h is not reported.
      case 'H':
      case '?':
        return ParseResult::kUsage;
      case 'K':
        options->keep_local_files = true;
        break;
      case 'L':
        // The log opens at once, so that the messages of the rest of the
        // command line already reach it (once it is known to be no
        // configuration file). A later -l wins over an earlier one.
        options->log_file = std::string(value);
        if (!Log().Open(value)) {
          // A string_view need not end in a null character, so its length goes along as the int
          // that "%.*s" requires.
          CurrentHost().WriteStdout(StringPrintf("\nError opening %.*s !\n\n",
                                                 static_cast<int>(value.size()),
                                                 value.data()));
          return ParseResult::kLogOpenFailed;
        }
        break;
      case 'P':
        options->clean_passthru = true;
        break;
      case 'T':
        options->toggle_secure = true;
        break;
      default:
        return ParseResult::kInvalid;
    }
  }
  if (i < args.size()) {
    std::optional<CommandWord> word = FindCommandWord(args[i]);
    if (!word) return ParseResult::kInvalid;
    options->command = *word;
    // Nothing after the command word is read as a switch: "Catch -t" passes "-t" on as an argument
    // and leaves toggle_secure alone.
    options->command_args.assign(args.begin() + i + 1, args.end());
  }
  return ParseResult::kOk;
}

// The values do not follow CommandWord, where Match is 2 and Catch is 3, so a cast cannot replace
// the switch. The -k bit is added for any command: "-k catch" gives 0x82.
unsigned char HatchModeByte(const RunOptions& options) {
  unsigned char mode = 0;
  switch (options.command) {
    case CommandWord::kHatch:
      mode = 1;
      break;
    case CommandWord::kMatch:
      mode = 3;
      break;
    case CommandWord::kCatch:
      mode = 2;
      break;
    default:
      break;
  }
  if (options.keep_local_files) mode |= 0x80;
  return mode;
}

// Without one of the three outbound commands the result is 0 even with -p; Run::Body then does the
// cleaning itself after the toss or hatch.
unsigned char OutboundFlags(const RunOptions& options) {
  switch (options.command) {
    case CommandWord::kOut:
      return options.clean_passthru ? 1 | 4 : 1;
    case CommandWord::kOutView:
      return options.clean_passthru ? 3 | 4 : 3;
    case CommandWord::kClean:
      return 4;
    default:
      return 0;
  }
}

}  // namespace zam
