// The Maximus file base compiled from the lists the real Maximus 3.03
// compiler was given, compared byte for byte with what it wrote, in both
// layouts; on the real host, in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filebase/max_area_data.h"
#include "filebase/max_file_base.h"
#include "filebase/max_file_index.h"
#include "filebase/max_prm.h"
#include "platform/host.h"
#include "support/node_tree.h"

namespace zam {
namespace {

std::string ReadReal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int64_t Utc(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
#ifdef _WIN32
  return _mkgmtime(&tm);
#else
  return timegm(&tm);
#endif
}

// The payload files as the real compiler found them.
struct Payload {
  const char* path;
  size_t size;
  int64_t mtime;
};
const Payload kPayload[] = {
    {"file/upload/UPLOAD1.ZIP", 100, Utc(2024, 6, 1, 8, 0, 0)},
    {"file/util/dos/PKZ204G.EXE", 1000, Utc(1993, 2, 1, 2, 4, 0)},
    {"file/util/dos/ARJ241A.EXE", 2000, Utc(1994, 7, 14, 10, 20, 30)},
    {"file/util/dos/LHA213.EXE", 3000, Utc(1991, 5, 10, 23, 59, 58)},
    {"file/util/dos/LIST94.ZIP", 4000, Utc(1996, 1, 2, 3, 4, 6)},
    {"file/util/dos/FDSHELL.ZIP", 5000, Utc(1995, 12, 31, 18, 30, 0)},
    {"file/util/dos/lowcase.zip", 6000, Utc(1997, 8, 9, 10, 11, 12)},
    {"file/util/dos/README.TXT", 70, Utc(2001, 9, 11, 11, 11, 10)},
    {"file/util/dos/WHATSNEW.TXT", 80, Utc(2002, 2, 2, 20, 2, 2)},
    {"file/util/os2/OS2TOOL.ZIP", 7000, Utc(1998, 3, 4, 5, 6, 8)},
    {"file/util/os2/EMX09D.ZIP", 8000, Utc(1999, 10, 20, 12, 0, 0)},
    {"file/new/NEWGAME.ZIP", 9000, Utc(2025, 1, 15, 9, 30, 0)},
    {"file/new/NEWUTIL.ZIP", 9100, Utc(2025, 2, 16, 16, 45, 20)},
    {"file/free/FREE1.ZIP", 500, Utc(2000, 1, 1, 0, 0, 0)},
    {"file/archive/OLD1.ZIP", 600, Utc(1985, 4, 5, 6, 7, 8)},
};

const char* const kLists[] = {
    "file/upload/files.bbs",   "file/util/dos/files.bbs",
    "file/util/os2/files.bbs", "file/new/files.bbs",
    "file/free/files.bbs",     "file/archive/files.bbs",
    "lists/cdrom.lst",
};

constexpr char kDosDmp[] =
    "177 179-182 184-191 193 195-200 202-204 206-217 219-245 247-253 "
    "255-260 262-273 275-277 279-281 283-292 294-302 304 306-318 320-321 "
    "323 325-361 363 366-385 387 389-392 394-428 430-434 436-524 size "
    "487/525";
constexpr char kDosIdx[] =
    "0-10 14 16-22 24-26 30 32-42 46 49-53 55-57 62 65-74 78 80-86 94 "
    "96-102 110 112-118 120-122 126 128-138 142 144-159 size 144/160";
constexpr char kCdromDmp[] =
    "42 44-53 55-75 77-87 90-115 117-128 130-157 size 158/141";
constexpr char kMaxFiles[] =
    "0-10 14 16-26 28 32-42 44 46 49-58 60 62 64-66 76 84 94 100 110 "
    "112-121 124 129-133 135-137 142 145-154 158 160-166 174 176-182 188 "
    "190 195-198 206 208-213 220 222 238 240-246 248-250 252 256-266 270 "
    "288-303 size 288/304";

// The compiled files, beside the real ones, with the bytes where ours
// differ ("" for none). Why they differ:
//  - every record of a file found on disk: its second stamp (the upload
//    date) is the moment the payload was made, which the Unix compiler took
//    from st_ctime; no creation time is known here, so ours is the last
//    write (dat 30-33 / 32-35 of each record);
//  - util/dos: "*.TXT" is one entry here and two files (README.TXT,
//    WHATSNEW.TXT) there, which shifts every record, text and index entry
//    after it; LIST94.ZIP's "[12]" counter is part of the description here
//    and flag 0x40 with a download count of 12 there; LOWCASE.ZIP was not
//    found there (a case-sensitive look) and is found here;
//  - util/os2: the same for EMX09D.ZIP's "(3)" counter, and its "+" line,
//    which is no continuation of our MultiLineDesc "|" and so is dropped;
//  - free (Type DateManual): the real compiler still takes size and date
//    from the disk; a trusted list stores zeros here;
//  - cdrom (Type DateList): "12-31-1994 2,048" (a four-digit year, the
//    size after it with a comma) is no size and date column here, so it
//    stays in GAME2.ZIP's description; GAME3.ZIP, without the columns, is
//    flagged missing (0x02) there;
//  - maxfiles.idx: the util/dos entries above, and OS2TOOL.ZIP of areas 2
//    and 3 in the order of their area numbers here.
struct Output {
  const char* path;
  const char* dos_differences;
  const char* unix_differences;
};
const Output kOutputs[] = {
    {"file/upload/files.dat", "30-33", "32-35"},
    {"file/upload/files.dmp", "", ""},
    {"file/upload/files.idx", "", ""},
    {"file/util/dos/files.dat",
     "30-33 94-97 158-161 270 272 278 286-289 336 350-353 362 398 400 "
     "410-419 426 448-457 462 464 474-482 490 512-514 516-523 528 538-547 "
     "554 558-559 576-639 size 576/640",
     "32-35 100-103 168-171 286 288 296 304-307 356 372-375 384 422 424 "
     "436-445 452 476-485 490 492 504-512 520 544-546 548-555 560 572-581 "
     "588 592-593 612-679 size 612/680"},
    {"file/util/dos/files.dmp", kDosDmp, kDosDmp},
    {"file/util/dos/files.idx", kDosIdx, kDosIdx},
    {"file/util/os2/files.dat", "30-33 78 80 86 94-97",
     "32-35 82 84 92 100-103"},
    {"file/util/os2/files.dmp", "51 53-55 57-79 81-126 size 102/127",
     "51 53-55 57-79 81-126 size 102/127"},
    {"file/util/os2/files.idx", "", ""},
    {"file/new/files.dat", "30-33 94-97", "32-35 100-103"},
    {"file/new/files.dmp", "", ""},
    {"file/new/files.idx", "", ""},
    {"file/free/files.dat", "26-27 30-35", "28-29 32-37"},
    {"file/free/files.dmp", "", ""},
    {"file/free/files.idx", "", ""},
    {"lists/cdrom.dat", "80 90-91 94-95 99 142 144 170",
     "84 96-97 100-101 105 150 152 180"},
    {"lists/cdrom.dmp", kCdromDmp, kCdromDmp},
    {"lists/cdrom.idx", "", ""},
    {"maxfiles.idx", kMaxFiles, kMaxFiles},
};

// Offsets where our bytes differ from the real ones, as "a-b" ranges.
std::string Differences(const std::string& ours, const std::string& real) {
  std::string out;
  const size_t n = std::max(ours.size(), real.size());
  for (size_t i = 0; i < n;) {
    const bool same = i < ours.size() && i < real.size() && ours[i] == real[i];
    if (same) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n &&
           !(j < ours.size() && j < real.size() && ours[j] == real[j])) {
      ++j;
    }
    out += (out.empty() ? "" : " ") + std::to_string(i) +
           (j - 1 > i ? "-" + std::to_string(j - 1) : "");
    i = j;
  }
  if (ours.size() != real.size()) {
    out += " size " + std::to_string(ours.size()) + "/" +
           std::to_string(real.size());
  }
  return out;
}

class MaxFileBaseRealDataTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const char* shared = testing::SharedDir();
    if (shared == nullptr) GTEST_SKIP() << "no shared directory";
    base_ = std::string(shared) + "/realdata/maximus/";
    real_ = base_ + GetParam() + "/";
    if (ReadReal(real_ + "max.prm").empty()) GTEST_SKIP() << "no real data";
    tree_.Write("max.prm", ReadReal(real_ + "max.prm"));
    tree_.Write("farea.dat", ReadReal(real_ + "farea.dat"));
    for (const char* list : kLists) {
      tree_.Write(list, ReadReal(base_ + "input/" + list));
    }
    for (const Payload& p : kPayload) {
      tree_.Write(p.path, std::string(p.size, 'x'));
      ASSERT_EQ(CurrentHost().SetModTime(tree_.Path(p.path), p.mtime),
                IoError::kOk);
    }
  }

  std::string base_;
  std::string real_;
  testing::NodeTree tree_;
};

