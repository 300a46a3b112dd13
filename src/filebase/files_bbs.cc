#include "filebase/files_bbs.h"

#include <algorithm>
#include <utility>

#include "core/file_ops.h"
#include "core/file_replacer.h"
#include "core/log.h"
#include "core/path.h"
#include "core/text_stream.h"
#include "core/wild_match.h"
#include "filebase/files_bbs_index.h"
#include "filebase/files_bbs_prefilter.h"
#include "platform/host.h"

namespace zam {

namespace {

constexpr size_t kStreamBuffer = 8192;
constexpr size_t kNameColumns = 13;
constexpr int kMaxContinuationIndent = 78;
constexpr size_t kTailWindow = 4096;
constexpr char kDefaultListName[] = "Files.Bbs";
constexpr char kTempExtension[] = ".$$$";

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlankOrTab(text[i])) ++i;
  return text.substr(i);
}

// The characters up to the first blank or tab of a line already cut to
// the parsed length; a lone "-" is no word. The index takes the same word.
std::string_view FirstWord(std::string_view view) {
  return EntryWord(view, view.size() + 1);
}

// A word of the size and date columns and of NextEntry's names: separated
// by blanks, tabs or LF; double quotes group, "" inside quotes is a quote.
// *consumed: characters of `text` up to the end of the word.
std::string ReadWord(std::string_view text, size_t* consumed) {
  auto separator = [](char c) { return IsBlankOrTab(c) || c == '\n'; };
  size_t i = 0;
  while (i < text.size() && separator(text[i])) ++i;
  std::string word;
  bool quoted = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        word.push_back('"');
        ++i;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    if (!quoted && separator(c)) break;
    word.push_back(c);
  }
  *consumed = i;
  return word;
}

// A size column: decimal digits only, below 4294967295 (the value a
// 32-bit conversion gives for anything too large).
bool ParseSize(std::string_view word, int64_t* size) {
  if (word.empty() || word.size() > 10) return false;
  uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value >= 0xFFFFFFFFu) return false;
  *size = static_cast<int64_t>(value);
  return true;
}

// What the end of an existing list asks of an appended entry.
struct ListTail {
  bool crlf = true;           // line ends of the list's last line
  bool unterminated = false;  // the last line has no line end
  bool ends_in_cr = false;    // ... and its last character is a CR
};

// Exactly `n` bytes at `offset`; false when fewer can be read.
bool ReadExactly(File* file, uint64_t offset, size_t n, std::string* out) {
  return ReadAt(file, offset, n, out) == IoError::kOk && out->size() == n;
}

// `size` is the list's size.
bool InspectTail(File* file, uint64_t size, ListTail* tail) {
  if (size == 0) return true;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size, kTailWindow));
  const uint64_t start = size - n;
  std::string window;
  if (!ReadExactly(file, start, n, &window)) return false;
  tail->unterminated = window.back() != '\n';
  tail->ends_in_cr = window.back() == '\r';
  const size_t lf = window.rfind('\n');
  if (lf == std::string::npos) return true;  // no line end seen: CR LF
  if (lf > 0) {
    tail->crlf = window[lf - 1] == '\r';
  } else if (start > 0) {
    std::string before;
    if (!ReadExactly(file, start - 1, 1, &before)) return false;
    tail->crlf = before[0] == '\r';
  } else {
    tail->crlf = false;
  }
  return true;
}

// The length of the longest non-empty proper start of `entry` that the
// list (`size` bytes) ends with and that begins a line of it; 0 when there
// is none.
bool CutCopyAtEnd(File* file, uint64_t size, std::string_view entry,
                  size_t* length) {
  *length = 0;
  if (size == 0 || entry.size() < 2) return true;
  const size_t longest =
      static_cast<size_t>(std::min<uint64_t>(size, entry.size() - 1));
  // One byte more, when there is one, tells whether the copy begins a line.
  const size_t n = size > longest ? longest + 1 : longest;
  std::string window;
  if (!ReadExactly(file, size - n, n, &window)) return false;
  for (size_t k = longest; k > 0; --k) {
    const size_t at = n - k;
    const bool line_start = at == 0 || window[at - 1] == '\n';
    if (line_start && window.compare(at, k, entry, 0, k) == 0) {
      *length = k;
      return true;
    }
  }
  return true;
}

}  // namespace

