#include "areamgr/area_config_rewrite.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "config/config_text.h"
#include "config/file_link.h"
#include "core/file_ops.h"
#include "core/file_replacer.h"
#include "core/log.h"
#include "core/text_stream.h"
#include "core/wild_match.h"
#include "platform/host.h"

namespace zam {

namespace {

constexpr std::string_view kTempExtension = ".$$$";

// Quoted when the reader would otherwise cut the text short: a blank, tab,
// CR or LF ends a plain token, a ';' starts a comment, a quote starts a
// quoted part. (A lone CR is a character of its line to the reader; inside
// quotes it stays part of the token.)
bool NeedsQuotes(std::string_view text, bool has_blanks) {
  return has_blanks ||
         text.find_first_of(" \t\r\n;\"") != std::string_view::npos;
}

// `text` padded to `width`, in double quotes (doubled inside) when quoted.
void AppendColumn(std::string* line, std::string_view text, bool quoted,
                  int32_t width) {
  size_t shown = text.size();
  if (quoted) {
    line->push_back('"');
    for (char c : text) {
      line->push_back(c);
      if (c == '"') {
        line->push_back('"');
        ++shown;
      }
    }
    line->push_back('"');
    shown += 2;
  } else {
    line->append(text);
  }
  if (width > 0 && shown < static_cast<size_t>(width)) {
    line->append(static_cast<size_t>(width) - shown, ' ');
  }
  line->push_back(' ');
}

char FlavourLetter(uint8_t flags) {
  switch (flags & kFlavourMask) {
    case kFlavourNormal:
      return 'N';
    case kFlavourHold:
      return 'H';
    case kFlavourCrash:
      return 'C';
    case kFlavourDirect:
      return 'D';
    default:
      return 0;
  }
}

char AreaDirectionLetter(uint8_t flags) {
  switch (flags & kDirectionMask) {
    case kDirectionIn:
      return 'I';
    case kDirectionOut:
      return 'O';
    default:
      return '*';
  }
}

// The lines of a text, each with its line end.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    const size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string_view LineEndOf(std::string_view line) {
  if (line.ends_with("\r\n")) return line.substr(line.size() - 2);
  if (line.ends_with("\n")) return line.substr(line.size() - 1);
  return {};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the configuration reader takes `args` as a FileArea statement
// (it refuses a missing tag or path, a direction other than "I", "O" or
// "*" and unknown link flag letters): a refused line has no area and must
// not be taken for the line of another area with the same tag.
bool IsAreaStatement(std::string_view args) {
  std::string_view pos = args;
  if (!NextToken(&pos) || !NextToken(&pos, kTokenAddBackslash)) return false;
  std::string_view word = NextWord(&pos);
  if (word.empty()) return false;
  const char direction = ToUpperAscii(word[0]);
  if (direction != 'I' && direction != 'O' && direction != '*') return false;
  if (!pos.empty() && pos[0] == '#') (void)NextWord(&pos);
  while (!pos.empty() && pos[0] == '-') (void)NextWord(&pos);
  while (!(word = NextWord(&pos)).empty()) {
    for (size_t i = 0; i < word.size() && !IsDigit(word[i]) && word[i] != '.';
         ++i) {
      if (LinkFlagValue(word[i]) == 0) return false;
    }
  }
  return true;
}

// The tag of a FileArea line as the configuration reader sees it (the
// line cut to its buffer, comments removed); none for any other line and
// for a FileArea line the reader refuses.
std::optional<std::string> FileAreaTag(std::string_view line) {
  line.remove_suffix(LineEndOf(line).size());
  std::string prepared(line.substr(0, kConfigLineSize - 1));
  PrepareLine(&prepared);
  std::string_view pos = prepared;
  if (!EqualsNoCase(NextWord(&pos), "FileArea")) return std::nullopt;
  if (!IsAreaStatement(pos)) return std::nullopt;
  return NextToken(&pos);
}

// Where the configuration reader stops reading `text`: at the first Ctrl-Z
// in the part of a line it keeps (kConfigLineSize - 1 characters). A
// Ctrl-Z further along a longer line is dropped with the rest of that
// line, and the reader goes on with the next line.
size_t ReaderEnd(std::string_view text) {
  size_t eof = text.find(kTextEof);
  while (eof != std::string_view::npos) {
    const size_t lf = text.rfind('\n', eof);
    const size_t line_start = lf == std::string_view::npos ? 0 : lf + 1;
    if (eof - line_start < kConfigLineSize - 1) return eof;
    const size_t next = text.find('\n', eof);
    if (next == std::string_view::npos) return next;
    eof = text.find(kTextEof, next + 1);
  }
  return eof;
}

bool ReadWhole(File* file, std::string* out) {
  out->clear();
  char buffer[65536];
  for (;;) {
    size_t got = 0;
    if (file->Read(buffer, sizeof(buffer), &got) != IoError::kOk) return false;
    if (got == 0) return true;
    out->append(buffer, got);
  }
}

// The longest line the reader takes whole.
constexpr size_t kMaxLine = kConfigLineSize - 1;

// The line of `area` in the column layout, else without the padding; none
// when even that is longer than the reader keeps of a line (it would cut
// the line and lose or change the last links).
std::optional<std::string> AreaLine(const FileAreaRec& area,
                                    const FileLinkTable& links,
                                    const FileAreaTable& areas) {
  std::string line =
      FormatFileAreaLine(area, links, areas.tag_width(), areas.path_width());
  if (line.size() <= kMaxLine) return line;
  line = FormatFileAreaLine(area, links, 0, 0);
  if (line.size() <= kMaxLine) return line;
  return std::nullopt;
}

// `text` for a log line: a control character could end the line.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// Builds the new text; false when an area's line is not in `lines` or is
// too long (too_long() then names the area).
class Rewriter {
 public:
  Rewriter(const std::vector<std::string_view>& lines,
           const FileLinkTable& links)
      : lines_(lines), links_(links) {}