TEST_P(MaxFileBaseRealDataTest, CompilesTheRealListsToTheRealBytes) {
  MaxPrmFile prm;
  ASSERT_EQ(prm.Load(tree_.Path("max.prm")), MaxPrmResult::kOk);
  FileBaseLocation where = FileBaseLocationOf(prm);
  // Max.Prm names everything relative to the system directory "./".
  where.system_path = tree_.root() + "/";
  where.area_data = tree_.Path("farea.dat");
  where.max_files_idx = tree_.Path("maxfiles.idx");
  where.unifiles_idx = tree_.Path("unifiles.idx");
  const unsigned mode = (prm.flags() & kMaxPrmCheckFilesDefault)
                            ? unsigned{kFileBaseCheckByDefault}
                            : 0u;

  // The real compiler was run with MultiLineDesc-style "|" continuations
  // joined into one line.
  FileBaseUpdater updater(ContinuationStyle{13, '|'}, kUniqueDmpLine);
  EXPECT_EQ(updater.Update(where, mode), FileBaseUpdater::Result::kOk);

  const bool dos = std::string(GetParam()) == "dos-layout";
  for (const Output& out : kOutputs) {
    SCOPED_TRACE(out.path);
    ASSERT_TRUE(tree_.Exists(out.path));
    EXPECT_EQ(Differences(tree_.Read(out.path), ReadReal(real_ + out.path)),
              dos ? out.dos_differences : out.unix_differences);
  }
  // Unifiles.Idx, which Maximus 3.03 never writes: one entry per name, the
  // lowest area number.
  std::vector<MaxIndexEntry> uni = DecodeIndex(tree_.Read("unifiles.idx"));
  std::vector<MaxIndexEntry> all = DecodeIndex(tree_.Read("maxfiles.idx"));
  EXPECT_EQ(uni.size(), all.size() - 1);  // OS2TOOL.ZIP is in two areas
  for (const MaxIndexEntry& e : uni) {
    if (e.Name() == "OS2TOOL.ZIP") {
      EXPECT_EQ(e.area, 2);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MaxFileBaseRealDataTest,
                         ::testing::Values("dos-layout", "unix-x86_64"),
                         [](const auto& info) {
                           // "dos-layout" -> "dos_layout"
                           std::string name = std::string(info.param);
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace zam
