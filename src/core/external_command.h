// Running a sysop's external command (an archiver's extract command, a
// file-base compile command) from a template with placeholders.
#ifndef ZAM_CORE_EXTERNAL_COMMAND_H_
#define ZAM_CORE_EXTERNAL_COMMAND_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace zam {

// What RunExternalCommand() returns when no program ran.
inline constexpr int kCommandNotRun = -1;

// The most words a command has, the program included; later ones are
// dropped.
inline constexpr size_t kMaxCommandWords = 20;
// The longest display line.
inline constexpr size_t kMaxCommandDisplay = 1037;

// A template word "%<letter>" stands for `value`.
struct CommandPlaceholder {
  char letter;  // case-sensitive
  std::string value;
};

enum class CommandEvent {
  kExecuting,     // about to start; display_line is set
  kExitCode,      // it ended; exit_code is set (kCommandNotRun when it
                  // could not be started at all)
  kEmptyCommand,  // the template holds no word
};

struct CommandNotice {
  CommandEvent event;
  std::string_view display_line;
  int exit_code = 0;
};

// Told what the launcher does; may be empty (then it is silent).
using CommandNotifier = std::function<void(const CommandNotice&)>;

// A notifier that logs "*Executing \"<line>\"", ":Exit code: <code>" and
// "!Error: Empty external command !".
void LogCommandNotice(const CommandNotice& notice);

// Runs `command_template` and waits for it. The template is split into
// words at blanks, tabs and line feeds (a double-quoted part does not split
// and its quotes stay in the word). The first word is the program; of the
// words after it (kMaxCommandWords in all), one that is exactly "%" and a
// letter of `placeholders` becomes that placeholder's value, every other
// word stays as written (a placeholder glued to more text is not one).
//
// The program is started with an argument vector (the template's own
// double quotes taken out of its words), so a substituted value is always
// one argument and never changes which program runs. Only when the program
// cannot be started is the command run through the host's interpreter
// (Host::RunShell()), the template words as written and every substituted
// value quoted for it (Host::QuoteForShell()): a template such as
// "unzip %a >NUL" still works there.
//
// The notifier hears kExecuting with the display line (the words joined by
// blanks, within kMaxCommandDisplay characters, substituted values as they
// are), then kExitCode; or kEmptyCommand alone.
//
// Returns the program's exit code (see Host::RunProgram()), or
// kCommandNotRun when the template is empty or nothing could be started.
[[nodiscard]] int RunExternalCommand(
    std::string_view command_template, const CommandNotifier& notifier,
    const std::vector<CommandPlaceholder>& placeholders,
    const ProcessOptions& options = ProcessOptions{});

// The words of `command_template` as RunExternalCommand() splits them
// (quotes kept), at most kMaxCommandWords.
std::vector<std::string> SplitCommandWords(std::string_view command_template);

}  // namespace zam

#endif  // ZAM_CORE_EXTERNAL_COMMAND_H_
