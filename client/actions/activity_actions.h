#pragma once
// The activity page's side in the shell: its feed from the object's state, and what its choices do.
#include "client/activity/feed_view.h"
#include "client/app/home_state.h"
#include "client/app/pdf_viewer_app.h"

namespace client::app {

// The page's sources: the recent items and people, the stored and this run's room comments.
activity::FeedSources activity_sources(PdfViewerApp& app);
// The page's choices as the feed takes them.
activity::FeedQuery activity_query(const PdfViewerApp& app);
// The shown feed, rebuilt only when an input changed.
const activity::FeedView& activity_feed_view(PdfViewerApp& app);
void apply_activity_action(PdfViewerApp& app, ActivityAction action);

}  // namespace client::app
