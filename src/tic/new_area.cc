#include "tic/new_area.h"

namespace zam {

FileAreaRec* CreateNewArea(TossContext&, std::string_view,
                           const NewAreasFromRec&) {
  return nullptr;
}

}  // namespace zam
