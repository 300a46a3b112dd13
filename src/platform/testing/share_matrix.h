// The sharing rules every host keeps between two opens of one file, as a
// table for the host tests: what the first open holds against what the
// second asks for.
#ifndef ZAM_PLATFORM_TESTING_SHARE_MATRIX_H_
#define ZAM_PLATFORM_TESTING_SHARE_MATRIX_H_

#include <ostream>
#include <string>
#include <vector>

#include "platform/host.h"

namespace zam {

struct ShareCase {
  Access held_access;
  Share held_share;
  Access new_access;
  Share new_share;
  bool conflict;  // the second open fails with kSharingViolation
};

// Deny-none opens hold nothing; a deny-write reader keeps out writers and
// deny-all; a deny-write writer keeps out everything but deny-none
// readers; deny-all keeps out everything.
inline std::vector<ShareCase> ShareMatrix() {
  constexpr Access R = Access::kRead;
  constexpr Access W = Access::kWrite;
  constexpr Access RW = Access::kReadWrite;
  constexpr Share DN = Share::kDenyNone;
  constexpr Share DW = Share::kDenyWrite;
  constexpr Share DA = Share::kDenyAll;
  return {
      {R, DN, R, DN, false},  {W, DN, W, DN, false}, {W, DN, RW, DA, false},
      {R, DW, R, DN, false},  {R, DW, R, DW, false}, {R, DW, W, DN, true},
      {R, DW, RW, DW, true},  {R, DW, R, DA, true},  {W, DW, R, DN, false},
      {RW, DW, R, DN, false}, {W, DW, R, DW, true},  {W, DW, W, DN, true},
      {RW, DA, R, DN, true},  {W, DA, R, DN, true},  {W, DA, W, DN, true},
      {R, DA, R, DW, true},   {R, DA, R, DA, true},  {R, DA, RW, DN, true},
  };
}

inline std::ostream& operator<<(std::ostream& os, const ShareCase& c) {
  auto access = [](Access a) {
    return a == Access::kRead ? "read" : a == Access::kWrite ? "write" : "rw";
  };
  auto share = [](Share s) {
    return s == Share::kDenyNone    ? "deny-none"
           : s == Share::kDenyWrite ? "deny-write"
                                    : "deny-all";
  };
  return os << access(c.held_access) << "/" << share(c.held_share) << " held, "
            << access(c.new_access) << "/" << share(c.new_share)
            << (c.conflict ? " refused" : " allowed");
}

// A test name for a case: "ReadDenyWrite_then_WriteDenyNone".
inline std::string ShareCaseName(const ShareCase& c) {
  auto access = [](Access a) {
    return a == Access::kRead ? "Read" : a == Access::kWrite ? "Write" : "Rw";
  };
  auto share = [](Share s) {
    return s == Share::kDenyNone    ? "DenyNone"
           : s == Share::kDenyWrite ? "DenyWrite"
                                    : "DenyAll";
  };
  return std::string(access(c.held_access)) + share(c.held_share) + "_then_" +
         access(c.new_access) + share(c.new_share);
}

}  // namespace zam

#endif  // ZAM_PLATFORM_TESTING_SHARE_MATRIX_H_
