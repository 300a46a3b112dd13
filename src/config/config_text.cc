/*
 * Turns raw configuration text into prepared lines, and those into words, tokens, numbers and key
 * bits. Lines come either from ReadLine followed by PrepareLine, or from ConfigLines::Next, which
 * does both and copies only when a line must change. The parsing functions then shorten a
 * string_view from the front, so the remaining text is the only state passed between them.
 * NextTokenInto is the centre of token reading, and the other token functions wrap it or match it.
 * Words and plain tokens are views into the caller's text and last only as long as it does.
 */
#include "config/config_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/file_ops.h"
#include "core/path.h"
#include "core/quoted_token.h"
#include "core/wild_match.h"

namespace zam {

bool ReadLine(LineReader* reader, size_t size, std::string* line) {
  if (!reader->ReadLine(line, size > 0 ? size - 1 : 0)) return false;
  size_t eof = line->find(kTextEof);
  if (eof == std::string::npos) return true;
  // Text mode ends the file at Ctrl-Z, which DOS editors leave at the end
  // of their files: the rest is read and dropped.
  std::string rest;
  // Reading to the end here makes the next call return false, so nothing after the Ctrl-Z can come
  // back as a line.
  while (reader->ReadLine(&rest, 0)) {
  }
  line->resize(eof);
  // A Ctrl-Z at the start of a line leaves no line at all, while "two" before a Ctrl-Z is still
  // returned as the last line.
  return eof > 0;
}

void PrepareLine(std::string* line) {
  // Over a raw pointer and a local size: written through a reference into
  // the string, every character would make the size be read again.
  char* const text = line->data();
  const size_t size = line->size();
  size_t end = size;
  if (std::memchr(text, '"', size) == nullptr) {
    // Most lines hold no quote: the comment starts at the first ';'.
    if (const void* semicolon = std::memchr(text, ';', size)) {
      end = static_cast<size_t>(static_cast<const char*>(semicolon) - text);
    }
    // Tabs are replaced only up to the comment, since the text behind it is cut off below.
    char* const stop = text + end;
    for (char* p = text; p != stop; ++p) {
      p = static_cast<char*>(std::memchr(p, '\t', stop - p));
      if (p == nullptr) break;
      *p = ' ';
    }
  } else {
    // An open quote at the end of the line leaves `end` at the full size, so a ';' after it stays
    // as text.
    bool quoted = false;
    for (size_t i = 0; i < size; ++i) {
      const char c = text[i];
      if (c == '\t') {
        text[i] = ' ';
      } else if (c == '"') {
        if (!quoted) {
          quoted = true;
        } else if (i + 1 < size && text[i + 1] == '"') {
          ++i;  // a doubled quote is text, the quoted part goes on
        } else {
          quoted = false;
        }
      } else if (c == ';' && !quoted) {
        end = i;
        break;
      }
    }
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  line->resize(end);
}

// The three scans below give one answer: whole blocks first, then an overlapping last block, and
// single characters for texts under sixteen characters or builds without SSE2.
bool NeedsPreparing(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
#if defined(__SSE2__)
  // Sixteen characters at a time: this looks at every character of a large
  // configuration once.
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i semicolon = _mm_set1_epi8(';');
  const __m128i eof = _mm_set1_epi8(kTextEof);
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, quote)),
        _mm_or_si128(_mm_cmpeq_epi8(v, semicolon), _mm_cmpeq_epi8(v, eof)));
    if (_mm_movemask_epi8(hit) != 0) return true;
  }
  // With 47 characters the loop covers 0 to 31 and this block covers 31 to 46. Stepping back from
  // the end keeps the load inside the text, which is why at least sixteen characters are required.
  if (p != end && end - text.data() >= 16) {
    // The last sixteen characters, some of them looked at already.
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, quote)),
        _mm_or_si128(_mm_cmpeq_epi8(v, semicolon), _mm_cmpeq_epi8(v, eof)));
    return _mm_movemask_epi8(hit) != 0;
  }