// Buffered writing of the temporary list; the first failure sticks.
class FilesBbs::Output {
 public:
  explicit Output(File* file) : file_(file) {}

  void Write(std::string_view text, std::string_view end) {
    buffer_.append(text);
    buffer_.append(end);
    if (buffer_.size() >= kStreamBuffer) Flush();
  }
  bool Flush() {
    if (error_ == IoError::kOk && !buffer_.empty()) {
      error_ = file_->Write(buffer_.data(), buffer_.size());
    }
    buffer_.clear();
    return ok();
  }
  bool ok() const { return error_ == IoError::kOk; }

 private:
  File* file_;
  std::string buffer_;
  IoError error_ = IoError::kOk;
};

FilesBbs::FilesBbs(std::string_view path, const FilesBbsOptions& options)
    : path_(path), options_(options) {
  if (options_.line_size < 2) options_.line_size = 2;
  if (path_.empty() || IsPathSeparator(path_.back()) || path_.back() == ':') {
    path_ += kDefaultListName;
  }
}

FilesBbs::~FilesBbs() = default;

bool FilesBbs::ListInfo(File* file, FileInfo* info) const {
  // A host that cannot tell what an open file is gives the name's file;
  // under the list's lock that is the one written, unless a program that
  // takes no lock renamed another over it (the size check after the write
  // tells that).
  return file->Info(info) == IoError::kOk ||
         CurrentHost().Stat(path_, info) == IoError::kOk;
}

FilesBbsStatus FilesBbs::OpenReader() {
  CloseReader();
  OpenOptions options;
  options.access = Access::kRead;
  options.disposition = Disposition::kOpenExisting;
  options.share = Share::kDenyNone;
  IoError error = IoError::kOk;
  std::unique_ptr<File> file =
      OpenSharedRetry(path_, options, kRetriesFilesBbs, &error);
  if (file == nullptr) {
    return error == IoError::kNotFound ? FilesBbsStatus::kNoList
                                       : FilesBbsStatus::kError;
  }
  reader_ = std::make_unique<LineReader>(std::move(file), kStreamBuffer);
  return FilesBbsStatus::kOk;
}

void FilesBbs::CloseReader() {
  reader_.reset();
  pushed_back_.reset();
}

bool FilesBbs::ReadLine(Line* line) {
  if (pushed_back_) {
    *line = std::move(*pushed_back_);
    pushed_back_.reset();
    return true;
  }
  if (reader_ == nullptr || !reader_->ReadLine(&line->text)) return false;
  line->end = reader_->last_unterminated() ? ""
              : reader_->last_was_crlf()   ? "\r\n"
                                           : "\n";
  return true;
}

std::string_view FilesBbs::ParseView(const std::string& text) const {
  return std::string_view(text).substr(0, options_.line_size - 1);
}

bool FilesBbs::Continuation(std::string_view line,
                            std::string_view* text) const {
  const int indent = options_.continuation.indent;
  const char marker = options_.continuation.marker;
  size_t k = 0;
  while (k < line.size() && IsBlankOrTab(line[k])) ++k;
  const std::string_view rest = line.substr(k);
  if (marker != ' ') {
    if ((k == 0 && indent != 0) || rest.empty() || rest.front() != marker) {
      return false;
    }
    *text = rest.substr(1);
    if (!text->empty() && text->front() == ' ') text->remove_prefix(1);
    return true;
  }
  if (k < static_cast<size_t>(indent)) {
    // Too little indentation for text; only a line of blanks belongs to
    // the description (as an empty line).
    *text = std::string_view();
    return rest.empty();
  }
  // An unindented line is the next entry even with indentation 0, or
  // every line of the list would belong to the first entry.
  if (k == 0) return false;
  *text = line.substr(static_cast<size_t>(indent));
  return true;
}