  const FileAreaRec* too_long() const { return too_long_; }

  bool Run(std::string* out, std::vector<FileAreaRec*>* written_new,
           FileAreaTable* areas) {
    out_ = out;
    NextFileAreaLine(0);
    for (size_t i = 0; i < areas->size(); ++i) {
      FileAreaRec& area = (*areas)[i];
      if ((area.quote_flags & kAreaNew) != 0) {
        std::optional<std::string> line = AreaLine(area, links_, *areas);
        if (!line) return TooLong(area);
        Emit(*line, NewLineEnd());
        written_new->push_back(&area);
        continue;
      }
      if (current_ >= lines_.size()) return false;
      while (!EqualsNoCase(current_tag_, area.tag)) {
        out_->append(lines_[current_]);
        NextFileAreaLine(current_ + 1);
        if (current_ >= lines_.size()) return false;
      }
      std::optional<std::string> line = AreaLine(area, links_, *areas);
      if (!line) return TooLong(area);
      Emit(*line, LineEndOf(lines_[current_]));
      NextFileAreaLine(current_ + 1);
    }
    for (size_t i = current_; i < lines_.size(); ++i) out_->append(lines_[i]);
    return true;
  }

 private:
  bool TooLong(const FileAreaRec& area) {
    too_long_ = &area;
    return false;
  }

  // Copies the lines from `from` up to the next FileArea line, which
  // becomes the current one (lines_.size() when there is none).
  void NextFileAreaLine(size_t from) {
    for (current_ = from; current_ < lines_.size(); ++current_) {
      if (std::optional<std::string> tag = FileAreaTag(lines_[current_])) {
        current_tag_ = std::move(*tag);
        return;
      }
      out_->append(lines_[current_]);
    }
  }

  // The line end of a line with no old line: the current line's, else the
  // last line's, else the host's.
  std::string_view NewLineEnd() const {
    if (current_ < lines_.size() && !LineEndOf(lines_[current_]).empty()) {
      return LineEndOf(lines_[current_]);
    }
    for (size_t i = lines_.size(); i > 0; --i) {
      if (!LineEndOf(lines_[i - 1]).empty()) return LineEndOf(lines_[i - 1]);
    }
    return HostLineEnd();
  }