#endif
  for (; p != end; ++p) {
    const char c = *p;
    if (c == '\t' || c == '"' || c == ';' || c == kTextEof) return true;
  }
  return false;
}

bool ConfigLines::Next(std::string_view* line) {
  std::string_view raw;
  if (!reader_->ReadLineView(&raw, size_ > 0 ? size_ - 1 : 0, &scratch_)) {
    return false;
  }
  // Trailing blanks can be dropped by shortening the view, so the characters themselves stay
  // untouched in the reader's storage.
  if (!NeedsPreparing(raw)) {
    while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
    *line = raw;
    return true;
  }
  // The copy must come before the draining loop: `raw` may point into the reader's buffer, which
  // further reads can overwrite. PrepareLine also needs a string it can change in place.
  line_.assign(raw);
  // As ReadLine: the file ends at a Ctrl-Z.
  const size_t eof = line_.find(kTextEof);
  if (eof != std::string::npos) {
    std::string rest;
    while (reader_->ReadLine(&rest, 0)) {
    }
    line_.resize(eof);
    if (eof == 0) return false;
  }
  PrepareLine(&line_);
  *line = line_;
  return true;
}

namespace {

// Over raw pointers: the parsers call these for every word of every line.
const char* SkipBlanksFrom(const char* p, const char* end) {
  while (p != end && IsBlank(*p)) ++p;
  return p;
}

const char* WordEnd(const char* p, const char* end) {
  while (p != end && !IsBlank(*p)) ++p;
  return p;
}

}  // namespace

void SkipBlanks(std::string_view* pos) {
  const char* const end = pos->data() + pos->size();
  const char* const rest = SkipBlanksFrom(pos->data(), end);
  *pos = std::string_view(rest, static_cast<size_t>(end - rest));
}

// The position moves past the whole word even when the result is cut: 300 characters followed by "
// next" return 255 and leave "next".
std::string_view NextWord(std::string_view* pos, size_t max_length) {
  const char* const end = pos->data() + pos->size();
  const char* const start = SkipBlanksFrom(pos->data(), end);
  const char* const stop = WordEnd(start, end);
  const char* const rest = SkipBlanksFrom(stop, end);
  *pos = std::string_view(rest, static_cast<size_t>(end - rest));
  return std::string_view(
      start, std::min(static_cast<size_t>(stop - start), max_length));
}

namespace {

// The token at the front of `p` when it holds no quote: the run up to a
// blank or line end, taken in one piece. False when there is a quote in it
// (TakeQuotedToken reads those).
bool TakePlainToken(std::string_view* pos, std::string* token) {
  const char* const end = pos->data() + pos->size();
  const char* const start = SkipBlanksFrom(pos->data(), end);
  const char* p = start;
  for (; p != end; ++p) {
    const char c = *p;
    // Neither output has been written yet, so TakeQuotedToken can start again from the same
    // position.
    if (c == '"') return false;
    // A line end stops the token but is not a blank, so skipping blanks never passes it: "t\nx"
    // gives "t" and the position stays at the line end.
    if (IsBlank(c) || c == '\n' || c == '\r') break;
  }
  token->assign(start, static_cast<size_t>(p - start));
  *pos = std::string_view(p, static_cast<size_t>(end - p));
  return true;
}

}  // namespace

bool NextPlainToken(std::string_view* pos, std::string_view* token) {
  const char* const end = pos->data() + pos->size();
  const char* const start = SkipBlanksFrom(pos->data(), end);
  const char* p = start;
#if defined(__SSE2__)
  // To the first character up to the blank or quote, sixteen at a time;
  // the loop below tells what it is.
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i quote = _mm_set1_epi8('"');
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The unsigned minimum equals the character itself exactly when it is 0x20 or below, so
    // characters from 0x80 up do not count as stops.
    const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, blank), v),
                                      _mm_cmpeq_epi8(v, quote));
    const int marks = _mm_movemask_epi8(stop);
    if (marks != 0) {
      // Bit n of the mask belongs to character n of the block, so the count of trailing zeros is
      // the distance to the first stop.
      p += std::countr_zero(static_cast<unsigned>(marks));
      break;
    }
  }