void FilesBbs::ParseEntry(const Line& first_line, std::string_view rest,
                          FilesBbsEntry* entry, Output* out) {
  FilesBbsEntry scratch;
  FilesBbsEntry& e = entry != nullptr ? *entry : scratch;
  e.description.clear();
  e.flags = kEntryParsed;
  e.date = 0;
  e.size = -1;
  rest = SkipBlanks(rest);

  if (options_.date_style != DateStyle::kNone) {
    size_t first_end = 0, second_end = 0;
    const std::string first = ReadWord(rest, &first_end);
    const std::string second = ReadWord(rest.substr(first_end), &second_end);
    int64_t date = 0, size = 0;
    const bool columns = (ParseListDate(options_.date_style, first, &date) &&
                          ParseSize(second, &size)) ||
                         (ParseListDate(options_.date_style, second, &date) &&
                          ParseSize(first, &size));
    if (columns) {
      e.date = date;
      e.size = size;
      rest = SkipBlanks(rest.substr(first_end + second_end));
    } else {
      e.size = 0;
    }
  }
  while (!rest.empty() && rest.front() == '/') {
    size_t end = 0;
    while (end < rest.size() && !IsBlankOrTab(rest[end])) ++end;
    for (char c : rest.substr(0, end)) {
      if (c == 't' || c == 'T') e.flags |= kEntryFlagT;
      if (c == 'b' || c == 'B') e.flags |= kEntryFlagB;
    }
    rest = SkipBlanks(rest.substr(end));
  }
  const size_t desc_size = options_.desc_size;
  if (desc_size >= 3) e.description.assign(rest.substr(0, desc_size - 1));
  if (out != nullptr) out->Write(first_line.text, first_line.end);

  if (!options_.continuation.enabled()) return;
  Line next;
  while (ReadLine(&next)) {
    std::string_view text;
    if (!Continuation(ParseView(next.text), &text)) {
      pushed_back_ = std::move(next);
      return;
    }
    if (desc_size >= 3 && desc_size - e.description.size() >= 3) {
      if (!e.description.empty()) e.description.push_back('\n');
      e.description.append(
          text.substr(0, desc_size - 1 - e.description.size()));
    }
    if (out != nullptr) out->Write(next.text, next.end);
  }
}

bool FilesBbs::Scan(std::string_view name, bool remove,
                    std::string_view replaced, FilesBbsEntry* found,
                    Output* out, FindEntryResult* result) {
  result->name_found = false;
  result->replaced_found = false;
  Line line;
  while (ReadLine(&line)) {
    const std::string_view view = ParseView(line.text);
    const std::string_view word = FirstWord(view);
    if (!name.empty() && EqualsNoCase(word, name)) {
      result->name_found = true;
      if (found != nullptr) found->name.assign(word);
      ParseEntry(line, view.substr(word.size()), found, remove ? nullptr : out);
    } else if (!replaced.empty() && EqualsNoCase(word, replaced)) {
      result->replaced_found = true;
      ParseEntry(line, view.substr(word.size()), nullptr, nullptr);
    } else if (out != nullptr) {
      out->Write(line.text, line.end);
    }
    if (out != nullptr && !out->ok()) return false;
  }
  return reader_ != nullptr && reader_->error() == IoError::kOk;
}

FilesBbsStatus FilesBbs::BeginRewrite(std::unique_ptr<File>* lock,
                                      FileReplacer* replacer, File** temp) {
  // The lock is what every append takes.
  OpenOptions lock_options;
  lock_options.access = Access::kRead;
  lock_options.disposition = Disposition::kOpenExisting;
  lock_options.share = Share::kDenyWrite;
  IoError lock_error = IoError::kOk;
  *lock = OpenSharedRetry(path_, lock_options, kRetriesFilesBbs, &lock_error);
  if (*lock == nullptr) {
    return lock_error == IoError::kNotFound ? FilesBbsStatus::kNoList
                                            : FilesBbsStatus::kError;
  }
  for (int retries = 0;; ++retries) {
    IoError error = IoError::kOk;
    *temp = replacer->Begin(&error);
    if (*temp != nullptr) return FilesBbsStatus::kOk;
    if (error != IoError::kSharingViolation || retries >= kRetriesFilesBbs) {
      return FilesBbsStatus::kError;
    }
    CurrentHost().SleepSeconds(1);
  }
}

