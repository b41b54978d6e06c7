// A pen stroke drawn in a room, as the yjs peer sees it: every update the frames queued, applied
// in order, leaves the peer with the same "strokes_map" as the drawing member.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "client/actions/epilogue.h"
#include "client/actions/page_tools.h"
#include "fixture.h"

namespace interact_test {
namespace {

std::string hex(const std::vector<uint8_t>& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

TEST_F(AppTest, YjsPeerEndsWithTheDrawnStroke) {
  join_room();
  app->current_tool = ToolType::Highlighter;
  client::app::ToolInput in;
  in.page.rect = {{0, 0}, {600, 800}};
  in.page.hovered = true;
  in.press = shared::tools::Point{100, 100};
  in.page.drag_started = in.page.dragged = true;
  for (int i = 0; i <= 12; ++i) {
    in.page.interact_pos = shared::tools::Point{100.0f + 7.0f * float(i), 100.0f + float(i % 3)};
    in.page.path = {*in.page.interact_pos};
    client::app::FrameCtx ctx;
    client::app::page_basic_tools(*app, ctx, in);
    client::app::send_frame_update(*app, ctx);
    in.page.drag_started = false;
  }
  in.page.dragged = false;
  in.page.drag_stopped = true;
  client::app::FrameCtx ctx;
  client::app::page_basic_tools(*app, ctx, in);
  client::app::send_frame_update(*app, ctx);
  const auto ups = updates();
  // The press is the first point and the first frame's pointer is on it: 12 live copies, then
  // the final stroke.
  ASSERT_EQ(ups.size(), 13u);

  const auto file = folder_ / "updates.hex";
  std::filesystem::create_directories(folder_);
  {
    std::ofstream out(file);
    for (const auto& u : ups) out << hex(u.crdt_delta) << "\n";
  }
  const std::string cmd = std::string("node ") + DRAW_PEER_SCRIPT + " '" + file.string() + "' strokes_map";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::string got;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) got.append(buf, n);
  ASSERT_EQ(::pclose(p), 0) << got;

  std::string want;
  auto map = app->doc().get_map("strokes_map");
  ASSERT_TRUE(map);
  auto t = app->doc().transact();
  ASSERT_EQ(t.len(*map), 1u);
  t.for_each(*map, [&](std::string_view key, const ydoc::ValueView& v) {
    auto s = client::model::decode_value<shared::model::StrokeData>(v);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->points.size(), 13u);
    want = std::string(key) + " " + hex(shared::encode(*s)) + "\n";
  });
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace interact_test