#endif
  for (; p != end; ++p) {
    // The cast keeps characters from 0x80 up on this quick path where char is signed.
    const char c = *p;
    // Characters above the blank in one test: most of a token.
    if (static_cast<unsigned char>(c) > ' ') {
      if (c == '"') return false;
      continue;
    }
    // Other control characters belong to the token. One of them ends the block scan early, and
    // this loop then carries on to the real end.
    if (IsBlank(c) || c == '\n' || c == '\r') break;
  }
  *token = std::string_view(start, static_cast<size_t>(p - start));
  const char* const rest = SkipBlanksFrom(p, end);
  *pos = std::string_view(rest, static_cast<size_t>(end - rest));
  return true;
}

bool NextTokenInto(std::string_view* pos, unsigned options, std::string* token,
                   bool* blanks_inside) {
  // All reading is done on a copy, so kTokenPeek only has to leave *pos alone.
  std::string_view p = *pos;
  bool blanks = false;
  if (!TakePlainToken(&p, token)) *token = TakeQuotedToken(&p, &blanks);
  SkipBlanks(&p);
  // The position moves before the checks below, so an empty token or a failed directory is
  // consumed even though the result is false.
  if (!(options & kTokenPeek)) *pos = p;
  if (blanks_inside != nullptr) *blanks_inside = blanks;

  // Leaving here keeps an empty token from becoming a lone separator or a directory to create.
  if (token->empty()) return (options & kTokenEmptyAllowed) != 0;
  if ((options & kTokenAddBackslash) && !IsPathSeparator(token->back())) {
    *token += PathSeparatorOf(*token);
  }
  if (options & kTokenStripBackslash) *token = StripBackslash(*token);
  // This runs last, so the directory is made from the token as the separator options left it.
  if ((options & kTokenMakeDirectory) &&
      MakeDirPath(*token) == MakeDirResult::kFailed) {
    return false;
  }
  return true;
}

std::optional<std::string> NextToken(std::string_view* pos, unsigned options,
                                     bool* blanks_inside) {
  std::string token;
  if (!NextTokenInto(pos, options, &token, blanks_inside)) return std::nullopt;
  return token;
}

void PrependTokens(std::string_view* pos, std::vector<std::string>* list) {
  std::vector<std::string> tokens;
  while (std::optional<std::string> token = NextToken(pos)) {
    tokens.push_back(std::move(*token));
  }
  // Inserting the reversed tokens in one step moves the old entries once: "a b" in front of {z}
  // gives {b, a, z}.
  list->insert(list->begin(), std::make_move_iterator(tokens.rbegin()),
               std::make_move_iterator(tokens.rend()));
}

std::string CutText(std::string text, size_t max_length) {
  if (text.size() > max_length) text.resize(max_length);
  return text;
}

namespace {

std::optional<std::string> CutStatic(std::optional<std::string> text) {
  if (text) text = CutText(std::move(*text), kStaticTokenSize - 1);
  return text;
}

}  // namespace

std::optional<std::string> NextTokenStatic(std::string_view* pos,
                                           unsigned options,
                                           bool* blanks_inside) {
  // The cut comes after the options, which therefore see the full token, and *pos is already past
  // all of it.
  return CutStatic(NextToken(pos, options, blanks_inside));
}