FilesBbsStatus FilesBbs::WriteWithout(std::string_view name, bool remove,
                                      std::string_view replaced,
                                      FilesBbsEntry* found,
                                      FindEntryResult* result) {
  std::unique_ptr<File> lock;
  FileReplacer replacer(path_, kTempExtension);
  File* temp = nullptr;
  if (const FilesBbsStatus begun = BeginRewrite(&lock, &replacer, &temp);
      begun != FilesBbsStatus::kOk) {
    return begun;
  }
  const FilesBbsStatus opened = OpenReader();
  if (opened != FilesBbsStatus::kOk) return opened;
  Output out(temp);
  if (!Scan(name, remove, replaced, found, &out, result) || !out.Flush()) {
    return FilesBbsStatus::kError;
  }
  // The list may have changed since the first look; without anything to
  // delete now, the temporary is dropped and the list stays as it is.
  if (!result->replaced_found && !(remove && result->name_found)) {
    return FilesBbsStatus::kOk;
  }
  CloseReader();
  IoError error = replacer.Commit();
  for (int retries = 0;
       error == IoError::kSharingViolation && retries < kRetriesFilesBbs;
       ++retries) {
    CurrentHost().SleepSeconds(1);
    error = replacer.Commit();
  }
  return error == IoError::kOk ? FilesBbsStatus::kOk : FilesBbsStatus::kError;
}

FindEntryResult FilesBbs::FindEntry(std::string_view name, bool remove,
                                    std::string_view replaced,
                                    FilesBbsEntry* found) {
  if (found != nullptr) *found = FilesBbsEntry();
  if (EqualsNoCase(replaced, name)) replaced = std::string_view();
  FindEntryResult result;
  // Most lookups are for a name the list does not hold: the index knows
  // that without reading the list, else a plain read finds it out without
  // parsing every line.
  FilesBbsIndex::Answer known = FilesBbsIndex::Answer::kUnknown;
  if (options_.index != nullptr) {
    known = options_.index->Lookup(path_, name, replaced, options_.line_size);
    if (known == FilesBbsIndex::Answer::kNoEntry) return result;
    if (known == FilesBbsIndex::Answer::kNoList) {
      result.status = FilesBbsStatus::kNoList;
      return result;
    }
  }
  result.status = OpenReader();
  if (result.status != FilesBbsStatus::kOk) return result;
  const PrefilterResult quick =
      known == FilesBbsIndex::Answer::kMaybe
          ? PrefilterResult::kMaybe
          : ListMayHoldEntry(reader_->file(), {name, replaced},
                             options_.line_size);
  if (quick != PrefilterResult::kMaybe ||
      reader_->file()->Seek(0) != IoError::kOk) {
    CloseReader();
    if (quick != PrefilterResult::kNoEntry) {
      result.status = FilesBbsStatus::kError;
    }
    return result;
  }
  // A first pass only reads: most calls (a file new to the area) delete
  // nothing, and then the list is neither copied nor rewritten.
  if (!Scan(name, remove, replaced, found, nullptr, &result)) {
    CloseReader();
    result.status = FilesBbsStatus::kError;
    return result;
  }
  if (result.replaced_found || (remove && result.name_found)) {
    result.status = WriteWithout(name, remove, replaced, found, &result);
    if (options_.index != nullptr) options_.index->Forget(path_);
  }
  CloseReader();
  return result;
}

