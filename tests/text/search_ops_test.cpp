/*
 * Runs the PDF search actions against a fake search service, so that no thread and no real PDF are
 * involved. The service only queues the query, the bytes and the sender, and the test decides
 * when, in what order and whether a job answers. A test types a query, sends through a queued job,
 * calls take_search_result to move the answer into the search state, and then checks the hits, the
 * current index and the status.
 */
#include <gtest/gtest.h>

#include <memory>

#include "client/actions/search_ops.h"

namespace {

using client::app::PdfViewerApp;
using client::app::SearchStatus;
using client::pdf::SearchMatch;
using client::pdf::SearchResult;

// Searches that block until the test answers them: each start is recorded with its query.
struct FakeSearch {
  struct Job {
    std::string query;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    shared::Sender<SearchResult> tx;
  };
  std::vector<Job> jobs;
};

class SearchOps : public ::testing::Test {
 protected:
  void SetUp() override {
    client::app::AppSession s = client::app::AppSession::fresh();
    s.remove_folder = true;
    s.services.search = [this](auto bytes, std::string q, shared::Sender<SearchResult> tx) {
      fake.jobs.push_back({std::move(q), std::move(bytes), std::move(tx)});
    };
    app = PdfViewerApp::with_session(std::move(s));
    // A hundred filler bytes, which the fake search does not read. They have to be there because
    // start_search starts nothing while pdf_data is null.
    app->document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(100, 7);
    search().open = true;
  }
  client::app::SearchState& search() { return app->document.search; }
  void type(std::string q) {
    search().query = std::move(q);
    client::app::start_search(*app);
  }
  // The number of hits tells the answers apart: a test sends 5, 4 and 3 hits from different jobs
  // and sees from the size which one was taken.
  static std::vector<SearchMatch> hits(size_t n) {
    std::vector<SearchMatch> v;
    for (size_t i = 0; i < n; ++i) v.push_back({{{0, 0, 0.1f, 0.1f}}, i});
    return v;
  }

  // Declared before app and so destroyed after it, because the service handed to the app pushes
  // into this list through the fixture.
  FakeSearch fake;
  std::unique_ptr<PdfViewerApp> app;
};

TEST_F(SearchOps, OnlyTheNewestOfQuickEditsIsTakenAndTheBytesAreShared) {
  type("a");
  type("ab");
  type("abc");
  ASSERT_EQ(fake.jobs.size(), 3u);
  for (auto& j : fake.jobs) EXPECT_EQ(j.bytes.get(), app->pdf_bytes().get());  // never copied
  EXPECT_FALSE(fake.jobs[0].tx.connected());  // superseded searches see their receiver gone
  EXPECT_EQ(client::app::search_status(search()), SearchStatus::Spinner);
  fake.jobs[0].tx.send(hits(5));
  fake.jobs[2].tx.send(hits(3));
  fake.jobs[1].tx.send(hits(4));
  EXPECT_TRUE(client::app::take_search_result(*app));
  EXPECT_EQ(search().matches.size(), 3u);
  EXPECT_EQ(search().current, 0u);
  EXPECT_TRUE(search().scroll_to_current);
  EXPECT_EQ(client::app::search_status(search()), SearchStatus::Count);
}

TEST_F(SearchOps, EnterAndArrowsCycleAndDoNothingWithoutHits) {
  type("x");
  fake.jobs[0].tx.send(hits(3));
  client::app::take_search_result(*app);
  search().current = 1;
  client::app::next_match(search());
  EXPECT_EQ(search().current, 2u);  // "3 of 3"
  client::app::next_match(search());
  EXPECT_EQ(search().current, 0u);  // "1 of 3"
  client::app::previous_match(search());
  EXPECT_EQ(search().current, 2u);
  search().matches.clear();
  // Taking the answer sets this flag, so it is cleared here. If it were true afterwards, one of
  // the two steps over an empty list would have asked for a scroll.
  search().scroll_to_current = false;
  client::app::next_match(search());
  client::app::previous_match(search());
  EXPECT_FALSE(search().scroll_to_current);
}

TEST_F(SearchOps, FailuresKeepTheOldHitsAndADeadSearchCountsAsFailed) {
  type("x");
  fake.jobs[0].tx.send(hits(2));
  client::app::take_search_result(*app);
  type("y");
  fake.jobs[1].tx.send(shared::fail(std::string("Failed to load PDF")));
  client::app::take_search_result(*app);
  EXPECT_EQ(search().error, "Failed to load PDF");
  EXPECT_EQ(search().matches.size(), 2u);
  EXPECT_EQ(client::app::search_status(search()), SearchStatus::Error);

  // A search thread that dies without sending: no spinner forever.
  type("z");
  // Starting a search clears the error of the one before. The job still holds its sender, so the
  // next call finds nothing to take and returns false.
  EXPECT_FALSE(search().error);
  EXPECT_FALSE(client::app::take_search_result(*app));
  fake.jobs.clear();  // the sender goes with nothing sent
  EXPECT_TRUE(client::app::take_search_result(*app));
  EXPECT_FALSE(search().rx);
  EXPECT_EQ(client::app::search_status(search()), SearchStatus::Error);
}

TEST_F(SearchOps, ClosingDropsTheRunningSearchSoItsHitsNeverArrive) {
  type("abc");
  client::app::toggle_search(search());
  EXPECT_FALSE(search().open);
  EXPECT_TRUE(search().query.empty());
  EXPECT_FALSE(fake.jobs[0].tx.connected());
  // The receiver went away with the closing, so this answer has nowhere to go and the state stays
  // empty.
  fake.jobs[0].tx.send(hits(3));
  EXPECT_FALSE(client::app::take_search_result(*app));
  EXPECT_TRUE(search().matches.empty());
  EXPECT_FALSE(search().scroll_to_current);
  client::app::toggle_search(search());
  EXPECT_TRUE(search().open);
  EXPECT_EQ(client::app::search_status(search()), SearchStatus::None);
}

TEST_F(SearchOps, WithoutAPdfNothingStartsAndTheQueryShowsZeroOfZero) {
  app->document.pages.pdf_data.reset();
  type("abc");
  EXPECT_TRUE(fake.jobs.empty());
  // The status follows the query: text without hits or a running search gives "0 of 0", and an
  // empty query gives no status.
  EXPECT_EQ(client::app::search_status(search()), SearchStatus::ZeroOfZero);
  type("");
  EXPECT_EQ(client::app::search_status(search()), SearchStatus::None);
}

}  // namespace
