// The floor for the toss benchmark: only the file operations a toss cannot
// do without, in plain POSIX calls and with no other logic. toss_bench runs
// it on the same node tree as zam and prints both.
//
//   toss_floor <root> <links> [--kept]
//
// <root> holds inbound/ (TICs and their files), areas/<tag>/ (one directory
// per area, named by the TIC's area tag in lower case), tichold/ and
// outbound/. Every area forwards to <links> links, 2:5020/100 upwards.
//
// Per TIC: list it in the inbound (one listing for the run), read it, read
// its file once, and per link take the busy flag, write a TIC, append the
// file's and the TIC's flow-file lines, remove the flag; then rename the
// file into its area, append its files.bbs line and delete the TIC.
//
// With --kept, the same operations in zam's order (TICs by name) and with
// the calls zam keeps on purpose, bare. Per TIC: the listing's lstat() of
// the TIC (zam's listing gives each entry's type, size and time); the
// "Processing", "RCV" and "Moving" log lines, each written at once; the
// fstat() of the TIC's open and the record-lock probe of a deny-none read;
// the lstat() of the TIC's file and the shared flock and fstat() of its
// deny-write read; the killed-run check (a stat() of the file's name in its
// area and the area directory's stat() of the case lookup); the case
// lookups' directory stat()s around the move and around the TIC's removal;
// files.bbs opened with its exclusive flock and fstat(), and fstat() again
// after the append. Per link: the directory stat() after the TIC's create
// and after the busy flag's create, the flag's process id, the flow file's
// exclusive flock and deny-all record lock with the fstat() that sees
// whether the file still has its name, its lines written marked and then
// made live (the second pwrite() that keeps a kill from leaving a cut
// line a mailer acts on), the "Sent-to" log line and the
// stat()s around the flag's removal. What zam costs beyond that is its own
// work.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

std::string ReadAll(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) Die(path);
  std::string out;
  char buf[8192];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, n);
  close(fd);
  return out;
}

void WriteAll(int fd, std::string_view data, const std::string& what) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n <= 0) Die(what);
    data.remove_prefix(n);
  }
}

void Append(const std::string& path, std::string_view data) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) Die(path);
  WriteAll(fd, data, path);
  close(fd);
}

// The value of the first line starting with `keyword` and a blank.
std::string_view Value(std::string_view tic, std::string_view keyword) {
  size_t pos = 0;
  while (pos < tic.size()) {
    size_t end = tic.find('\n', pos);
    if (end == std::string_view::npos) end = tic.size();
    std::string_view line = tic.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > keyword.size() &&
        line.substr(0, keyword.size()) == keyword &&
        line[keyword.size()] == ' ')
      return line.substr(keyword.size() + 1);
    pos = end + 1;
  }
  return {};
}

// What a forwarded TIC holds: the received lines, a Path line and one
// Seenby line per recipient.
std::string ForwardedTic(const std::string& tic, int links) {
  std::string body = tic;
  body += "Path 2:5020/1 1700000000 Tue Nov 14 22:13:20 2023 UTC\r\n";
  char line[64];
  for (int i = 0; i < links; ++i) {
    std::snprintf(line, sizeof line, "Seenby 2:5020/%d\r\n", 100 + i);
    body += line;
  }
  return body;
}

// The files.bbs line of `file`.
std::string Entry(const std::string& file, const std::string& tic) {
  std::string entry = file;
  entry.resize(std::max<size_t>(entry.size() + 1, 13), ' ');
  entry += Value(tic, "Desc");
  entry += "\r\n";
  return entry;
}

// Creates a new TIC in `tichold`, named from *number on; its path.
int CreateTic(const std::string& tichold, unsigned long* number,
              std::string* path) {
  char name[32];
  for (;;) {
    std::snprintf(name, sizeof name, "TK%06lu.TIC", (*number)++ % 1000000);
    *path = tichold + name;
    int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) return fd;
    if (errno != EEXIST) Die(*path);
  }
}

