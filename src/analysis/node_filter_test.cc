/*
 * Checks the reading of a node list against texts it takes and texts it refuses, then the match of
 * called-at lines against such lists. The second test builds its lists with read_node_list, so it
 * relies on what the first one checks. It also finds the first " called at " itself, since
 * on_listed_node takes that offset from its caller.
 */
#include "analysis/node_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korven::analysis {
namespace {

TEST(ReadNodeList, NumbersOf16BitsCommaSeparatedWithinTheTitlesRoom) {
  // The text is rebuilt from the numbers read, so "007" comes back as "7", and a repeated node
  // keeps its first place: "3,1,3" gives "3,1".
  const std::pair<const char*, const char*> good[] = {
      {"1", "1"},         {"1,3", "1,3"},         {"0", "0"},
      {"65535", "65535"}, {"007,3", "7,3"},       {"3,1,3", "3,1"},
      {"0,1,2,3,4,5,6,7,8,9,10,11", "0,1,2,3,4,5,6,7,8,9,10,11"},  // 25 characters
  };
  for (const auto& [given, text] : good) {
    NodeList list;
    ASSERT_TRUE(read_node_list(given, list)) << given;
    EXPECT_EQ(list.text.view(), text) << given;
  }
  NodeList list;
  ASSERT_TRUE(read_node_list("12,4", list));
  EXPECT_EQ(list.count, 2U);
  EXPECT_EQ(list.nodes[0], 12U);
  EXPECT_EQ(list.nodes[1], 4U);
  // The last text has thirteen different nodes, which the array could hold, but ",12" would take
  // the 25 characters before it to 28.
  for (const char* given : {"", ",", "1,", ",1", "1,,3", "65536", "99999999999", "-1", "1 ",
                            " 1", "1;3", "a", "1,3x", "0,1,2,3,4,5,6,7,8,9,10,11,12"}) {
    // Some texts fail only after a number was read, as "1," does, so a list already filled shows
    // whether a partial result leaks out.
    NodeList untouched = list;
    EXPECT_FALSE(read_node_list(given, untouched)) << given;
    EXPECT_EQ(untouched.text.view(), "12,4") << given;
  }
}

TEST(OnListedNode, TheNumberAfterUsingNode) {
  // Node 0 is listed so that a missing number read as 0 would show up as a match.
  NodeList one_and_zero;
  ASSERT_TRUE(read_node_list("1,0", one_and_zero));
  NodeList three;
  ASSERT_TRUE(read_node_list("3", three));
  struct Case {
    const char* line;
    bool on_one_or_zero;
    bool on_three;
  };
  const Case cases[] = {
      {"Jane Roe called at 14:05:33 on 03/14/94 using Node 1", true, false},
      {"Jane Roe called at 14:05:33 on 03/14/94 using Node 1\r", true, false},
      {"Sysop called at 14:05:33 on 03/14/94 using Node 1 LOCAL LOG ON", true, false},
      {"Jane Roe called at 14:05:33 on 03/14/94 using Node 3", false, true},
      {"Jane Roe called at 14:05:33 on 03/14/94 using Node 03", false, true},
      {"Jane Roe called at 14:05:33 on 03/14/94 using Node 13", false, false},
      {"Jane Roe called at 14:05:33 on 03/14/94 using Node 0", true, false},
      // A number past 16 bits is no node, not one of its low bits' (65536 is not 0, 65537 not 1).
      {"Jane Roe called at 14:05:33 on 03/14/94 using Node 65536", false, false},
      {"Jane Roe called at 14:05:33 on 03/14/94 using Node 65537", false, false},
      {"Jane Roe called at 14:05:33 on 03/14/94 using Node 99999999999999999999", false, false},
      // No number: on no node.
      {"Jane Roe called at 14:05:33 on 03/14/94 using Node ", false, false},
      {"Jane Roe called at 14:05:33 on 03/14/94 using Node x1", false, false},
      {"Jane Roe called at 14:05:33 on 03/14/94 using Node  1", false, false},
      // The marker counts only after " called at ".
      {"Node 3 using Node 3 called at 14:05:33 on 03/14/94", false, false},
      {"Al using Node 1 called at 14:05:33 on 03/14/94 using Node 3", false, true},
  };
  for (const Case& c : cases) {
    const std::string_view line = c.line;
    const std::size_t called_at = line.find(kCalledAtMarker);
    // From npos no marker would be found, and the cases expecting false would pass untested.
    ASSERT_NE(called_at, std::string_view::npos) << c.line;
    EXPECT_EQ(on_listed_node(one_and_zero, line, called_at), c.on_one_or_zero) << c.line;
    EXPECT_EQ(on_listed_node(three, line, called_at), c.on_three) << c.line;
  }
}

}  // namespace
}  // namespace korven::analysis
