// The command line a Windows program receives for an argument vector.
// Windows hands a program one string; the C runtime and
// CommandLineToArgvW split it again by these rules:
//   - arguments are separated by spaces or tabs outside quotes;
//   - 2n backslashes before a quote become n backslashes, and the quote
//     opens or closes a quoted part; 2n+1 backslashes before a quote
//     become n backslashes and a literal quote;
//   - backslashes not before a quote are literal;
//   - the program name (the first argument) ends at the next space
//     outside quotes, and its backslashes are always literal.
// Pure text, so the rules are tested on every host.
#ifndef ZAM_PLATFORM_ARGV_QUOTE_H_
#define ZAM_PLATFORM_ARGV_QUOTE_H_

#include <string>
#include <string_view>
#include <vector>

namespace zam {

// `arg` as one argument after the first: unchanged when it needs no
// quoting, otherwise in quotes with its backslashes and quotes escaped.
std::string QuoteWindowsArgument(std::string_view arg);

// The whole command line for `argv` (argv[0] the program). A program name
// with a quote in it cannot be passed (Windows names never have one): its
// quotes are dropped.
std::string WindowsCommandLine(const std::vector<std::string>& argv);

// The argument vector a Windows program reads from `line` by the rules
// above (the counterpart, for tests and for reading a command line).
std::vector<std::string> SplitWindowsCommandLine(std::string_view line);

// `value` as one argument of a command that cmd.exe runs ("cmd /s /c
// "<command>""), so that the program started reads `value` by the rules
// above and cmd itself acts on none of its characters. cmd has no escape
// inside quotes and expands %NAME% there too, so the value is quoted and
// every '%' stands outside the quotes, right beside one: the name cmd would
// look up then holds a quote, and no variable has such a name. cmd counts
// quotes to tell inside from outside; a quote of `value` becomes "" (one
// literal quote to the program, inside and back to cmd). A line break
// would end the command and becomes a blank.
std::string QuoteCmdArgument(std::string_view value);

}  // namespace zam

#endif  // ZAM_PLATFORM_ARGV_QUOTE_H_
