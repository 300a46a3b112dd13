/*
 * Tests LineReader and TextWriter over files of a fake host. Reader tests with content go through
 * ReadAll, which reads the same text by both reading methods and demands equal results, so each
 * list of expected lines checks the two at once. Small buffer sizes make line ends and long lines
 * fall across reads. The writer tests compare whole file contents, then force a full disk and a
 * missing file.
 */
#include "core/text_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/fake_host.h"

namespace zam {
namespace {

class TextStreamTest : public ::testing::Test {
 protected:
  std::unique_ptr<File> OpenRead(std::string_view path) {
    IoError error;
    return host_.Open(path, OpenOptions(), &error);
  }
  std::unique_ptr<File> OpenWrite(std::string_view path) {
    OpenOptions o;
    o.access = Access::kWrite;
    o.disposition = Disposition::kCreateAlways;
    IoError error;
    return host_.Open(path, o, &error);
  }
  struct Line {
    std::string text;
    bool crlf;
    bool unterminated;
    bool operator==(const Line&) const = default;
  };
  // Every line of `content`, read through a buffer of `buffer_size` by
  // ReadLine and by ReadLineView, which must give the same.
  std::vector<Line> ReadAll(std::string_view content, size_t buffer_size,
                            size_t max_len = std::string::npos) {
    host_.WriteFile("C:\\T.TXT", content);
    std::vector<Line> lines;
    {
      // In its own block, so the first reader's file is closed before the second opens it.
      LineReader reader(OpenRead("C:\\T.TXT"), buffer_size);
      std::string line;
      while (reader.ReadLine(&line, max_len)) {
        lines.push_back(
            {line, reader.last_was_crlf(), reader.last_unterminated()});
      }
      EXPECT_EQ(reader.error(), IoError::kOk);
    }
    LineReader reader(OpenRead("C:\\T.TXT"), buffer_size);
    std::vector<Line> viewed;
    std::string scratch;
    std::string_view line;
    while (reader.ReadLineView(&line, max_len, &scratch)) {
      // Copied, since the view lasts only until the next read.
      viewed.push_back({std::string(line), reader.last_was_crlf(),
                        reader.last_unterminated()});
    }
    EXPECT_EQ(reader.error(), IoError::kOk);
    EXPECT_EQ(viewed, lines) << "ReadLineView differs from ReadLine";
    return lines;
  }

