// The line reader on any bytes and buffer size: the lines with the line
// ends it reports give back the input, a cut line is a prefix of the uncut
// one, and ReadLineView gives the lines and line ends ReadLine gives.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_stream.h"
#include "platform/host.h"

namespace {

void Check(bool ok) {
  // The trap ends the process whatever the build settings, so the fuzzer records the input as a
  // crash.
  if (!ok) __builtin_trap();
}

// A read-only file over a byte string.
class MemoryFile : public zam::File {
 public:
  // Only a view is kept, so the bytes must outlive the reader that owns this file.
  explicit MemoryFile(std::string_view bytes) : bytes_(bytes) {}
  zam::IoError Read(void* buf, size_t n, size_t* got) override {
    *got = std::min(n, bytes_.size() - pos_);
    // The count is cut to what is left, so pos_ never passes the end and the subtraction cannot
    // wrap. At the end a read succeeds with a count of 0.
    std::memcpy(buf, bytes_.data() + pos_, *got);
    pos_ += *got;
    return zam::IoError::kOk;
  }
  zam::IoError Write(const void*, size_t, size_t*) override {
    return zam::IoError::kAccessDenied;
  }
  // Moving the position fails, so the bytes can be had only front to back through Read.
  zam::IoError Seek(uint64_t) override { return zam::IoError::kIo; }
  zam::IoError SeekToEnd() override { return zam::IoError::kIo; }
  zam::IoError Tell(uint64_t*) override { return zam::IoError::kIo; }
  zam::IoError Size(uint64_t* size) override {
    *size = bytes_.size();
    return zam::IoError::kOk;
  }
  zam::IoError Truncate(uint64_t) override { return zam::IoError::kIo; }
  zam::IoError Sync() override { return zam::IoError::kOk; }
  zam::IoError SetModTime(int64_t) override { return zam::IoError::kIo; }
  zam::IoError LockRegion(uint64_t, uint64_t) override {
    return zam::IoError::kOk;
  }
  zam::IoError UnlockRegion(uint64_t, uint64_t) override {
    return zam::IoError::kOk;
  }
  zam::IoError Close() override { return zam::IoError::kOk; }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// `rebuilt` may be null. It gives back the input only when max_len cuts nothing, since the tail of
// a cut line is lost.
std::vector<std::string> ReadAll(std::string_view bytes, size_t buffer,
                                 size_t max_len, std::string* rebuilt) {
  zam::LineReader reader(std::make_unique<MemoryFile>(bytes), buffer);
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(&line, max_len)) {
    Check(line.size() <= max_len);
    lines.push_back(line);
    if (rebuilt) {
      *rebuilt += line;
      // A last line without a line end adds none: "a\r\nb" is rebuilt as "a", CR LF, "b".
      if (!reader.last_unterminated()) {
        *rebuilt += reader.last_was_crlf() ? "\r\n" : "\n";
      }
    }
  }
  return lines;
}

// Every line with its line end, as ReadLine or ReadLineView reads it.
std::vector<std::string> ReadEnds(std::string_view bytes, size_t buffer,
                                  size_t max_len, bool view) {
  zam::LineReader reader(std::make_unique<MemoryFile>(bytes), buffer);
  std::vector<std::string> lines;
  std::string line;
  std::string scratch;
  std::string_view viewed;
  while (view ? reader.ReadLineView(&viewed, max_len, &scratch)
              : reader.ReadLine(&line, max_len)) {
    // The text is copied before the next call, which may reuse the storage behind the view.
    std::string text = view ? std::string(viewed) : line;
    // The tag makes line ends part of the comparison: "a\r\nb" gives "a|c" and "b|u".
    text += reader.last_unterminated() ? "|u"
            : reader.last_was_crlf()   ? "|c"
                                       : "|n";
    lines.push_back(std::move(text));
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Sizes run from 1 to 17 (16 gives 17, 17 gives 1), so lines and CR LF pairs often straddle two
  // reads.
  const size_t buffer = 1 + data[0] % 17;
  // The limit runs from 0 to 8; at 0 each line comes back empty but must still be counted.
  const size_t max_len = data[1] % 9;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  std::string rebuilt;
  std::vector<std::string> whole =
      ReadAll(bytes, buffer, std::string::npos, &rebuilt);
  Check(rebuilt == bytes);
  std::vector<std::string> cut = ReadAll(bytes, buffer, max_len, nullptr);
  // The rest of a long line is dropped, not returned as another line: with limit 4, "abcdef\n" is
  // the one line "abcd".
  Check(cut.size() == whole.size());
  for (size_t i = 0; i < cut.size() && i < whole.size(); ++i) {
    Check(whole[i].compare(0, cut[i].size(), cut[i]) == 0);
  }
  for (size_t limit : {max_len, std::string::npos}) {
    Check(ReadEnds(bytes, buffer, limit, false) ==
          ReadEnds(bytes, buffer, limit, true));
  }
  return 0;
}
