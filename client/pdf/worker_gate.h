#pragma once
// Detached PDFium workers (page streams, searches) hold a ticket while they run. Shutting the
// gate asks them to stop after the page in hand and waits for them, so a closing app never
// tears the library down under a render.
#include <chrono>

namespace client::pdf {

class WorkerTicket {
 public:
  WorkerTicket();
  ~WorkerTicket();
  WorkerTicket(const WorkerTicket&) = delete;
  WorkerTicket& operator=(const WorkerTicket&) = delete;
};

// True while the gate is shutting: workers stop at their next page.
bool workers_stopping();

// Asks every running worker to stop and waits up to `limit` for them; true when none is left.
// New workers are not refused afterwards.
bool stop_workers(std::chrono::milliseconds limit);

}  // namespace client::pdf
