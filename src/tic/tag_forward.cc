#include "tic/tag_forward.h"

namespace zam {

TagForwardResult TagForward(TossContext&, TicFile*, const NewFileRec&,
                            std::string_view, std::string_view) {
  return TagForwardResult::kDone;
}

}  // namespace zam