// The buffer files are read into, page-aligned. A std::vector of this size
// is a block of its own that malloc maps, and its data starts 16 bytes into
// a page: on tmpfs here a read into it takes three times as long as one
// into an aligned buffer or malloc's heap (zam's CRC reader gets the heap).
class Block {
 public:
  static constexpr size_t kSize = 128 * 1024;
  Block() : data_(static_cast<char*>(std::aligned_alloc(4096, kSize))) {
    if (data_ == nullptr) Die("aligned_alloc");
  }
  ~Block() { std::free(data_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  char* data() { return data_; }
  size_t size() const { return kSize; }

 private:
  char* data_;
};

struct Tree {
  std::string root, inbound, tichold, outbound;
  int links = 0;
  std::string pid;  // the busy flag's text
};

// The bare file operations of one TIC.
void Toss(const Tree& t, const std::string& tic_name, unsigned long* number,
          Block* block) {
  const std::string tic_path = t.inbound + tic_name;
  const std::string tic = ReadAll(tic_path);
  std::string area(Value(tic, "Area"));
  for (char& c : area) c = static_cast<char>(std::tolower(c));
  const std::string file(Value(tic, "File"));
  const std::string file_path = t.inbound + file;
  const std::string area_dir = t.root + "/areas/" + area + "/";

  int fd = open(file_path.c_str(), O_RDONLY);
  if (fd < 0) Die(file_path);
  while (read(fd, block->data(), block->size()) > 0) {
  }
  close(fd);

  const std::string body = ForwardedTic(tic, t.links);
  const std::string area_file = area_dir + file;
  char name[64];
  for (int i = 0; i < t.links; ++i) {
    std::snprintf(name, sizeof name, "139c%04x", 100 + i);
    const std::string flag = t.outbound + name + ".bsy";
    const std::string flow = t.outbound + name + ".flo";
    int bsy = open(flag.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (bsy < 0) Die(flag);
    close(bsy);

    std::string out_tic;
    int tfd = CreateTic(t.tichold, number, &out_tic);
    WriteAll(tfd, body, out_tic);
    close(tfd);

    Append(flow, area_file + "\r\n^" + out_tic + "\r\n");
    unlink(flag.c_str());
  }

  if (rename(file_path.c_str(), area_file.c_str()) != 0) Die(area_file);
  Append(area_dir + "files.bbs", Entry(file, tic));
  unlink(tic_path.c_str());
}

// A log line of `text`, written at once.
void Log(int log, const char* text) {
  char line[160];
  int n = std::snprintf(line, sizeof line, "* 19 Dec 10:01:43 ZAM  %s\n", text);
  WriteAll(log, std::string_view(line, static_cast<size_t>(n)), "log");
}

// Opens `path` (created when missing; O_APPEND unless `at` is given) and
// locks it as zam's sharing opens do: the exclusive flock, for deny-all
// also the record lock that deny-none readers probe, then the fstat() that
// sees what was locked, whose size goes to *at.
int OpenLocked(const std::string& path, bool deny_all, off_t* at = nullptr) {
  int fd = open(path.c_str(), O_RDWR | (at ? 0 : O_APPEND) | O_CREAT, 0644);
  if (fd < 0) Die(path);
  struct flock mark = {};
  mark.l_type = F_RDLCK;
  mark.l_whence = SEEK_SET;
  mark.l_start = INT64_MAX - 1;
  mark.l_len = 1;
  struct stat st;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      (deny_all && fcntl(fd, F_OFD_SETLK, &mark) != 0) || fstat(fd, &st) != 0)
    Die(path);
  if (at) *at = st.st_size;
  return fd;
}

// Writes a file's and its TIC's flow-file lines at `end` as zam does: both
// whole with the skip mark for their first bytes in one write, then the
// first bytes put in place by a second one.
void WriteFlowLines(int fd, off_t end, const std::string& file_line,
                    const std::string& tic_line, const std::string& path) {
  std::string lines = file_line + tic_line;
  const char first = lines[0];
  lines[0] = '~';
  lines[file_line.size()] = '~';
  const size_t live = file_line.size() + 1;
  if (pwrite(fd, lines.data(), lines.size(), end) !=
      static_cast<ssize_t>(lines.size())) {
    Die(path);
  }
  lines[0] = first;
  lines[file_line.size()] = tic_line[0];
  if (pwrite(fd, lines.data(), live, end) != static_cast<ssize_t>(live)) {
    Die(path);
  }
}

// The same operations in zam's order, with the calls zam keeps.
void TossKept(const Tree& t, const std::string& tic_name, int log,
              unsigned long* number, Block* block) {
  struct stat st;
  const std::string tic_path = t.inbound + tic_name;
  char text[128];
  std::snprintf(text, sizeof text, "Processing: inbound/%s", tic_name.c_str());
  Log(log, text);

  // The TIC: a deny-none read, which looks for a deny-all holder.
  std::string tic;
  {
    int fd = open(tic_path.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0 || fstat(fd, &st) != 0) Die(tic_path);
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = INT64_MAX - 1;
    probe.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) Die(tic_path);
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) tic.append(buf, n);
    close(fd);
  }
  std::string area(Value(tic, "Area"));
  for (char& c : area) c = static_cast<char>(std::tolower(c));
  const std::string file(Value(tic, "File"));
  const std::string file_path = t.inbound + file;
  const std::string area_path = t.root + "/areas/" + area;
  const std::string area_dir = area_path + "/";
  const std::string area_file = area_dir + file;

