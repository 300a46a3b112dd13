/*
 * Answers from memory whether a list can hold a name, keeping one set of word hashes per list
 * path. Lookup compares a fresh stat with the stored identity and reads the list again when they
 * differ, while NoteAppend carries the set and the identity forward over an append. Both stamp the
 * list from a shared clock and end in Trim, which uses the stamps to choose what to drop. Whatever
 * adds or removes a list must also adjust words_, the total over all sets that Trim holds to the
 * limit.
 */
#include "filebase/files_bbs_index.h"

#include <memory>
#include <optional>
#include <utility>

#include "core/file_ops.h"
#include "core/text_stream.h"
#include "core/wild_match.h"

namespace zam {

namespace {

constexpr size_t kReadBuffer = 65536;

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// FNV-1a over the upper-case letters, never 0 (the empty slot).
uint64_t WordHash(std::string_view word) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (char c : word) {
    h ^= static_cast<unsigned char>(ToUpperAscii(c));
    h *= 0x100000001b3ull;
  }
  // Two words with the same hash can only turn kNoEntry into kMaybe, which costs a read of the
  // list but hides no entry.
  return h == 0 ? 1 : h;
}

// Spreads a hash over the table's slots.
uint64_t Mix(uint64_t h) {
  // The slot index takes only the low bits, so the high bits are folded into them.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

// The fields cover for each other: a rename of another file over the list shows in the inode even
// at equal size and time, a later edit in place in the time.
bool SameList(const FileInfo& a, const FileInfo& b) {
  return a.size == b.size && a.mtime == b.mtime && a.device == b.device &&
         a.inode == b.inode;
}

}  // namespace

// With a `line_size` of 6, "ABCDEFG x" gives "ABCDE". A size of 0, or a line that starts with a
// blank, gives an empty word.
std::string_view EntryWord(std::string_view line, size_t line_size) {
  line = line.substr(0, line_size > 0 ? line_size - 1 : 0);
  size_t end = 0;
  while (end < line.size() && !IsBlankOrTab(line[end])) ++end;
  const std::string_view word = line.substr(0, end);
  return word == "-" ? std::string_view() : word;
}

// A set of word hashes: open addressing, at most three quarters full.
class WordSet {
 public:
  void Insert(uint64_t h) {
    // Checked before placing, so Place never meets an empty table. With 64 slots 48 words fit, and
    // the 49th doubles the table (49 * 4 > 64 * 3).
    if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
    if (Place(&slots_, h)) ++count_;
  }
  bool Contains(uint64_t h) const {
    if (slots_.empty()) return false;
    const size_t mask = slots_.size() - 1;
    // The probe has no bound of its own: it ends because a quarter of the slots stay 0. Stepping
    // with the mask needs a power of two as table size, which Grow keeps by starting at 64 and
    // doubling.
    for (size_t i = Mix(h) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == h) return true;
      if (slots_[i] == 0) return false;
    }
  }
  size_t size() const { return count_; }

 private:
  // False when `h` was there already.
  static bool Place(std::vector<uint64_t>* slots, uint64_t h) {
    const size_t mask = slots->size() - 1;
    for (size_t i = Mix(h) & mask;; i = (i + 1) & mask) {
      if ((*slots)[i] == h) return false;
      if ((*slots)[i] == 0) {
        (*slots)[i] = h;
        return true;
      }
    }
  }
  void Grow() {
    std::vector<uint64_t> bigger(slots_.empty() ? 64 : slots_.size() * 2, 0);
    // A hash's slot depends on the table size, so each one is placed anew instead of copied
    // across. The count stays as it is.
    for (uint64_t h : slots_) {
      if (h != 0) Place(&bigger, h);
    }
    slots_ = std::move(bigger);
  }

  std::vector<uint64_t> slots_;
  size_t count_ = 0;
};

struct FilesBbsIndex::List {
  FileInfo identity;  // the list the words were read from
  // Part of what makes the words valid: another size could cut the same line to another word.
  size_t line_size = 0;
  WordSet words;
  uint64_t last_used = 0;
  // How the last line ends, when our append wrote it.
  std::optional<bool> ends_crlf;

  void AddLine(std::string_view line) {
    const std::string_view word = EntryWord(line, line_size);
    if (!word.empty()) words.Insert(WordHash(word));
  }
  bool MayHold(std::string_view name) const {
    return !name.empty() && words.Contains(WordHash(name));
  }
};

FilesBbsIndex::FilesBbsIndex(size_t max_words) : max_words_(max_words) {}

FilesBbsIndex::~FilesBbsIndex() = default;