  FakeHost host_;
  ScopedHost scoped_{&host_};
};

TEST_F(TextStreamTest, LineEndsAtEveryBufferSize) {
  // The CR in "x\ry" has no LF after it and is content. "last" has no line end and must be marked
  // unterminated.
  const std::string content = "Area TEST\r\nFile A.ZIP\nDesc x\ry\r\n\nlast";
  const std::vector<Line> want = {{"Area TEST", true, false},
                                  {"File A.ZIP", false, false},
                                  {"Desc x\ry", true, false},
                                  {"", false, false},
                                  {"last", false, true}};
  // Small buffers put the CR and the LF of a line end in different reads.
  for (size_t buffer : {1, 2, 3, 5, 7, 11, 64, 8192}) {
    SCOPED_TRACE(buffer);
    EXPECT_EQ(ReadAll(content, buffer), want);
  }
}

TEST_F(TextStreamTest, EmptyAndTerminatedFiles) {
  EXPECT_TRUE(ReadAll("", 16).empty());
  EXPECT_EQ(ReadAll("\r\n", 16), (std::vector<Line>{{"", true, false}}));
  EXPECT_EQ(ReadAll("a\n", 16), (std::vector<Line>{{"a", false, false}}));
  // A CR at the very end, without LF, is content.
  EXPECT_EQ(ReadAll("a\r", 16), (std::vector<Line>{{"a\r", false, true}}));
}

TEST_F(TextStreamTest, LongLinesAreCutAndTheRestDiscarded) {
  // Against a limit of 4 these lines are too long by six, one, two and zero characters. The rest
  // of a cut line must not turn up as a line of its own, and the CR LF flag must be right even
  // where the CR lies beyond the cut.
  const std::string content = "0123456789\r\n01234\r\nabcdef\n0123\r\n";
  for (size_t buffer : {1, 3, 4, 8192}) {
    SCOPED_TRACE(buffer);
    EXPECT_EQ(ReadAll(content, buffer, 4),
              (std::vector<Line>{{"0123", true, false},
                                 {"0123", true, false},
                                 {"abcd", false, false},
                                 {"0123", true, false}}));
    // With a limit of 0 there is still one result for each line, with its flags.
    EXPECT_EQ(ReadAll(content, buffer, 0),
              (std::vector<Line>{{"", true, false},
                                 {"", true, false},
                                 {"", false, false},
                                 {"", true, false}}));
  }
}

TEST_F(TextStreamTest, ReadErrorStops) {
  // Without a file each read fails at once; ReadLineView finds an empty buffer and fails through
  // ReadLine.
  LineReader reader(nullptr);
  std::string line;
  EXPECT_FALSE(reader.ReadLine(&line));
  std::string_view view;
  EXPECT_FALSE(reader.ReadLineView(&view, 511, &line));
}

TEST_F(TextStreamTest, WriterTextAndBinaryModes) {
  {
    TextWriter w(OpenWrite("C:\\CRLF.TXT"), /*crlf=*/true);
    w.Write("Area TEST\nFile A.ZIP\n");
    w.Printf("Crc %08X\n", 0xDEADBEEFu);
    w.Write("no end");
    EXPECT_EQ(w.Close(), IoError::kOk);
  }
  EXPECT_EQ(host_.ReadFile("C:\\CRLF.TXT"),
            "Area TEST\r\nFile A.ZIP\r\nCrc DEADBEEF\r\nno end");
  {
    TextWriter w(OpenWrite("C:\\LF.TXT"), /*crlf=*/false);
    w.Write("a\nb\n");
    // Destruction flushes and closes.
  }
  EXPECT_EQ(host_.ReadFile("C:\\LF.TXT"), "a\nb\n");
  EXPECT_EQ(host_.OpenHandles("C:\\LF.TXT"), 0);
}

TEST_F(TextStreamTest, WriterBuffersLargeOutputWhole) {
  std::string want;
  {
    TextWriter w(OpenWrite("C:\\BIG.TXT"), true);
    // The output comes to 53890 bytes against a buffer of 16384, so it is flushed three times on
    // the way and the rest by Close; no line may be lost or doubled at the joins.
    for (int i = 0; i < 5000; ++i) {
      w.Printf("line %d\n", i);
      want += "line " + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(w.Close(), IoError::kOk);
  }
  EXPECT_EQ(host_.ReadFile("C:\\BIG.TXT"), want);
}

TEST_F(TextStreamTest, WriterErrorSticks) {
  // The text takes 18 bytes with its CR LF, so 10 are not enough.
  host_.SetDiskSpace(10);
  TextWriter w(OpenWrite("C:\\FULL.TXT"), true);
  w.Write("0123456789ABCDEF\n");
  EXPECT_EQ(w.Flush(), IoError::kNoSpace);
  // There is room now, but the first error must last through later writes, Flush and Close.
  host_.SetDiskSpace(1000);
  w.Write("more\n");
  EXPECT_EQ(w.Flush(), IoError::kNoSpace);
  EXPECT_EQ(w.Close(), IoError::kNoSpace);
  EXPECT_EQ(w.error(), IoError::kNoSpace);
}

TEST_F(TextStreamTest, WriterWithoutFileFails) {
  TextWriter w(nullptr, true);
  // Only buffered, so the missing file does not show until Close.
  w.Write("x");
  EXPECT_NE(w.Close(), IoError::kOk);
}

TEST_F(TextStreamTest, HostLineEnd) {
  // The fake host is a '\' host; the real one is one on Windows only.
  EXPECT_EQ(HostLineEnd(), "\r\n");
  ScopedHost real(nullptr);
#ifdef _WIN32
  EXPECT_EQ(HostLineEnd(), "\r\n");
#else
  EXPECT_EQ(HostLineEnd(), "\n");
#endif
}

}  // namespace
}  // namespace zam
