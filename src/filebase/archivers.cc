/*
 * Turns archiver definitions into a list, then uses the list to tell which archiver a file belongs
 * to and to run its extract command. Reading from a file and parsing a text both feed single lines
 * to the same DefsReader, which hands its blocks back in reverse order. That order matters later,
 * since recognition stops at the first signature that fits. Lines that do not parse are skipped
 * silently and leave the definition as it was.
 */
#include "filebase/archivers.h"

#include <charconv>
#include <limits>

#include "core/external_command.h"
#include "core/file_ops.h"
#include "core/path.h"
#include "core/text_stream.h"
#include "core/wild_match.h"

namespace zam {

namespace {

// `line` with tabs as blanks, without its comment and trailing blanks.
std::string CleanLine(std::string_view line) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i] == '\t' ? ' ' : line[i];
    if (c == '"') {
      // A doubled quote inside quotes is copied as two and does not end the quoted part.
      // CommandValue() needs both characters to turn them into one later.
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        out += "\"\"";
        ++i;
        continue;
      }
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      // Only a semicolon outside quotes gets here; one inside quotes is part of the command.
      break;
    }
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Takes the next blank-delimited word off `*text`; empty when none.
std::string_view NextWord(std::string_view* text) {
  const size_t start = text->find_first_not_of(' ');
  if (start == std::string_view::npos) {
    *text = {};
    return {};
  }
  text->remove_prefix(start);
  // Without a further blank find() gives npos, and the minimum makes the word run to the end of
  // the text.
  const size_t end = std::min(text->find(' '), text->size());
  std::string_view word = text->substr(0, end);
  text->remove_prefix(end);
  return word;
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(' ');
  return text.substr(start, end - start + 1);
}

// The value of an Add or Extract line: the rest, or only its quoted text
// when it starts with a double quote ("" standing for one).
std::string CommandValue(std::string_view rest) {
  // For example, `"x ""q"" ;y" more` gives `x "q" ;y`: the first single quote after the opening
  // one ends the value and the rest is dropped. Unquoted text is kept whole, quotes further on
  // included.
  rest = TrimBlanks(rest);
  if (rest.empty() || rest[0] != '"') return std::string(rest);
  std::string out;
  for (size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] == '"') {
      if (i + 1 < rest.size() && rest[i + 1] == '"') {
        out += '"';
        ++i;
        continue;
      }
      break;
    }
    out += rest[i];
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses "offset,hexbytes" into `def`; false leaves `def` as it was.
bool ParseIdent(std::string_view word, ArchiverDef* def) {
  const size_t comma = word.find(',');
  if (comma == std::string_view::npos) return false;
  std::string_view number = word.substr(0, comma);
  std::string_view hex = word.substr(comma + 1);
  // std::from_chars accepts a minus sign but no plus sign, so the plus is taken off here.
  if (!number.empty() && number[0] == '+') number.remove_prefix(1);
  int32_t offset = 0;
  auto [end, ec] =
      std::from_chars(number.data(), number.data() + number.size(), offset);
  // The whole number must be used up: "3x" is refused, as are an empty number and one beyond 32
  // bits.
  if (ec != std::errc() || end != number.data() + number.size()) return false;
  // Two digits make one byte, so an odd count is refused. No digits at all passes and gives an
  // empty signature, which recognition skips.
  if (hex.size() % 2 != 0 || hex.size() / 2 > kMaxIdentBytes) return false;
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexValue(hex[i]);
    const int lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  // Stored only once everything has parsed, so a bad Ident line keeps an earlier good one.
  // "0,504b" stores offset 0 and the two bytes 0x50 and 0x4b.
  def->ident_offset = offset;
  def->ident = std::move(bytes);
  return true;
}

