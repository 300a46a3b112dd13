/*
 * Checks that the ways of computing the CRC match fixed values and the byte-at-a-time loop, and
 * that FileCrc32 gives the right value or fails without touching its output. Implementations()
 * gathers the variants this CPU can run, and the tests of the CRC functions loop over that list.
 * The file tests go through a WatchedHost, which wraps opened handles in a WatchedFile; its hook
 * runs before each read and can fail it or probe the host meanwhile. A test must set read_hook
 * before calling FileCrc32, because Open copies it into the handle.
 */
#include "core/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

using CrcFunction = std::function<uint32_t(uint32_t, const void*, size_t)>;

// One variant under test. The crc function takes a starting value, so the same entry serves whole
// and continued checksums, and the name labels failures.
struct Implementation {
  std::string name;
  CrcFunction crc;
};

constexpr Crc32Method kMethods[] = {
    Crc32Method::kSlicing, Crc32Method::kClmul128, Crc32Method::kClmul256,
    Crc32Method::kClmul512};

// Every way of computing the CRC that this CPU can run: the public entry
// points and each method forced.
std::vector<Implementation> Implementations() {
  std::vector<Implementation> all = {
      {"Crc32Update", Crc32Update},
      {"Crc32Slicing", Crc32Slicing},
      {"Crc32Bytewise", Crc32Bytewise},
  };
  for (Crc32Method method : kMethods) {
    // Crc32UpdateWith needs an available method; forcing another could execute instructions this
    // CPU does not have.
    if (!Crc32MethodAvailable(method)) continue;
    all.push_back({std::string("Crc32UpdateWith ") + Crc32MethodName(method),
                   [method](uint32_t crc, const void* data, size_t n) {
                     return Crc32UpdateWith(method, crc, data, n);
                   }});
  }
  return all;
}

