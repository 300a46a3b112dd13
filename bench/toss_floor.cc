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
// With --kept, each link also makes the calls zam keeps on purpose, bare:
// the directory stat()s its case lookups make after a create and around
// the flag's removal, the flag's process id, the flow file's exclusive
// flock and deny-all record lock with the fstat() that sees whether the
// file still has its name, and the "Sent-to" log line. What zam costs
// beyond that is its own work.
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

}  // namespace

int main(int argc, char** argv) {
  const bool kept = argc == 4 && std::strcmp(argv[3], "--kept") == 0;
  if (argc != 3 && !kept) {
    std::fprintf(stderr, "usage: toss_floor <root> <links> [--kept]\n");
    return 2;
  }
  const std::string root = argv[1];
  const int links = std::atoi(argv[2]);
  const std::string inbound = root + "/inbound/";
  const std::string tichold = root + "/tichold/";
  const std::string outbound = root + "/outbound/";

  std::vector<std::string> tics;
  DIR* dir = opendir(inbound.c_str());
  if (!dir) Die(inbound);
  while (dirent* e = readdir(dir)) {
    size_t len = std::strlen(e->d_name);
    if (len > 4 && strcasecmp(e->d_name + len - 4, ".TIC") == 0)
      tics.emplace_back(e->d_name);
  }
  closedir(dir);

  int log = -1;
  if (kept) {
    log = open((root + "/floor.log").c_str(), O_WRONLY | O_APPEND | O_CREAT,
               0644);
    if (log < 0) Die(root + "/floor.log");
  }
  struct stat dir_st;
  const std::string pid = std::to_string(getpid()) + "\n";
  std::vector<char> block(128 * 1024);
  unsigned long number = static_cast<unsigned long>(time(nullptr));
  char name[64];
  for (const std::string& tic_name : tics) {
    const std::string tic_path = inbound + tic_name;
    const std::string tic = ReadAll(tic_path);
    std::string area(Value(tic, "Area"));
    for (char& c : area) c = static_cast<char>(std::tolower(c));
    const std::string file(Value(tic, "File"));
    const std::string file_path = inbound + file;
    const std::string area_dir = root + "/areas/" + area + "/";

    int fd = open(file_path.c_str(), O_RDONLY);
    if (fd < 0) Die(file_path);
    while (read(fd, block.data(), block.size()) > 0) {
    }
    close(fd);

    // What a forwarded TIC holds: the received lines, a Path line and one
    // Seenby line per recipient.
    std::string body = tic;
    body += "Path 2:5020/1 1700000000 Tue Nov 14 22:13:20 2023 UTC\r\n";
    for (int i = 0; i < links; ++i) {
      std::snprintf(name, sizeof name, "Seenby 2:5020/%d\r\n", 100 + i);
      body += name;
    }
    const std::string area_file = area_dir + file;
    for (int i = 0; i < links; ++i) {
      std::snprintf(name, sizeof name, "139c%04x", 100 + i);
      const std::string flag = outbound + name + ".bsy";
      const std::string flow = outbound + name + ".flo";
      int bsy = open(flag.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (bsy < 0) Die(flag);
      if (kept) {
        stat(outbound.c_str(), &dir_st);
        WriteAll(bsy, pid, flag);
      }
      close(bsy);

      std::string out_tic;
      int tfd = -1;
      while (tfd < 0) {
        std::snprintf(name, sizeof name, "TK%06lu.TIC", number++ % 1000000);
        out_tic = tichold + name;
        tfd = open(out_tic.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (tfd < 0 && errno != EEXIST) Die(out_tic);
      }
      if (kept) stat(tichold.c_str(), &dir_st);
      WriteAll(tfd, body, out_tic);
      close(tfd);

      const std::string lines = area_file + "\r\n^" + out_tic + "\r\n";
      if (kept) {
        int ffd = open(flow.c_str(), O_RDWR | O_APPEND | O_CREAT, 0644);
        if (ffd < 0) Die(flow);
        struct flock mark = {};
        mark.l_type = F_RDLCK;
        mark.l_whence = SEEK_SET;
        mark.l_start = INT64_MAX - 1;
        mark.l_len = 1;
        if (flock(ffd, LOCK_EX | LOCK_NB) != 0 ||
            fcntl(ffd, F_OFD_SETLK, &mark) != 0 || fstat(ffd, &dir_st) != 0)
          Die(flow);
        WriteAll(ffd, lines, flow);
        close(ffd);
        std::snprintf(name, sizeof name,
                      "* 19 Dec 10:01:43 ZAM  Sent-to "
                      "2:5020/%d.0\n",
                      100 + i);
        WriteAll(log, name, "log");
        stat(outbound.c_str(), &dir_st);
      } else {
        Append(flow, lines);
      }
      unlink(flag.c_str());
      if (kept) stat(outbound.c_str(), &dir_st);
    }

    if (rename(file_path.c_str(), area_file.c_str()) != 0) Die(area_file);
    std::string entry = file;
    entry.resize(std::max<size_t>(entry.size() + 1, 13), ' ');
    entry += Value(tic, "Desc");
    entry += "\r\n";
    Append(area_dir + "files.bbs", entry);
    unlink(tic_path.c_str());
  }
  return 0;
}