// Collects definitions line by line. A block is added to the list as soon as its Archiver line is
// seen and filled in place, so one without an End is kept as well.
class DefsReader {
 public:
  void Line(std::string_view raw) {
    const std::string line = CleanLine(raw);
    std::string_view rest = line;
    std::string_view keyword = NextWord(&rest);
    if (keyword.empty() || EqualsNoCase(keyword, "OS2")) return;
    if (EqualsNoCase(keyword, "DOS")) {
      keyword = NextWord(&rest);
      if (keyword.empty()) return;
    }
    // Outside a block only a named Archiver line counts; inside one, a further Archiver line
    // matches no keyword and is ignored.
    if (!in_block_) {
      if (!EqualsNoCase(keyword, "Archiver")) return;
      const std::string_view name = NextWord(&rest);
      if (name.empty()) return;
      defs_.push_back(ArchiverDef{});
      defs_.back().name = std::string(name);
      in_block_ = true;
      return;
    }
    // There is a last element here, because `in_block_` is set only after a definition was added.
    ArchiverDef& def = defs_.back();
    if (EqualsNoCase(keyword, "End")) {
      in_block_ = false;
    } else if (EqualsNoCase(keyword, "Extension")) {
      const std::string_view word = NextWord(&rest);
      if (!word.empty()) def.extension = std::string(word);
    } else if (EqualsNoCase(keyword, "Ident")) {
      (void)ParseIdent(NextWord(&rest), &def);
    } else if (EqualsNoCase(keyword, "Add") ||
               EqualsNoCase(keyword, "Extract")) {
      std::string command = CommandValue(rest);
      // An empty command does not replace one given earlier in the block.
      if (command.empty()) return;
      (EqualsNoCase(keyword, "Add") ? def.add_command : def.extract_command) =
          std::move(command);
    }
  }

  // Moves the definitions out in reverse, last block first. Call it once, when the last line has
  // been given.
  std::vector<ArchiverDef> Take() {
    return std::vector<ArchiverDef>(std::make_move_iterator(defs_.rbegin()),
                                    std::make_move_iterator(defs_.rend()));
  }

 private:
  std::vector<ArchiverDef> defs_;  // in file order
  bool in_block_ = false;
};

}  // namespace

std::vector<ArchiverDef> ReadArchiverDefs(std::string_view path) {
  DefsReader reader;
  std::unique_ptr<File> file = OpenSharedRetry(
      path,
      OpenOptions{Access::kRead, Disposition::kOpenExisting, Share::kDenyWrite},
      kRetriesDefault);
  if (file == nullptr) return {};
  LineReader lines(std::move(file));
  std::string line;
  while (lines.ReadLine(&line, kArchiverLineMax)) reader.Line(line);
  return reader.Take();
}

std::vector<ArchiverDef> ParseArchiverDefs(std::string_view text) {
  DefsReader reader;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // The last line may lack its LF; then the whole rest is removed and the loop ends.
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    // As a text file is read: only CR LF ends a line.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    reader.Line(line.substr(0, kArchiverLineMax));
  }
  return reader.Take();
}

// The result points into `defs`, so the list must outlive it and stay unchanged while it is used.
const ArchiverDef* RecogniseArchive(const std::vector<ArchiverDef>& defs,
                                    File* archive) {
  uint64_t size = 0;
  if (archive->Size(&size) != IoError::kOk) return nullptr;
  for (const ArchiverDef& def : defs) {
    if (def.ident.empty() || !def.extract_command.has_value()) continue;
    uint64_t at;
    if (def.ident_offset >= 0) {
      at = static_cast<uint64_t>(def.ident_offset);
    } else {
      // Widened before the sign is changed, because the lowest 32-bit value has no positive
      // counterpart in 32 bits.
      const uint64_t back = static_cast<uint64_t>(-int64_t{def.ident_offset});
      // Without this check the unsigned subtraction would wrap. With offset -2, a file of 8 bytes
      // is read at 6, while a file of 1 byte is no match.
      if (back > size) continue;
      at = size - back;
    }
    std::string bytes;
    // A failed read rules out only this definition; the next ones may look at another place in the
    // file.
    if (ReadAt(archive, at, def.ident.size(), &bytes) != IoError::kOk) continue;
    if (bytes == def.ident) return &def;
  }
  return nullptr;
}

int ExtractFromArchive(const std::vector<ArchiverDef>& defs,
                       std::string_view archive_path, std::string_view member,
                       const ProcessOptions& options) {
  const ArchiverDef* def = nullptr;
  {
    // The inner block closes the archive before the archiver is started. `def` stays usable after
    // it, since it points into `defs` and not into the file.
    std::unique_ptr<File> archive =
        OpenSharedRetry(archive_path,
                        OpenOptions{Access::kRead, Disposition::kOpenExisting,
                                    Share::kDenyWrite},
                        kRetriesDefault);
    if (archive == nullptr) return kArchiveCannotOpen;
    def = RecogniseArchive(defs, archive.get());
  }
  if (def == nullptr) return kArchiveNotRecognised;
  // The archiver runs elsewhere: it gets a path it can open from there.
  const std::string host_path = CurrentHost().HostPath(FullPath(archive_path));
  // The command is present, because RecogniseArchive() passes over definitions without one.
  return RunExternalCommand(*def->extract_command, nullptr,
                            {{'a', host_path}, {'f', std::string(member)}},
                            options);
}

}  // namespace zam