// Bytes without a repeating pattern, the same on every run.
std::string Noise(size_t n, uint32_t seed) {
  // The standard fixes the sequence of mt19937 for a given seed; each byte keeps the low 8 bits of
  // one draw.
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The yardstick for the other variants. KnownValues ties this loop itself to fixed numbers, so
// agreeing with it means more than being wrong together.
uint32_t Reference(std::string_view bytes, uint32_t crc = 0) {
  return Crc32Bytewise(crc, bytes.data(), bytes.size());
}

TEST(Crc32Test, KnownValues) {
  // Values as zlib's crc32() gives them; the long ones go through the
  // folding paths.
  struct Case {
    std::string bytes;
    uint32_t crc;
  };
  std::string ramp(4096, '\0');
  for (size_t i = 0; i < ramp.size(); ++i) {
    // Gives 7, 38, 69 and so on, modulo 256. As 31 is odd, all 256 byte values occur before the
    // pattern repeats.
    ramp[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  }
  const Case cases[] = {
      {"", 0x00000000},
      {"a", 0xE8B7BE43},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
      {std::string(32, '\0'), 0x190A55AD},
      {std::string(32, '\xFF'), 0xFF6CAB0B},
      {ramp, 0x5D1C4EE3},
      {std::string(1000000, 'a'), 0xDC25BFBC},
  };
  for (const Implementation& impl : Implementations()) {
    for (const Case& c : cases) {
      EXPECT_EQ(impl.crc(0, c.bytes.data(), c.bytes.size()), c.crc)
          << impl.name << " over " << c.bytes.size() << " bytes";
    }
  }
}

TEST(Crc32Test, MethodsAgreeAtEveryLengthAndAlignment) {
  // Offsets up to 63 put the data at every position against a 64-byte
  // register load; lengths cross every method's thresholds (64 and 256
  // bytes) and every tail its folding steps (256, 64, 32, 16 bytes) leave.
  const std::string data = Noise(64 + (1 << 20) + 64, 1);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 600; ++n) lengths.push_back(n);
  for (size_t n :
       {767, 768, 769, 1023, 1024, 1025, 4095, 4096, 4097, 65549, 1 << 20}) {
    lengths.push_back(n);
  }
  const std::vector<Implementation> impls = Implementations();
  for (Crc32Method method : kMethods) {
    if (!Crc32MethodAvailable(method)) {
      std::printf("  not checked, not on this CPU: %s\n",
                  Crc32MethodName(method));
    }
  }
  // With start 0 the internal register begins as all ones, so a path that ignored the incoming CRC
  // and assumed that would still pass; the second value exposes it.
  for (uint32_t start : {0u, 0xDEADBEEFu}) {
    for (size_t offset = 0; offset < 64; ++offset) {
      for (size_t n : lengths) {
        // The two longest lengths run only at offsets 5, 21, 37 and 53.
        if (n > 4097 && offset % 16 != 5) continue;  // keeps the test quick
        // The furthest read, offset 63 plus 1 << 20 bytes, stays inside the buffer thanks to its
        // 128 spare bytes.
        const char* p = data.data() + offset;
        const uint32_t want = Crc32Bytewise(start, p, n);
        for (const Implementation& impl : impls) {
          // ASSERT ends the test at the first mismatch; EXPECT could print a failure for each of
          // many thousands of combinations.
          ASSERT_EQ(impl.crc(start, p, n), want)
              << impl.name << ", offset " << offset << " length " << n
              << " start " << start;
        }
      }
    }
  }
}

TEST(Crc32Test, ContinuesAcrossAnySplit) {
  const std::string data = Noise(1500, 2);
  const uint32_t whole = Reference(data);
  for (const Implementation& impl : Implementations()) {
    // Splits 0 and 1500 make one of the calls empty. At split 100 a folding method folds 96 bytes
    // and leaves 4 to the tables, then folds 1392 of the remaining 1400 and leaves 8.
    for (size_t split = 0; split <= data.size(); ++split) {
      const uint32_t first = impl.crc(0, data.data(), split);
      EXPECT_EQ(impl.crc(first, data.data() + split, data.size() - split),
                whole)
          << impl.name << ", split at " << split;
    }
  }
}

TEST(Crc32Test, NullDataOfLengthZero) {
  for (const Implementation& impl : Implementations()) {
    // With no bytes the complements on entry and exit cancel out, so the starting value returns
    // and the null pointer is never read.
    EXPECT_EQ(impl.crc(0x12345678, nullptr, 0), 0x12345678u) << impl.name;
  }
}

// A file whose reads can be watched and made to fail; everything else goes
// to the wrapped handle.
class WatchedFile : public File {
 public:
  // Called before every read with the number of reads done so far; a
  // result other than kOk fails that read.
  using ReadHook = std::function<IoError(int reads)>;

  WatchedFile(std::unique_ptr<File> file, ReadHook hook)
      : file_(std::move(file)), hook_(std::move(hook)) {}

  IoError Read(void* buf, size_t n, size_t* got) override {
    // The post-increment passes 0 for the first read. An injected error returns before the wrapped
    // file is touched, so its position and *got stay as they were.
    const IoError injected = hook_(reads_++);
    if (injected != IoError::kOk) return injected;
    return file_->Read(buf, n, got);
  }
  IoError Write(const void* buf, size_t n, size_t* put) override {
    return file_->Write(buf, n, put);
  }
  IoError Seek(uint64_t offset) override { return file_->Seek(offset); }
  IoError SeekToEnd() override { return file_->SeekToEnd(); }
  IoError Tell(uint64_t* offset) override { return file_->Tell(offset); }
  IoError Size(uint64_t* size) override { return file_->Size(size); }
  IoError Truncate(uint64_t size) override { return file_->Truncate(size); }
  IoError Sync() override { return file_->Sync(); }
  IoError SetModTime(int64_t mtime) override {
    return file_->SetModTime(mtime);
  }
  IoError LockRegion(uint64_t offset, uint64_t len) override {
    return file_->LockRegion(offset, len);
  }
  IoError UnlockRegion(uint64_t offset, uint64_t len) override {
    return file_->UnlockRegion(offset, len);
  }
  IoError Close() override { return file_->Close(); }

 private:
  // Destroyed together with the wrapper. FileCrc32 does not call Close(), so the OpenHandles
  // checks rely on this chain to release the real handle.
  std::unique_ptr<File> file_;
  ReadHook hook_;
  int reads_ = 0;
};

// A FakeHost whose opened files run `read_hook` before each read.
class WatchedHost : public FakeHost {
 public:
  std::unique_ptr<File> Open(std::string_view path, const OpenOptions& options,
                             IoError* error) override {
    std::unique_ptr<File> file = FakeHost::Open(path, options, error);
    // A failed open passes on with the error FakeHost reported. Without a hook the bare handle is
    // returned, since calling an empty std::function would throw.
    if (file == nullptr || !read_hook) return file;
    return std::make_unique<WatchedFile>(std::move(file), read_hook);
  }

  // Copied into each file at Open, so changing it affects later opens only. Locals a hook captures
  // by reference must outlive the files that use it.
  WatchedFile::ReadHook read_hook;
};

class FileCrc32Test : public ::testing::Test {
 protected:
  static constexpr const char* kPath = "C:\\FILES\\IN\\NODELIST.Z12";
  // Preset in crc_ so that a failing call that still wrote its output would be noticed.
  static constexpr uint32_t kUntouched = 0xA5A5A5A5;

  WatchedHost host_;
  // Declared after host_, whose address it takes; members are destroyed in reverse order, so it
  // goes before the host does.
  ScopedHost scoped_{&host_};
  uint32_t crc_ = kUntouched;
};

TEST_F(FileCrc32Test, CrcOfWholeFileAtBlockBoundaries) {
  constexpr size_t kBlock = kFileCrc32BlockSize;
  for (size_t size : {size_t{0}, size_t{1}, size_t{9}, kBlock - 1, kBlock,
                      kBlock + 1, 3 * kBlock + 77}) {
    const std::string content = Noise(size, static_cast<uint32_t>(size));
    host_.WriteFile(kPath, content);
    // Reset so that the result for the previous size cannot be mistaken for this one.
    crc_ = kUntouched;
    ASSERT_TRUE(FileCrc32(kPath, &crc_)) << size << " bytes";
    EXPECT_EQ(crc_, Reference(content)) << size << " bytes";
    EXPECT_EQ(host_.OpenHandles(kPath), 0) << size << " bytes";
  }
}

TEST_F(FileCrc32Test, NameInOtherLetterCase) {
  host_.WriteFile(kPath, "123456789");
  ASSERT_TRUE(FileCrc32("c:\\files\\in\\nodelist.z12", &crc_));
  EXPECT_EQ(crc_, 0xCBF43926u);
}

TEST_F(FileCrc32Test, FailsWhenFileCannotBeOpened) {
  EXPECT_FALSE(FileCrc32(kPath, &crc_));  // missing
  EXPECT_EQ(crc_, kUntouched);

  host_.WriteFile(kPath, "123456789");
  // The file exists by now, so the failure comes from the injected sharing violation and not from
  // a missing file.
  host_.FailOpen(kPath, IoError::kSharingViolation, 1);
  EXPECT_FALSE(FileCrc32(kPath, &crc_));
  EXPECT_EQ(crc_, kUntouched);
}

TEST_F(FileCrc32Test, FailsAndClosesWhenAReadFails) {
  // The first block reads fine; the second read fails.
  host_.WriteFile(kPath, Noise(2 * kFileCrc32BlockSize + 5, 3));
  host_.read_hook = [](int reads) {
    // Counting starts at 0, so 1 is the second read. By then one block has been summed, yet crc_
    // must stay untouched because FileCrc32 stores its result only after reaching the end.
    return reads == 1 ? IoError::kIo : IoError::kOk;
  };
  EXPECT_FALSE(FileCrc32(kPath, &crc_));
  EXPECT_EQ(crc_, kUntouched);
  EXPECT_EQ(host_.OpenHandles(kPath), 0);
}

TEST_F(FileCrc32Test, WritersAreRefusedWhileReading) {
  host_.WriteFile(kPath, Noise(kFileCrc32BlockSize + 1, 4));
  int reads = 0;
  int refused = 0;
  host_.read_hook = [this, &reads, &refused](int) {
    ++reads;
    OpenOptions writer;
    writer.access = Access::kWrite;
    writer.disposition = Disposition::kOpenExisting;
    IoError error = IoError::kOk;
    // Naming FakeHost::Open bypasses the override, so the probing handle is not itself wrapped
    // with this hook.
    if (host_.FakeHost::Open(kPath, writer, &error) == nullptr &&
        error == IoError::kSharingViolation) {
      ++refused;
    }
    return IoError::kOk;
  };
  ASSERT_TRUE(FileCrc32(kPath, &crc_));
  EXPECT_EQ(reads, 3);  // two blocks and the end
  // A refusal at each read, including the last one that finds the end, shows that writers stay
  // locked out for the whole pass.
  EXPECT_EQ(refused, reads);
  EXPECT_EQ(host_.OpenHandles(kPath), 0);
}

}  // namespace
}  // namespace zam