  // Its file, looked at without following a link, read deny-write.
  if (lstat(file_path.c_str(), &st) != 0) Die(file_path);
  const size_t size = static_cast<size_t>(st.st_size);
  int fd = open(file_path.c_str(), O_RDONLY);
  if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) != 0 || fstat(fd, &st) != 0)
    Die(file_path);
  while (read(fd, block->data(), block->size()) > 0) {
  }
  close(fd);

  // The killed-run check: the name in its area, as written and in any case.
  if (stat(area_file.c_str(), &st) == 0) Die(area_file + " exists");
  stat(area_path.c_str(), &st);
  std::snprintf(text, sizeof text, "RCV: %s %s %zu 2:5020/9.0", area.c_str(),
                file.c_str(), size);
  Log(log, text);

  // The links' TICs, each create followed by its directory's stat().
  const std::string body = ForwardedTic(tic, t.links);
  std::vector<std::string> out_tics(static_cast<size_t>(t.links));
  for (int i = 0; i < t.links; ++i) {
    int tfd = CreateTic(t.tichold, number, &out_tics[i]);
    stat(t.tichold.c_str(), &st);
    WriteAll(tfd, body, out_tics[i]);
    close(tfd);
  }

  // The move, with the case lookups' stat()s around it.
  std::snprintf(text, sizeof text, "Moving inbound/%s to areas/%s/%s",
                file.c_str(), area.c_str(), file.c_str());
  Log(log, text);
  stat(area_path.c_str(), &st);
  stat(t.inbound.c_str(), &st);
  if (rename(file_path.c_str(), area_file.c_str()) != 0) Die(area_file);
  stat(t.inbound.c_str(), &st);
  stat(area_path.c_str(), &st);

  char name[64];
  for (int i = 0; i < t.links; ++i) {
    std::snprintf(name, sizeof name, "139c%04x", 100 + i);
    const std::string flag = t.outbound + name + ".bsy";
    const std::string flow = t.outbound + name + ".flo";
    int bsy = open(flag.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (bsy < 0) Die(flag);
    stat(t.outbound.c_str(), &st);
    WriteAll(bsy, t.pid, flag);
    close(bsy);

    off_t end = 0;
    int ffd = OpenLocked(flow, true, &end);
    WriteFlowLines(ffd, end, area_file + "\r\n", "^" + out_tics[i] + "\r\n",
                   flow);
    close(ffd);
    std::snprintf(text, sizeof text, "Sent-to 2:5020/%d.0 F", 100 + i);
    Log(log, text);
    stat(t.outbound.c_str(), &st);
    unlink(flag.c_str());
    stat(t.outbound.c_str(), &st);
  }

  // files.bbs: deny-write, and its state after the append for the index.
  const std::string list = area_dir + "files.bbs";
  int lfd = OpenLocked(list, false);
  WriteAll(lfd, Entry(file, tic), list);
  fstat(lfd, &st);
  close(lfd);

  stat(t.inbound.c_str(), &st);
  unlink(tic_path.c_str());
  stat(t.inbound.c_str(), &st);
}

}  // namespace

int main(int argc, char** argv) {
  const bool kept = argc == 4 && std::strcmp(argv[3], "--kept") == 0;
  if (argc != 3 && !kept) {
    std::fprintf(stderr, "usage: toss_floor <root> <links> [--kept]\n");
    return 2;
  }
  Tree t;
  t.root = argv[1];
  t.links = std::atoi(argv[2]);
  t.inbound = t.root + "/inbound/";
  t.tichold = t.root + "/tichold/";
  t.outbound = t.root + "/outbound/";
  t.pid = std::to_string(getpid()) + "\n";

  std::vector<std::string> tics;
  DIR* dir = opendir(t.inbound.c_str());
  if (!dir) Die(t.inbound);
  while (dirent* e = readdir(dir)) {
    size_t len = std::strlen(e->d_name);
    if (len > 4 && strcasecmp(e->d_name + len - 4, ".TIC") == 0)
      tics.emplace_back(e->d_name);
  }
  closedir(dir);
  if (kept) {
    // zam's listing looks at each TIC it keeps, without following a link.
    std::sort(tics.begin(), tics.end());
    struct stat st;
    for (const std::string& name : tics) {
      if (lstat((t.inbound + name).c_str(), &st) != 0) Die(t.inbound + name);
    }
  }

  int log = -1;
  if (kept) {
    log = open((t.root + "/floor.log").c_str(), O_WRONLY | O_APPEND | O_CREAT,
               0644);
    if (log < 0) Die(t.root + "/floor.log");
  }
  Block block;
  unsigned long number = static_cast<unsigned long>(time(nullptr));
  for (const std::string& tic_name : tics) {
    if (kept) {
      TossKept(t, tic_name, log, &number, &block);
    } else {
      Toss(t, tic_name, &number, &block);
    }
  }
  return 0;
}