std::optional<std::string> RestOfLine(std::string_view* pos) {
  SkipBlanks(pos);
  // Text behind the closing quote stays in *pos: `"Quoted text" and more` leaves "and more".
  if (!pos->empty() && (*pos)[0] == '"') return NextToken(pos);
  std::string_view rest = *pos;
  while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
  pos->remove_prefix(pos->size());
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

std::optional<std::string> RestOfLineStatic(std::string_view* pos) {
  return CutStatic(RestOfLine(pos));
}

bool ReadDecimal(std::string_view* pos, int32_t* value) {
  std::string_view p = *pos;
  size_t i = 0;
  while (i < p.size() && (IsBlank(p[i]) || p[i] == '\n' || p[i] == '\r')) ++i;
  bool negative = false;
  if (i < p.size() && (p[i] == '-' || p[i] == '+')) {
    negative = p[i] == '-';
    ++i;
  }
  if (i >= p.size() || p[i] < '0' || p[i] > '9') return false;
  // This is 2147483648, the size of the lowest int32_t, so that value can be read exactly before
  // the sign is applied.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t v = 0;
  while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
    // Once the limit is reached further digits are consumed but not added. The last step starts
    // below 2^31, so the product stays far inside 64 bits.
    if (v < kLimit) v = v * 10 + (p[i] - '0');
    ++i;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) {
    v = std::numeric_limits<int32_t>::max();
  }
  if (v < std::numeric_limits<int32_t>::min()) {
    v = std::numeric_limits<int32_t>::min();
  }
  *value = static_cast<int32_t>(v);
  pos->remove_prefix(i);
  return true;
}

int32_t DecimalPrefix(std::string_view text) {
  int32_t value = 0;
  // `text` is this function's own copy of the view, so the caller's position does not move.
  return ReadDecimal(&text, &value) ? value : 0;
}

uint32_t KeyBit(char c) {
  c = ToUpperAscii(c);
  if (c >= '1' && c <= '8') return uint32_t{1} << (c - '1');
  // 'A' gives bit 8 and 'X' gives bit 31, which fills the 32 bits; 'Y' and 'Z' have none.
  if (c >= 'A' && c <= 'X') return uint32_t{1} << (8 + (c - 'A'));
  return 0;
}

void ParseLevelKeys(std::string_view word, uint16_t* level, uint32_t* keys) {
  *level = static_cast<uint16_t>(DecimalPrefix(word));
  *keys = 0;
  size_t slash = word.find('/');
  if (slash == std::string_view::npos) return;
  for (char c : word.substr(slash + 1)) *keys |= KeyBit(c);
}

bool ParseDaysOption(std::string_view word, uint16_t* days,
                     const std::function<void(char)>& bad_option) {
  bool have_days = false;
  // Starts behind the leading '-', which is not checked.
  size_t i = 1;
  while (i < word.size()) {
    // Digits count only after a '0': "-014" gives 14, but "-14" hands both '1' and '4' to
    // `bad_option`.
    if (word[i] != '0') {
      bad_option(word[i]);
      ++i;
      continue;
    }
    uint32_t value = 0;
    while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
      // Holding the value at every digit keeps the product below 655360, so a long run of digits
      // cannot overflow.
      value = std::min<uint32_t>(value * 10 + (word[i] - '0'), 0xFFFF);
      ++i;
    }
    *days = static_cast<uint16_t>(value);
    have_days = true;
  }
  return have_days;
}

std::string RedactFileLinkArgs(std::string_view args) {
  std::string_view p = args;
  NextWord(&p);  // the address
  // `p` is always the tail of `args`, so the difference in size is its offset. For "2:5020/2
  // Secret IH" the password runs from 9 to 15, once the blank that NextToken skipped is given
  // back.
  size_t start = args.size() - p.size();
  std::string_view after = p;
  (void)NextToken(&after, kTokenEmptyAllowed);
  size_t end = args.size() - after.size();
  while (end > start && IsBlank(args[end - 1])) --end;
  // No password follows the address, so no asterisks are added.
  if (end == start) return std::string(args);
  std::string out(args.substr(0, start));
  out += "********";
  out += args.substr(end);
  return out;
}

std::string RedactLine(std::string_view line) {
  std::string_view p = line;
  // A quoted keyword is still a FileLink line to whoever reads the log.
  std::optional<std::string> keyword = NextToken(&p);
  if (!keyword || !EqualsNoCase(*keyword, "FileLink")) {
    return std::string(line);
  }
  // The front is copied as written, with the keyword's own quotes, case and blanks.
  std::string out(line.substr(0, line.size() - p.size()));
  out += RedactFileLinkArgs(p);
  return out;
}

}  // namespace zam
