/*
 * Answers that nothing was hit, whatever the arguments; neither document nor transaction is read.
 */
#include "client/app/hit_test.h"

namespace client::app {

std::optional<shared::tools::SelectedItem> hit_test(const ydoc::Doc&, const ydoc::ReadTxn&, uint16_t, float, float,
                                                    float, float, float) {
  return std::nullopt;
}

}  // namespace client::app
