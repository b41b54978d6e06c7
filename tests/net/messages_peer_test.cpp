// The JavaScript codec of the test relay agrees with ours, both ways.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/net/child_process.h"
#include "tests/net/message_samples.h"

namespace {

using namespace shared::messages;
using net_test::hex;
using net_test::samples;
using net_test::unhex;

TEST(MessagesPeer, JavaScriptCodecAgreesBothWays) {
  auto js = net_test::run_capture({NET_NODE, NET_PEERS_DIR "/messages_check.mjs", "samples"});
  ASSERT_TRUE(js);
  std::istringstream lines(*js);
  std::string line;
  auto ours = samples();
  size_t i = 0;
  std::string input;
  for (; std::getline(lines, line); ++i) {
    // Checked before indexing: an extra line from the script would read past the end of ours.
    ASSERT_LT(i, ours.size());
    EXPECT_EQ(line, hex(encode(ours[i]))) << "sample " << i;
    auto back = decode(unhex(line));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, ours[i]);
    input += hex(encode(ours[i])) + "\n";
  }
  // The loop also ends quietly when the script prints too few lines; the count catches that.
  EXPECT_EQ(i, ours.size());
  // Ours into theirs and back; their decoder refuses what ours refuses.
  input += "0c000000\n1100000000\n0d000000040000000000000000000000\n0f00000002\n";
  auto rt = net_test::run_capture({NET_NODE, NET_PEERS_DIR "/messages_check.mjs", "roundtrip"}, input);
  ASSERT_TRUE(rt);
  std::istringstream out(*rt);
  for (size_t k = 0; k < ours.size(); ++k) {
    ASSERT_TRUE(std::getline(out, line));
    // A reply is a word, a space and the hex of the message encoded again; only the hex is
    // compared.
    auto sp = line.find(' ');
    ASSERT_NE(sp, std::string::npos) << line;
    EXPECT_EQ(line.substr(sp + 1), hex(encode(ours[k])));
  }
  // The four frames appended after the samples, in order: index 12, index 17, reason 4 and bool
  // byte 2.
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(std::getline(out, line));
    EXPECT_EQ(line, "error");
  }
}

}  // namespace
