#include "tic/tic_reader.h"

#include <algorithm>
#include <memory>

#include "core/log.h"
#include "core/text_stream.h"
#include "core/wild_match.h"
#include "platform/host.h"
#include "tic/announce_description.h"

namespace zam {

namespace {

constexpr size_t kTicStreamBuffer = 8192;
constexpr std::string_view kMissingDescription = "Desc (Description Missing)\n";

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// The first blank-delimited word of `text` (an address of "From" or
// "Origin"); empty when there is none.
std::string_view NextWord(std::string_view text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  return text.substr(0, text.find(' '));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What the keywords that end reading leave behind.
struct Marks {
  bool area = false;
  bool from = false;
  bool file = false;
  bool pw = false;
};

// Handles one line; false when reading ends here.
bool TakeLine(std::string_view line, TicFile* tic, NewFileRec* rec,
              Marks* marks) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return true;  // no keyword
  const size_t end = std::min(line.find(' ', start), line.size());
  const std::string_view keyword = line.substr(start, end - start);
  const std::string_view rest = line.substr(end);

  if (EqualsNoCase(keyword, "Area")) {
    // An empty value is an empty area tag: the TIC is unusable even when
    // an earlier line named one, since the last occurrence counts.
    rec->area_tag = TicValue(rest);
    marks->area = !rec->area_tag.empty();
    return marks->area;
  }
  if (EqualsNoCase(keyword, "File")) {
    rec->file_name = TicValue(rest);
    marks->file = !rec->file_name.empty();
    return marks->file;
  }
  if (EqualsNoCase(keyword, "From")) {
    const std::string_view word = NextWord(rest);
    marks->from = !word.empty();
    // An address that does not parse leaves From at zeros; the sender
    // check then finds no link.
    if (marks->from) (void)ParseAddress(word, &tic->from);
    return marks->from;
  }
  if (EqualsNoCase(keyword, "Origin")) {
    const std::string_view word = NextWord(rest);
    if (!word.empty()) (void)ParseAddress(word, &rec->origin);
    return true;
  }
  if (EqualsNoCase(keyword, "Pw")) {
    tic->pw = TicValue(rest, kTicPasswordMax);
    marks->pw = !tic->pw.empty();
    return marks->pw;
  }
  if (EqualsNoCase(keyword, "Desc")) {
    tic->desc_lines.Append(line);
  } else if (EqualsNoCase(keyword, "Ldesc")) {
    tic->ldesc_lines.Append(line);
  } else if (EqualsNoCase(keyword, "Path")) {
    tic->path_lines.Append(line);
  } else if (EqualsNoCase(keyword, "Seenby")) {
    tic->seen_by.Add(rest);
    tic->seenby_lines.Append(line);
  } else if (EqualsNoCase(keyword, "CRC")) {
    tic->crc_present = true;
    tic->crc = TicHexValue(rest);
  } else if (EqualsNoCase(keyword, "Replaces")) {
    tic->replaces = TicValue(rest, kTicReplacesMax);
  } else if (EqualsNoCase(keyword, "Created") || EqualsNoCase(keyword, "To") ||
             EqualsNoCase(keyword, "Dest")) {
    // Not passed on: forwarding writes its own Created line, and To and
    // Dest name this system.
  } else {
    tic->other_lines.Append(line);
  }
  return true;
}

}  // namespace

std::string TicValue(std::string_view text, size_t max_len) {
  size_t i = 0;
  while (i < text.size() && IsBlankOrTab(text[i])) ++i;
  text.remove_prefix(i);
  std::string value;
  if (!text.empty() && text.front() == '"') {
    bool quoted = false;
    for (i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"') {
        if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
          value.push_back('"');
          ++i;
        } else {
          quoted = !quoted;
        }
        continue;
      }
      if (IsBlankOrTab(c)) {
        if (!quoted) break;
        c = ' ';
      }
      value.push_back(c);
    }
  } else {
    size_t end = text.size();
    while (end > 0 && IsBlankOrTab(text[end - 1])) --end;
    value.assign(text.substr(0, end));
  }
  if (value.size() > max_len) value.resize(max_len);
  return value;
}

uint32_t TicHexValue(std::string_view text) {
  size_t i = 0;
  auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && is_space(text[i])) ++i;
  if (i + 2 < text.size() && text[i] == '0' &&
      (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      HexDigit(text[i + 2]) >= 0) {
    i += 2;
  }
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) break;
    value = value * 16 + static_cast<uint64_t>(d);
    if (value > 0xFFFFFFFFu) {
      // Saturates as the 32-bit conversion does; the rest of the digits
      // change nothing.
      return 0xFFFFFFFFu;
    }
  }
  return static_cast<uint32_t>(value);
}

TicReadResult ReadTicFile(std::string_view path, bool secure_mode, TicFile* tic,
                          NewFileRec* rec) {
  tic->Reset();
  IoError error = IoError::kOk;
  OpenOptions options;
  options.access = Access::kRead;
  options.share = Share::kDenyNone;
  // A TIC is another system's file in the inbound: never what a link there
  // points to.
  options.follow_links = false;
  std::unique_ptr<File> file = CurrentHost().Open(path, options, &error);
  if (file == nullptr) {
    LogScreen("!Error: can't open %.*s\n", static_cast<int>(path.size()),
              path.data());
    return TicReadResult::kCannotOpen;
  }
  LineReader reader(std::move(file), kTicStreamBuffer);
  Marks marks;
  std::string line;
  while (reader.ReadLine(&line, kTicLineMax)) {
    if (!TakeLine(line, tic, rec, &marks)) break;
  }
  if (reader.error() != IoError::kOk) {
    // A TIC read only in part could lack Seenby lines and send the file
    // back to systems that have it; it is not used.
    LogScreen("!Error: can't read %.*s\n", static_cast<int>(path.size()),
              path.data());
    return TicReadResult::kReadError;
  }
  if (!marks.area) return TicReadResult::kNoArea;
  if (!marks.from) return TicReadResult::kNoFrom;
  if (!marks.file) return TicReadResult::kNoFile;
  if (secure_mode && !marks.pw) return TicReadResult::kNoPassword;
  if (tic->desc_lines.empty()) tic->desc_lines.Assign(kMissingDescription);
  rec->description = FormatAnnounceDescription(*tic);
  return TicReadResult::kUsable;
}

}  // namespace zam
