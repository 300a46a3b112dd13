/*
 * Turns a FileFix request into reply switches and a list of commands. ParseSubject takes the
 * password and dash switches from the subject. ParseRequestText cuts the body into lines and words
 * and hands each word to TakeWord, which sorts it by its first character. Switches are only added
 * to, so the caller must start them at a known value.
 */
#include "areamgr/filefix_request.h"

#include "config/config_text.h"
#include "core/wild_match.h"

namespace zam {

namespace {

constexpr char kSoftCr = '\x8D';
constexpr size_t kLineMax = 1023;

unsigned SwitchOfLetter(char c) {
  switch (ToUpperAscii(c)) {
    case 'H':
      return kReplyHelp;
    case 'Q':
      return kReplyList;
    case 'L':
      return kReplyLinked;
    case 'U':
      return kReplyUnlinked;
    default:
      return 0;
  }
}

// The switch of a "%" keyword, 0 for an unknown one.
unsigned SwitchOfKeyword(std::string_view word) {
  // Keywords match whole and in any case: "%list" is a switch, "%lis" is not.
  if (EqualsNoCase(word, "Help")) return kReplyHelp;
  if (EqualsNoCase(word, "Query") || EqualsNoCase(word, "List")) {
    return kReplyList;
  }
  if (EqualsNoCase(word, "Linked")) return kReplyLinked;
  if (EqualsNoCase(word, "Unlinked")) return kReplyUnlinked;
  return 0;
}

void TakeWord(std::string word, FileFixRequest* request) {
  if (word.empty()) return;
  RequestCommand command;
  if (word[0] == '%') {
    if (unsigned s = SwitchOfKeyword(std::string_view(word).substr(1))) {
      request->switches |= s;
      return;
    }
    // An unknown keyword keeps its "%", while the other signs are cut off: "-NODEDIFF" becomes
    // kRemove with "NODEDIFF".
    command.kind = RequestKind::kUnknown;
    command.pattern = std::move(word);
  } else if (word[0] == '-') {
    command.kind = RequestKind::kRemove;
    command.pattern = word.substr(1);
  } else {
    command.kind = RequestKind::kAdd;
    command.pattern = word[0] == '+' ? word.substr(1) : std::move(word);
  }
  // A lone sign names nothing.
  if (command.pattern.empty()) return;
  command.wildcard = command.pattern.find('*') != std::string::npos;
  request->commands.push_back(std::move(command));
}

}  // namespace

std::optional<std::string> ParseSubject(std::string_view subject,
                                        unsigned* switches) {
  std::string_view pos = subject;
  // The first word is the password whatever it looks like. "secret -L -Q" sets kReplyLinked and
  // kReplyList, but "-L" alone is a password.
  std::optional<std::string> password = NextToken(&pos);
  if (!password) return std::nullopt;
  while (std::optional<std::string> word = NextToken(&pos)) {
    if (word->size() >= 2 && (*word)[0] == '-') {
      *switches |= SwitchOfLetter((*word)[1]);
    }
  }
  return password;
}

void ParseRequestText(std::string_view text, FileFixRequest* request) {
  text = text.substr(0, text.find('\0'));
  size_t at = 0;
  std::string line;
  while (at < text.size()) {
    while (at < text.size() &&
           (text[at] == kSoftCr || text[at] == '\n' || text[at] == '\r' ||
            text[at] == '\t' || text[at] == ' ')) {
      ++at;
    }
    if (at >= text.size()) break;
    // Only a CR ends a line. Line feeds and soft CRs inside it are dropped below, so "NODE\nDIFF"
    // reads as "NODEDIFF".
    size_t end = text.find('\r', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(at, end - at);
    at = end + 1;
    if (raw[0] == '\x01') continue;
    // A tear line ends the request, so the signature after it is not taken for area names.
    if (raw.starts_with("---") && (raw.size() == 3 || raw[3] == ' ')) break;
    line.clear();
    for (char c : raw) {
      if (c == kSoftCr || c == '\n') continue;
      // The rest of an overlong line is dropped, since `at` is already past it.
      if (line.size() >= kLineMax) break;
      line.push_back(c == '\t' ? ' ' : c);
    }
    std::string_view pos = line;
    SkipBlanks(&pos);
    while (!pos.empty()) {
      const size_t before = pos.size();
      // An empty quoted word ("") must not end the line.
      std::optional<std::string> word = NextToken(&pos, kTokenEmptyAllowed);
      if (!word || pos.size() == before) break;
      TakeWord(std::move(*word), request);
    }
  }
}

std::string ShownText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    // Where char is signed, bytes from 0x80 up would be negative and turn into "?" without this
    // cast.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return shown;
}

}  // namespace zam
