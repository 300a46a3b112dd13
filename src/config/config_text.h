// The text functions every configuration-statement parser uses: reading and
// preparing lines, and taking words and tokens from them.
//
// A "text position" is a std::string_view that the functions shorten from
// the front as they consume text. A word is a run of characters up to a
// blank (quotes mean nothing); a token is the same, except that double
// quotes group blanks into it and a doubled quote inside quotes stands for
// one quote. Tabs count as blanks everywhere.
#ifndef ZAM_CONFIG_CONFIG_TEXT_H_
#define ZAM_CONFIG_CONFIG_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_stream.h"

namespace zam {

// The line buffer of the configuration readers: lines are cut at 511
// characters.
inline constexpr size_t kConfigLineSize = 512;
// The buffer of NextTokenStatic and RestOfLineStatic: at most 259
// characters are kept.
inline constexpr size_t kStaticTokenSize = 260;
// The longest word NextWord returns.
inline constexpr size_t kMaxWordLength = 255;

// What a module's ParseStatement says about a configuration line it was
// offered.
enum class StatementResult {
  kNotMine,  // not this module's keyword; the reader tries the next one
  kDone,     // the module's statement, taken
  kWrong,    // the module's statement, in error ("!Cfg Error: %s")
};

// The character that ends a text file in text mode (Ctrl-Z).
inline constexpr char kTextEof = '\x1A';

// Reads the next line of `reader` into *line without its line end. A line
// longer than size - 1 characters is cut there and the rest of it is read
// and dropped. As in text mode, a Ctrl-Z ends the file. False at the end of
// the file.
[[nodiscard]] bool ReadLine(LineReader* reader, size_t size, std::string* line);

// Prepares a line for the parsers: tabs become blanks, a ';' outside double
// quotes ends the line (a comment), trailing blanks are removed. Inside
// quotes a doubled quote stands for one and does not end the quoted text.
void PrepareLine(std::string* line);

// The lines of a configuration file as ReadLine reads them (cut at
// size - 1 characters, ended at Ctrl-Z) and PrepareLine prepares them. A
// line that needs no change but the removal of its trailing blanks (no
// tab, quote, ';' or Ctrl-Z: most lines of a large file) is not copied.
class ConfigLines {
 public:
  ConfigLines(LineReader* reader, size_t size) : reader_(reader), size_(size) {}
  // The next prepared line, valid until the next call; false at the end of
  // the file.
  [[nodiscard]] bool Next(std::string_view* line);

 private:
  LineReader* reader_;
  size_t size_;
  std::string scratch_;  // a line the reader could not view in its buffer
  std::string line_;     // a line that PrepareLine changes
};

// True when `text` holds a tab, a double quote, a ';' or a Ctrl-Z: the
// characters that make PrepareLine or ReadLine change a line.
bool NeedsPreparing(std::string_view text);

// Takes the next token of *pos as NextTokenInto (no options) does when the
// token holds no double quote, as a view into the text: true then
// (*token may be empty: there is no token). False when it holds a quote;
// *pos is then unchanged, for NextTokenInto.
[[nodiscard]] bool NextPlainToken(std::string_view* pos,
                                  std::string_view* token);

// True for the characters the parsers treat as blanks.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Removes blanks and tabs from the front of *pos.
void SkipBlanks(std::string_view* pos);

// The next word of *pos (up to a blank; leading and following blanks are
// skipped), cut to `max_length` characters (the rest of a longer word is
// skipped). An empty view when the text holds no more words. The view
// points into the text.
std::string_view NextWord(std::string_view* pos,
                          size_t max_length = kMaxWordLength);

// Options of NextToken, or-ed together.
enum TokenOption : unsigned {
  kTokenEmptyAllowed = 0x01,    // an empty token gives "" instead of none
  kTokenPeek = 0x02,            // do not advance *pos
  kTokenAddBackslash = 0x04,    // end the token with a separator (a directory)
  kTokenStripBackslash = 0x08,  // remove one trailing separator
  kTokenMakeDirectory = 0x10,   // create the directory path when missing;
                                // none when that fails
};

// The next token of *pos, or none when there is none (an empty token, e.g.
// "" or the end of the text, is none unless kTokenEmptyAllowed). After the
// token, blanks are skipped. *blanks_inside (when given) tells whether the
// token holds a blank (it was quoted).
std::optional<std::string> NextToken(std::string_view* pos,
                                     unsigned options = 0,
                                     bool* blanks_inside = nullptr);
// As NextToken, into *token (which keeps its storage from call to call);
// false where NextToken gives none (*token is then unspecified).
[[nodiscard]] bool NextTokenInto(std::string_view* pos, unsigned options,
                                 std::string* token,
                                 bool* blanks_inside = nullptr);
// `text` cut to at most `max_length` characters (the fields of a
// statement that are kept in fixed-size buffers elsewhere).
std::string CutText(std::string text, size_t max_length);

// As NextToken, cut to kStaticTokenSize - 1 characters.
std::optional<std::string> NextTokenStatic(std::string_view* pos,
                                           unsigned options = 0,
                                           bool* blanks_inside = nullptr);

// Takes every remaining token of *pos (as NextToken) and puts them in front
// of *list, the last token first: the lists of masks and names are kept in
// the reverse order of their statements.
void PrependTokens(std::string_view* pos, std::vector<std::string>* list);

// The rest of the text with blanks removed at both ends, or none when that
// is empty. When it begins with a double quote only the quoted token is
// taken. *pos is left after what was taken.
std::optional<std::string> RestOfLine(std::string_view* pos);
// As RestOfLine, cut to kStaticTokenSize - 1 characters.
std::optional<std::string> RestOfLineStatic(std::string_view* pos);

// Reads a decimal number, as scanf's "%d" does: blanks, an optional sign,
// digits. Values beyond the 32-bit range are held at its ends. False (and
// *pos unchanged) when no digit follows.
[[nodiscard]] bool ReadDecimal(std::string_view* pos, int32_t* value);
// The decimal number at the start of `text` as ReadDecimal reads it; 0 when
// there is none.
int32_t DecimalPrefix(std::string_view text);

// The FileFix key bit of `c` (either case): "1".."8" are bits 0-7, "A".."X"
// bits 8-31; 0 for any other character.
uint32_t KeyBit(char c);
// Reads "level[/keys]": the decimal number at the start of `word` and, after
// a '/', the key characters (others are ignored).
void ParseLevelKeys(std::string_view word, uint16_t* level, uint32_t* keys);

// Walks an option word "-<c>...": a '0' starts a decimal number of days
// (the '0' is its first digit; held at 65535); any other character is
// handed to `bad_option`. True when a number of days was read (the last
// one counts).
bool ParseDaysOption(std::string_view word, uint16_t* days,
                     const std::function<void(char)>& bad_option);

// `line` for a log line: a FileLink statement's password is replaced by
// asterisks, so that passwords never reach the screen or the log.
std::string RedactLine(std::string_view line);
// The same for the argument text of a FileLink statement.
std::string RedactFileLinkArgs(std::string_view args);

}  // namespace zam

#endif  // ZAM_CONFIG_CONFIG_TEXT_H_
