// The text of a FileFix request: the subject (password and switches) and
// the commands of the message text.
//
// Subject: "<password> [-h] [-q] [-l] [-u]" (help, list of available
// areas, linked areas, unlinked areas; either case, only the letter after
// the "-" counts). Text: one command per word, every word of every line up
// to a tear line ("---") or the end:
//   +TAG or TAG   link the area (wildcards "*" and "?" allowed)
//   -TAG          unlink it
//   %HELP %LIST %QUERY %LINKED %UNLINKED   the same switches as the subject
//   %anything-else                          an unknown command
// Lines beginning with 0x01 (kludges) are skipped; soft carriage returns
// (0x8D) and line feeds inside a line are dropped, tabs are blanks, and a
// line is cut after 1023 characters. A NUL ends the text.
#ifndef ZAM_AREAMGR_FILEFIX_REQUEST_H_
#define ZAM_AREAMGR_FILEFIX_REQUEST_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zam {

// Reply switches.
inline constexpr unsigned kReplyHelp = 0x1;
inline constexpr unsigned kReplyList = 0x2;
inline constexpr unsigned kReplyLinked = 0x4;
inline constexpr unsigned kReplyUnlinked = 0x8;

enum class RequestKind { kAdd, kRemove, kUnknown };

struct RequestCommand {
  RequestKind kind = RequestKind::kAdd;
  bool wildcard = false;  // the pattern holds a "*"
  bool matched = false;   // some local or backbone area matched it
  // Without its "+" or "-"; an unknown command keeps its "%". As the
  // sender wrote it: show it through ShownText().
  std::string pattern;
};

struct FileFixRequest {
  std::vector<RequestCommand> commands;  // in the order of the text
  unsigned switches = 0;                 // kReply* bits
};

// The password of a subject (its first token), none when it has none; the
// switches of the words after it are or-ed into *switches.
std::optional<std::string> ParseSubject(std::string_view subject,
                                        unsigned* switches);

// Reads the commands and switches of a message text into *request.
void ParseRequestText(std::string_view text, FileFixRequest* request);

// `text` with every control character (below 0x20, and 0x7F) replaced by
// '?': for texts from a request that go into a reply or the log.
std::string ShownText(std::string_view text);

}  // namespace zam

#endif  // ZAM_AREAMGR_FILEFIX_REQUEST_H_
