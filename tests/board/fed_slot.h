// A document slot fed by the test, as a stream that holds the library would feed it: the app's
// slot takes the receiving end; the test keeps the sender and the stream's watch.
#pragma once
#include <memory>
#include <vector>

#include "client/app/pdf_viewer_app.h"
#include "shared/sys/clock.h"

namespace board_test {

inline void open_fed_slot(client::app::PdfViewerApp& app, shared::sys::FakeClock& clock,
                          shared::Sender<client::pdf::PdfLoadMessage>& tx,
                          std::shared_ptr<client::pdf::StreamWatch>& watch) {
  auto [t, rx] = shared::channel<client::pdf::PdfLoadMessage>();
  tx = std::move(t);
  watch = std::make_shared<client::pdf::StreamWatch>();
  watch->note_lock_taken(clock.steady_now());
  auto& pages = app.document.pages;
  pages.pdf_rx = client::pdf::StreamSlot{std::move(rx), watch};
  pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1});
  pages.load_started = clock.steady_now();
}

}  // namespace board_test
