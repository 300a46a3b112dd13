/*
 * Starts an external command built from a template and reports its progress. SplitCommandWords()
 * cuts the template, then one pass over the words builds three forms side by side: the argument
 * vector for the program, the line to display and the line for the interpreter. They differ in how
 * quotes and substituted values are treated. The interpreter's form is used only if the direct
 * start returns kCommandNotRun.
 */
#include "core/external_command.h"

#include "core/log.h"

namespace zam {

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The placeholder `word` stands for, or null.
const CommandPlaceholder* PlaceholderFor(
    std::string_view word,
    const std::vector<CommandPlaceholder>& placeholders) {
  if (word.size() != 2 || word[0] != '%') return nullptr;
  for (const CommandPlaceholder& p : placeholders)
    if (p.letter == word[1]) return &p;
  return nullptr;
}

std::string WithoutQuotes(std::string_view word) {
  std::string out;
  for (char c : word)
    if (c != '"') out += c;
  return out;
}

}  // namespace

void LogCommandNotice(const CommandNotice& notice) {
  switch (notice.event) {
    case CommandEvent::kExecuting:
      LogScreen("*Executing \"%.*s\"\n",
                static_cast<int>(notice.display_line.size()),
                notice.display_line.data());
      break;
    case CommandEvent::kExitCode:
      LogScreen(":Exit code: %d\n", notice.exit_code);
      break;
    case CommandEvent::kEmptyCommand:
      LogScreen("!Error: Empty external command !\n");
      break;
  }
}

std::vector<std::string> SplitCommandWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size() && words.size() < kMaxCommandWords) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    if (i == text.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < text.size(); ++i) {
      char c = text[i];
      // Quotes only switch splitting off and on, and stay in the word: x"a b"c is one word. An
      // unclosed quote takes the rest of the text.
      if (c == '"') quoted = !quoted;
      if (!quoted && IsSeparator(c)) break;
      word += c;
    }
    words.push_back(std::move(word));
  }
  return words;
}

int RunExternalCommand(std::string_view command_template,
                       const CommandNotifier& notifier,
                       const std::vector<CommandPlaceholder>& placeholders,
                       const ProcessOptions& options) {
  std::vector<std::string> words = SplitCommandWords(command_template);
  if (words.empty()) {
    if (notifier) notifier({CommandEvent::kEmptyCommand, {}, 0});
    return kCommandNotRun;
  }
  std::vector<std::string> argv;
  std::string display;
  std::string shell_line;
  bool display_full = false;
  for (size_t n = 0; n < words.size(); ++n) {
    const CommandPlaceholder* p =
        n == 0 ? nullptr : PlaceholderFor(words[n], placeholders);
    const std::string& shown = p != nullptr ? p->value : words[n];
    // A value goes in untouched, its own quotes included; only words written in the template lose
    // theirs.
    argv.push_back(p != nullptr ? p->value : WithoutQuotes(words[n]));
    // Once a word does not fit, later ones are left off too, even short ones, so the line has no
    // gaps. After 1035 characters, a blank and "tail" would need 1040, over the limit of 1037.
    if (!display_full) {
      size_t need = display.size() + (n == 0 ? 0 : 1) + shown.size();
      if (need <= kMaxCommandDisplay) {
        if (n != 0) display += ' ';
        display += shown;
      } else {
        display_full = true;
      }
    }
    if (n != 0) shell_line += ' ';
    shell_line +=
        p != nullptr ? CurrentHost().QuoteForShell(p->value) : words[n];
  }
  // display_line is a view into the local `display`, so a notifier that keeps the text must copy
  // it.
  if (notifier) notifier({CommandEvent::kExecuting, display, 0});
  Host& host = CurrentHost();
  int code = host.RunProgram(argv, options);
  if (code == kCommandNotRun) code = host.RunShell(shell_line, options);
  if (notifier) notifier({CommandEvent::kExitCode, {}, code});
  return code;
}

}  // namespace zam