std::string FilesBbs::EntryLines(std::string_view name,
                                 std::string_view description, uint16_t flags,
                                 std::string_view desc_start, int64_t date,
                                 uint32_t size, std::string_view eol) const {
  std::string desc(description);
  const bool multi_line = options_.continuation.enabled();
  for (char& c : desc) {
    if (static_cast<unsigned char>(c) < 0x20 && (c != '\n' || !multi_line)) {
      c = ' ';
    }
  }
  std::string text;
  const size_t line_max = options_.line_size - 2;
  std::string head(name);
  head.append(name.size() < kNameColumns ? kNameColumns - name.size() : 1, ' ');
  std::string columns;  // not counted against the line length
  if (options_.date_style != DateStyle::kNone) {
    columns = StringPrintf("%7lu ", static_cast<unsigned long>(size));
    columns.append(FormatListDate(options_.date_style, date));
    columns.push_back(' ');
  }
  std::string flag_word;
  if ((flags & (kEntryFlagT | kEntryFlagB)) != 0) {
    flag_word.push_back('/');
    if (flags & kEntryFlagT) flag_word.push_back('t');
    if (flags & kEntryFlagB) flag_word.push_back('b');
    flag_word.push_back(' ');
  }
  std::string_view rest = desc;
  const size_t lf = rest.find('\n');
  const std::string_view first = rest.substr(0, lf);
  const size_t used = head.size() + flag_word.size() + desc_start.size();
  text.append(head).append(columns).append(flag_word).append(desc_start);
  text.append(first.substr(0, used < line_max ? line_max - used : 0));
  text.append(eol);
  if (lf != std::string_view::npos) {
    std::string prefix(
        static_cast<size_t>(
            std::min(options_.continuation.indent, kMaxContinuationIndent)),
        ' ');
    if (options_.continuation.marker != ' ') {
      prefix.push_back(options_.continuation.marker);
      prefix.push_back(' ');
    }
    const size_t room = prefix.size() < line_max ? line_max - prefix.size() : 0;
    rest.remove_prefix(lf + 1);
    while (true) {
      const size_t next = rest.find('\n');
      text.append(prefix);
      text.append(rest.substr(0, std::min(next, room)));
      text.append(eol);
      if (next == std::string_view::npos) break;
      rest.remove_prefix(next + 1);
    }
  }
  return text;
}

AppendResult FilesBbs::AppendEntry(std::string_view name,
                                   std::string_view description, uint16_t flags,
                                   std::string_view desc_start, int64_t date,
                                   uint32_t size) {
  return WriteEntry(name, description, flags, desc_start, date, size,
                    CutCopyRule::kAppend, nullptr);
}

AppendResult FilesBbs::CompleteCutEntry(std::string_view name,
                                        std::string_view description,
                                        uint16_t flags,
                                        std::string_view desc_start,
                                        bool append, CutEntry* cut) {
  return WriteEntry(
      name, description, flags, desc_start, 0, 0,
      append ? CutCopyRule::kCompleteElseAppend : CutCopyRule::kCompleteOnly,
      cut);
}

AppendResult FilesBbs::WriteEntry(std::string_view name,
                                  std::string_view description, uint16_t flags,
                                  std::string_view desc_start, int64_t date,
                                  uint32_t size, CutCopyRule rule,
                                  CutEntry* cut) {
  if (cut != nullptr) *cut = CutEntry::kNone;
  CloseReader();
  OpenOptions options;
  options.access = Access::kReadWrite;  // reads the list's last line end
  options.disposition = rule == CutCopyRule::kCompleteOnly
                            ? Disposition::kOpenExisting
                            : Disposition::kOpenAlways;
  options.share = Share::kDenyWrite;
  options.append = true;
  IoError open_error = IoError::kOk;
  std::unique_ptr<File> file =
      OpenSharedRetry(path_, options, kRetriesFilesBbs, &open_error);
  if (file == nullptr) {
    // Nothing to complete in a list that is not there.
    return rule == CutCopyRule::kCompleteOnly &&
                   open_error == IoError::kNotFound
               ? AppendResult::kOk
               : AppendResult::kCannotOpen;
  }
  // The list as the open saw it under the lock (the host answers from the
  // open's own look at the file): nothing of ours changes it before our
  // write, and a program that takes no lock and writes meanwhile shows in
  // the size after it.
  FileInfo opened;
  if (!ListInfo(file.get(), &opened)) return AppendResult::kWriteFailed;
  ListTail tail;
  // Our last append's line end, while the list is still what it left.
  if (rule != CutCopyRule::kAppend || options_.index == nullptr ||
      !options_.index->KnownLineEnd(path_, opened, &tail.crlf)) {
    if (!InspectTail(file.get(), opened.size, &tail)) {
      return AppendResult::kWriteFailed;
    }
  }
  // The killed run chose its line end from the same lines: those before
  // its entry, or the entry's own inner ones, which are of that style.
  const std::string entry = EntryLines(name, description, flags, desc_start,
                                       date, size, tail.crlf ? "\r\n" : "\n");
  size_t have = 0;
  if (rule != CutCopyRule::kAppend &&
      !CutCopyAtEnd(file.get(), opened.size, entry, &have)) {
    return AppendResult::kWriteFailed;
  }
  std::string text;
  if (have > 0) {
    text = entry.substr(have);
    if (cut != nullptr) *cut = CutEntry::kCompleted;
  } else if (rule == CutCopyRule::kCompleteOnly) {
    return file->Close() == IoError::kOk ? AppendResult::kOk
                                         : AppendResult::kWriteFailed;
  } else {
    if (tail.unterminated) {
      // The last line keeps its text; the entry must not run on from it.
      text.append(tail.ends_in_cr && tail.crlf ? "\n"
                  : tail.crlf                  ? "\r\n"
                                               : "\n");
    }
    text.append(entry);
  }
  // The list as the index must have known it; a completed line changes
  // the first word of a line the index holds.
  const FileInfo& before = opened;
  const bool followed =
      options_.index != nullptr && !tail.unterminated && have == 0;
  // One write, so that a killed run leaves the entry whole or not at all
  // as far as the host allows (a write the kill cuts short is what
  // CompleteCutEntry finishes).
  const IoError written = file->Write(text.data(), text.size());
  if (options_.index != nullptr) {
    FileInfo after;
    if (followed && written == IoError::kOk && ListInfo(file.get(), &after) &&
        after.size == before.size + text.size()) {
      options_.index->NoteAppend(path_, before, after, text,
                                 options_.line_size);
    } else {
      options_.index->Forget(path_);
    }
  }
  const IoError closed = file->Close();
  return written == IoError::kOk && closed == IoError::kOk
             ? AppendResult::kOk
             : AppendResult::kWriteFailed;
}

