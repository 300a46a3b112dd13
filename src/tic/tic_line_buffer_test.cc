/*
 * Checks that TicLineBuffer never grows past its capacity and that its lines can be split apart
 * again. The parameterized test brings a buffer to a chosen length with Assign, appends one line
 * and compares the new length with a worked-out value. The last test passes several lines through
 * Append and back through ForEachTicLine.
 */
#include "tic/tic_line_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zam {
namespace {

struct AppendCase {
  const char* name;
  size_t capacity;
  size_t filled;     // characters already in the buffer (one line)
  size_t line_size;  // length of the line appended
  // Below C - 2 this is filled + min(C - 2 - filled, line_size) + 1 for the LF: 2000 filled and a
  // line of 100 give 2000 + 46 + 1 = 2047. From C - 2 on it equals `filled`.
  size_t expected;   // length afterwards
};

// Failure messages name the case, not its bytes.
void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

class TicLineBufferAppendTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(TicLineBufferAppendTest, KeepsCapacityAndEndsEveryLineWithLf) {
  const AppendCase& c = GetParam();
  TicLineBuffer buffer(c.capacity);
  // Assign adds no LF of its own, so the LF is part of the count. The guard keeps filled - 1 from
  // wrapping around at zero.
  if (c.filled > 0) buffer.Assign(std::string(c.filled - 1, 'a') + "\n");
  ASSERT_EQ(buffer.size(), c.filled);
  // A copy, since text() is a view into the buffer that the append below changes.
  const std::string before(buffer.text());
  EXPECT_EQ(AppendTicLine(buffer, std::string(c.line_size, 'x')), c.expected);
  EXPECT_EQ(buffer.size(), c.expected);
  EXPECT_LE(buffer.size(), c.capacity - 1);
  // The old content stays; anything added ends with LF.
  EXPECT_EQ(buffer.text().substr(0, before.size()), before);
  if (buffer.size() > before.size()) {
    EXPECT_EQ(buffer.text().back(), '\n');
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TicLineBufferAppendTest,
    ::testing::Values(AppendCase{"EmptyGetsLinePlusLf", 2048, 0, 10, 11},
                      AppendCase{"EmptyLineIsJustLf", 2048, 0, 0, 1},
                      AppendCase{"FitsExactly", 2048, 0, 2046, 2047},
                      AppendCase{"CutLineStillEndsWithLf", 2048, 0, 5000, 2047},
                      AppendCase{"CutAfterContent", 2048, 2000, 100, 2047},
                      AppendCase{"FullAtCapacityMinusTwo", 2048, 2046, 5, 2046},
                      AppendCase{"FullAtCapacityMinusOne", 2048, 2047, 5, 2047},
                      AppendCase{"OneCharacterLeft", 2048, 2045, 5, 2047},
                      AppendCase{"SeenbyCapacity", 8096, 8000, 200, 8095}),
    [](const auto& info) { return std::string(info.param.name); });

// The empty line is stored as a lone LF and must come back as an empty string, not vanish. The
// callback copies what it gets because the views point into the buffer.
TEST(TicLineBufferTest, LinesComeBackInOrder) {
  TicLineBuffer buffer(kTicLinesCapacity);
  buffer.Append("Path 2:5020/1 1 x");
  buffer.Append("");
  buffer.Append("Path 2:5020/2 2 y");
  std::vector<std::string> lines;
  ForEachTicLine(buffer.text(),
                 [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(lines, (std::vector<std::string>{"Path 2:5020/1 1 x", "",
                                             "Path 2:5020/2 2 y"}));
}

}  // namespace
}  // namespace zam