  void Emit(const std::string& line, std::string_view end) {
    // A last line without a line end gets one before a line follows it.
    // When it ends with a lone CR, that CR is a character of the line to
    // the reader: after it only CR LF keeps it one (a LF would make it a
    // CR LF line end and change the line).
    if (!out_->empty() && out_->back() != '\n') {
      out_->append(out_->back() == '\r' ? "\r\n" : NewLineEnd());
    }
    out_->append(line);
    out_->append(end);
  }

  const std::vector<std::string_view>& lines_;
  const FileLinkTable& links_;
  std::string* out_ = nullptr;
  size_t current_ = 0;
  std::string current_tag_;
  const FileAreaRec* too_long_ = nullptr;
};

}  // namespace

std::string FormatFileAreaLine(const FileAreaRec& area,
                               const FileLinkTable& links, int32_t tag_width,
                               int32_t path_width) {
  std::string line = "FileArea ";
  AppendColumn(&line, area.tag,
               NeedsQuotes(area.tag, area.quote_flags & kAreaTagHasBlanks),
               tag_width);
  AppendColumn(&line, area.path,
               NeedsQuotes(area.path, area.quote_flags & kAreaPathHasBlanks),
               path_width);
  line.push_back(AreaDirectionLetter(area.flags));
  if (area.aka) {
    line += " #";
    line += FormatAddressShort(*area.aka);
  }
  if ((area.flags & kAreaPassthru) != 0) {
    line += " -0";
    if (area.days != 0) line += std::to_string(area.days);
  }
  const FidoAddress* previous = area.aka ? &*area.aka : nullptr;
  for (const AreaLinkEntry& entry : area.links) {
    line.push_back(' ');
    const uint8_t direction = entry.flags & kDirectionMask;
    if (direction != 0) line.push_back(AreaDirectionLetter(direction));
    if (char flavour = FlavourLetter(entry.flags)) line.push_back(flavour);
    const uint8_t send = entry.flags & kSendModeMask;
    if (send == kSendWithTic) line.push_back('S');
    if (send == kSendNoTic) line.push_back('T');
    const FidoAddress& address = links[entry].address;
    line += FormatRelativeAddress(address, previous);
    previous = &address;
  }
  return line;
}

bool RewriteAreaConfig(Config* config) {
  const std::string& path = config->file_area_file;
  OpenOptions options;
  options.access = Access::kRead;
  options.share = Share::kDenyWrite;
  std::unique_ptr<File> in = OpenSharedRetry(path, options, kRetriesDefault);
  if (!in) {
    LogScreen("!Error: Cannot open Area Cfg File %s\n", path.c_str());
    return false;
  }
  std::string text;
  const bool read_ok = ReadWhole(in.get(), &text);
  FileReplacer replacer(path, kTempExtension);
  if (replacer.Begin() == nullptr) {
    LogScreen("!Error: Cannot open Temporary File %s\n",
              replacer.temp_path().c_str());
    return false;
  }
  // What the reader never sees (a Ctrl-Z and what follows) is kept at the
  // end, untouched.
  const size_t eof = ReaderEnd(text);
  const std::string_view body = std::string_view(text).substr(0, eof);
  const std::string_view tail = eof == std::string::npos
                                    ? std::string_view()
                                    : std::string_view(text).substr(eof);
  const std::vector<std::string_view> lines = SplitLines(body);
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 256);
  std::vector<FileAreaRec*> written_new;
  Rewriter rewriter(lines, config->file_links);
  bool ok = read_ok && rewriter.Run(&out, &written_new, &config->file_areas);
  if (rewriter.too_long() != nullptr) {
    LogScreen(
        "!Error: the FileArea line of %s would be longer than %zu "
        "characters\n",
        Printable(rewriter.too_long()->tag).c_str(), kMaxLine);
  }
  if (ok) {
    out.append(tail);
    ok = replacer.file()->Write(out.data(), out.size()) == IoError::kOk;
  }
  // Closed before the swap: a host may refuse to replace an open file.
  in.reset();
  if (ok) ok = replacer.Commit() == IoError::kOk;
  if (!ok) {
    LogScreen("!Error: cannot edit %s !\n", path.c_str());
    return false;
  }
  for (FileAreaRec* area : written_new) area->quote_flags &= ~kAreaNew;
  return true;
}

}  // namespace zam