FilesBbsStatus FilesBbs::RemoveEntries(
    const std::function<bool(std::string_view name)>& selected,
    std::vector<std::string>* removed) {
  CloseReader();
  if (options_.index != nullptr) options_.index->Forget(path_);
  std::unique_ptr<File> lock;
  FileReplacer replacer(path_, kTempExtension);
  File* temp = nullptr;
  if (const FilesBbsStatus begun = BeginRewrite(&lock, &replacer, &temp);
      begun != FilesBbsStatus::kOk) {
    return begun;
  }
  const FilesBbsStatus opened = OpenReader();
  if (opened != FilesBbsStatus::kOk) return opened;
  Output out(temp);
  bool any = false;
  Line line;
  while (ReadLine(&line)) {
    const std::string_view view = ParseView(line.text);
    const std::string_view word = FirstWord(view);
    if (!word.empty() && selected(word)) {
      any = true;
      if (removed != nullptr) removed->emplace_back(word);
      ParseEntry(line, view.substr(word.size()), nullptr, nullptr);
    } else {
      out.Write(line.text, line.end);
    }
    if (!out.ok()) break;
  }
  const bool read_ok = reader_->error() == IoError::kOk;
  CloseReader();
  if (!read_ok || !out.Flush()) {
    if (removed != nullptr) removed->clear();
    return FilesBbsStatus::kError;
  }
  if (!any) return FilesBbsStatus::kOk;
  IoError error = replacer.Commit();
  for (int retries = 0;
       error == IoError::kSharingViolation && retries < kRetriesFilesBbs;
       ++retries) {
    CurrentHost().SleepSeconds(1);
    error = replacer.Commit();
  }
  if (error != IoError::kOk) {
    if (removed != nullptr) removed->clear();
    return FilesBbsStatus::kError;
  }
  return FilesBbsStatus::kOk;
}

NextEntryResult FilesBbs::NextEntry(FilesBbsEntry* entry, bool restart) {
  if (restart || reader_ == nullptr) {
    if (OpenReader() != FilesBbsStatus::kOk) return NextEntryResult::kError;
  }
  Line line;
  while (ReadLine(&line)) {
    const std::string_view view = ParseView(line.text);
    if (view.empty() || IsBlankOrTab(view.front())) continue;
    if (FirstWord(view).empty()) continue;
    size_t consumed = 0;
    std::string name = ReadWord(view, &consumed);
    if (name.empty()) continue;
    if (options_.name_size > 0 && name.size() >= options_.name_size) {
      name.resize(options_.name_size - 1);
    }
    entry->name = std::move(name);
    ParseEntry(line, view.substr(consumed), entry, nullptr);
    return NextEntryResult::kEntry;
  }
  return reader_->error() == IoError::kOk ? NextEntryResult::kEnd
                                          : NextEntryResult::kError;
}

}  // namespace zam
