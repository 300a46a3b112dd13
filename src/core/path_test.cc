/*
 * Checks the path functions on tables and single calls, with DOS and slash paths side by side. The
 * fake host matters where a path shows no separator of its own, and for SamePath, whose relative
 * forms need a current directory.
 */
#include "core/path.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_host.h"

namespace zam {
namespace {

// The fake host's separator is '\', so tests can tell the path's own
// separator from the host's.
class PathTest : public ::testing::Test {
 protected:
  // Declared before scoped_, which takes its address and is destroyed first.
  FakeHost host_;
  ScopedHost scoped_{&host_};
};

TEST_F(PathTest, ChangeExtension) {
  // Only the last dot of the name counts: "A.B.TIC" becomes "A.B.BAD". A dot in a directory does
  // not, so "C:\X.Y\zam" gets the new extension appended. A lone final dot is an extension too,
  // and an empty `ext` removes the old one with its dot.
  struct Case {
    const char* path;
    const char* ext;
    const char* want;
  } cases[] = {
      {"C:\\X\\zam.cfg", ".BSY", "C:\\X\\zam.BSY"},
      {"C:\\X.Y\\zam", ".BSY", "C:\\X.Y\\zam.BSY"},
      {"/srv/fido.d/zam", ".BSY", "/srv/fido.d/zam.BSY"},
      {"/srv/fido/zam.cfg", ".SAV", "/srv/fido/zam.SAV"},
      {"zam.cfg", ".FWD", "zam.FWD"},
      {"C:zam.cfg", ".BAK", "C:zam.BAK"},
      {"C:\\IN\\A.B.TIC", ".BAD", "C:\\IN\\A.B.BAD"},
      {"C:\\IN\\A.", ".BAD", "C:\\IN\\A.BAD"},
      {"C:\\IN\\files.bbs", "", "C:\\IN\\files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ChangeExtension(c.path, c.ext), c.want);
  }
}

TEST_F(PathTest, AddAndHasExtension) {
  EXPECT_EQ(AddExtension("C:\\X\\zam", ".cfg"), "C:\\X\\zam.cfg");
  // An extension that is there stays, whatever it is.
  EXPECT_EQ(AddExtension("C:\\X\\zam.ctl", ".cfg"), "C:\\X\\zam.ctl");
  EXPECT_EQ(AddExtension("C:\\X.D\\zam", ".cfg"), "C:\\X.D\\zam.cfg");
  EXPECT_TRUE(HasExtension("a/b.c"));
  EXPECT_FALSE(HasExtension("a.b/c"));
  EXPECT_FALSE(HasExtension(""));
}

TEST_F(PathTest, NameAndDirectoryParts) {
  // `dir` and `name` joined give `path` again in each case; the directory keeps its separator, or
  // the ':' of a drive.
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  } cases[] = {
      {"C:\\IN\\A.TIC", "C:\\IN\\", "A.TIC"},
      {"/srv/in/a.tic", "/srv/in/", "a.tic"},
      {"C:\\IN/mixed\\A.TIC", "C:\\IN/mixed\\", "A.TIC"},
      {"C:A.TIC", "C:", "A.TIC"},
      {"A.TIC", "", "A.TIC"},
      {"C:\\IN\\", "C:\\IN\\", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryPart(c.path), c.dir);
    EXPECT_EQ(FileNamePart(c.path), c.name);
  }
}

TEST_F(PathTest, StripAndAddBackslash) {
  EXPECT_EQ(StripBackslash("C:\\IN\\"), "C:\\IN");
  EXPECT_EQ(StripBackslash("/srv/in/"), "/srv/in");
  EXPECT_EQ(StripBackslash("C:\\IN\\\\"), "C:\\IN\\");  // one only
  EXPECT_EQ(StripBackslash("C:\\"), "C:\\");
  EXPECT_EQ(StripBackslash("\\"), "\\");
  EXPECT_EQ(StripBackslash("/"), "/");
  EXPECT_EQ(StripBackslash("C:\\IN"), "C:\\IN");
  EXPECT_EQ(StripBackslash(""), "");

  // The separator added follows the path's own style.
  EXPECT_EQ(AddBackslash("C:\\IN"), "C:\\IN\\");
  EXPECT_EQ(AddBackslash("/srv/in"), "/srv/in/");
  EXPECT_EQ(AddBackslash("/srv/in/"), "/srv/in/");
  EXPECT_EQ(AddBackslash("C:"), "C:\\");
  EXPECT_EQ(AddBackslash("in"), "in\\");  // no separator: the host's
  EXPECT_EQ(AddBackslash(""), "");
}

TEST_F(PathTest, JoinPath) {
  EXPECT_EQ(JoinPath("C:\\AREA\\", "A.ZIP"), "C:\\AREA\\A.ZIP");
  EXPECT_EQ(JoinPath("C:\\AREA", "A.ZIP"), "C:\\AREA\\A.ZIP");
  EXPECT_EQ(JoinPath("/srv/area", "a.zip"), "/srv/area/a.zip");
  // No separator: "C:\A.ZIP" would be in the root instead of the drive's current directory.
  EXPECT_EQ(JoinPath("C:", "A.ZIP"), "C:A.ZIP");
  EXPECT_EQ(JoinPath("", "A.ZIP"), "A.ZIP");
}

TEST_F(PathTest, SeparatorOf) {
  EXPECT_EQ(PathSeparatorOf("/a\\b"), '\\');
  // The last separator decides in a mixed path.
  EXPECT_EQ(PathSeparatorOf("C:\\a/b"), '/');
  EXPECT_EQ(PathSeparatorOf("C:"), '\\');
  EXPECT_EQ(PathSeparatorOf("name"), host_.Separator());
}

TEST_F(PathTest, SamePathIgnoresCaseSeparatorsAndRelativeForms) {
  // Lets the relative "IN\A.ZIP" below stand for "C:\FIDO\IN\A.ZIP".
  host_.SetCurrentDirectory("C:\\FIDO\\");
  EXPECT_TRUE(SamePath("C:\\FIDO\\IN\\A.ZIP", "c:\\fido\\in\\a.zip"));
  EXPECT_TRUE(SamePath("C:\\FIDO\\IN\\A.ZIP", "IN\\A.ZIP"));
  EXPECT_TRUE(SamePath("C:/FIDO/IN/A.ZIP", "C:\\FIDO\\IN\\A.ZIP"));
  EXPECT_TRUE(SamePath("C:\\FIDO\\IN\\", "C:\\FIDO\\IN"));
  EXPECT_TRUE(SamePath("C:\\FIDO\\X\\..\\IN", "C:\\FIDO\\IN"));
  // The same name in another directory or on another drive is not the same path.
  EXPECT_FALSE(SamePath("C:\\FIDO\\IN\\A.ZIP", "C:\\FIDO\\A.ZIP"));
  EXPECT_FALSE(SamePath("C:\\FIDO\\IN\\A.ZIP", "D:\\FIDO\\IN\\A.ZIP"));
}

}  // namespace
}  // namespace zam