bool FilesBbsIndex::Read(const std::string& list_path, size_t line_size,
                         const FileInfo& seen, List* list) {
  OpenOptions options;
  options.access = Access::kRead;
  options.disposition = Disposition::kOpenExisting;
  options.share = Share::kDenyNone;
  std::unique_ptr<File> file =
      OpenSharedRetry(list_path, options, kRetriesFilesBbs);
  if (file == nullptr) return false;
  // The identity before the read (the open file's, else what the stat
  // before the open saw): a change made while reading makes the next
  // lookup read the list again.
  if (file->Info(&list->identity) != IoError::kOk) list->identity = seen;
  list->line_size = line_size;
  LineReader reader(std::move(file), kReadBuffer);
  std::string line;
  while (reader.ReadLine(&line, line_size > 0 ? line_size - 1 : 0)) {
    list->AddLine(line);
  }
  // An error halfway counts as failure, since a set with words missing could answer kNoEntry for a
  // name the list holds.
  return reader.error() == IoError::kOk;
}

FilesBbsIndex::Answer FilesBbsIndex::Lookup(const std::string& list_path,
                                            std::string_view name,
                                            std::string_view replaced,
                                            size_t line_size) {
  FileInfo now;
  const IoError error = CurrentHost().Stat(list_path, &now);
  if (error == IoError::kNotFound) {
    Forget(list_path);
    return Answer::kNoList;
  }
  if (error != IoError::kOk || now.is_directory || now.is_device ||
      now.is_special) {
    Forget(list_path);
    return Answer::kUnknown;
  }
  auto it = lists_.find(list_path);
  if (it == lists_.end() || !SameList(it->second.identity, now) ||
      it->second.line_size != line_size) {
    Forget(list_path);
    List list;
    // A failed read returns before the list is stored or counted, so the next lookup tries again.
    if (!Read(list_path, line_size, now, &list)) return Answer::kUnknown;
    words_ += list.words.size();
    it = lists_.emplace(list_path, std::move(list)).first;
  }
  it->second.last_used = ++clock_;
  // Worked out before Trim, which may erase this very list and leave `it` dangling.
  const Answer answer = it->second.MayHold(name) || it->second.MayHold(replaced)
                            ? Answer::kMaybe
                            : Answer::kNoEntry;
  Trim(list_path);
  return answer;
}

void FilesBbsIndex::NoteAppend(const std::string& list_path,
                               const FileInfo& before, const FileInfo& after,
                               std::string_view appended, size_t line_size) {
  auto it = lists_.find(list_path);
  if (it == lists_.end() || !SameList(it->second.identity, before) ||
      it->second.line_size != line_size) {
    Forget(list_path);
    // An empty list needs no reading to be known.
    if (before.size != 0) return;
    List list;
    list.line_size = line_size;
    it = lists_.emplace(list_path, std::move(list)).first;
  }
  List& list = it->second;
  // The loop below eats `appended` down to nothing; this copy still shows how the last line ended.
  const std::string_view appended_all = appended;
  if (!appended.empty() && appended.back() != '\n') {
    // The next append would continue this line and change its word.
    Forget(list_path);
    return;
  }
  // Taken out whole and added back after the loop, because repeated words do not grow the set: 3
  // known words and 2 new lines, one of them known, make 4.
  words_ -= list.words.size();
  while (!appended.empty()) {
    // Always found, as the text was checked above to end in a line feed.
    const size_t lf = appended.find('\n');
    std::string_view line = appended.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    list.AddLine(line);
    appended.remove_prefix(lf + 1);
  }
  words_ += list.words.size();
  // Without the new identity the next Lookup would take our own append for a stranger's change and
  // read the list again.
  list.identity = after;
  list.last_used = ++clock_;
  if (!appended_all.empty()) list.ends_crlf = appended_all.ends_with("\r\n");
  Trim(list_path);
}

// Read leaves ends_crlf unset, so a list known only from reading gives false even when its
// identity matches.
bool FilesBbsIndex::KnownLineEnd(const std::string& list_path,
                                 const FileInfo& now, bool* crlf) const {
  auto it = lists_.find(list_path);
  if (it == lists_.end() || !it->second.ends_crlf ||
      !SameList(it->second.identity, now)) {
    return false;
  }
  *crlf = *it->second.ends_crlf;
  return true;
}

void FilesBbsIndex::Forget(const std::string& list_path) {
  auto it = lists_.find(list_path);
  if (it == lists_.end()) return;
  words_ -= it->second.words.size();
  lists_.erase(it);
}

// Each pass drops the list with the lowest stamp, sparing `keep` until it is the only one left.
// With a limit of 4, a list of 3 words goes when one of 2 is read (5 in all). A list of 5 first
// drives out the others and then goes itself, so callers must not use their iterator or reference
// afterwards.
void FilesBbsIndex::Trim(const std::string& keep) {
  while (words_ > max_words_) {
    auto oldest = lists_.end();
    for (auto it = lists_.begin(); it != lists_.end(); ++it) {
      if (it->first == keep) continue;
      if (oldest == lists_.end() ||
          it->second.last_used < oldest->second.last_used) {
        oldest = it;
      }
    }
    // A single list over the limit is not kept either.
    if (oldest == lists_.end()) {
      Forget(keep);
      return;
    }
    words_ -= oldest->second.words.size();
    lists_.erase(oldest);
  }
}

}  // namespace zam
