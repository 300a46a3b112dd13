// The numbers of the TICs a run writes into the hold directory
// ("TK%06lu.TIC"): they follow the clock, never repeat within a run, and
// skip names still taken by TICs the mailer has not sent yet.
#ifndef ZAM_TIC_TIC_NUMBER_H_
#define ZAM_TIC_TIC_NUMBER_H_

#include <algorithm>
#include <cstdint>

namespace zam {

// One per run (owned by the toss or hatch that writes the TICs).
class TicNumberCounter {
 public:
  // The first number to try for a TIC written at `now` (seconds since
  // 1970): the larger of the clock and the number after the last one tried.
  uint64_t First(int64_t now) const {
    return std::max(now < 0 ? uint64_t{0} : static_cast<uint64_t>(now), next_);
  }
  // Records that `number` was tried, taken or not: no later TIC of the run
  // tries it or anything below it again.
  void Tried(uint64_t number) { next_ = std::max(next_, number + 1); }

 private:
  uint64_t next_ = 0;
};

}  // namespace zam

#endif  // ZAM_TIC_TIC_NUMBER_H_
