// Merging our actions into uca.xml text and taking them out again.
#include "shell/file_manager_menus/thunar_actions.h"

#include <gtest/gtest.h>

#include "menu_test_support.h"

namespace kv::test {
namespace {

using shell::addThunarActions;
using shell::stripThunarActions;

std::string ours() {
  std::vector<std::string> ids;
  return shell::thunarActions(normalMenu(), {"/usr/lib/kv/host", "Korvessan"}, ids);
}

TEST(ThunarActionsTest, AddThenStripGivesBackTheDocument) {
  const struct {
    const char* name;
    const char* document;
    const char* afterRemoval;  // when it differs from the document
  } cases[] = {
      {"Thunar's own layout",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n\t<name>A</name>\n"
       "\t<unique-id>1-1</unique-id>\n</action>\n</actions>\n",
       nullptr},
      {"one line, no newline", "<actions><action><name>A</name></action></actions>", nullptr},
      {"comments, PIs, CDATA, attributes with '>'",
       "<!DOCTYPE actions>\n<?pi x?><!-- a -->\n<actions version='1>0'>\n<!-- <action> -->\n"
       "<action kind=\"a>b\"><name xml:lang=\"de\">B &amp; C</name><description><![CDATA[</action>]]>"
       "</description><unique-id>my-korvessan-menu-0</unique-id></action>\n<other/>\n</actions>\n"
       "<!-- tail -->\n",
       nullptr},
      {"CRLF lines", "<actions>\r\n<action><unique-id>9</unique-id></action>\r\n</actions>\r\n", nullptr},
      {"empty element", "<?xml version=\"1.0\"?>\n<actions/>\n",
       "<?xml version=\"1.0\"?>\n<actions>\n</actions>\n"},
      {"no actions", "<actions>\n</actions>\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string merged;
    std::string base;
    std::string reason;
    ASSERT_EQ(addThunarActions(c.document, ours(), merged, reason), 0) << reason;
    EXPECT_NE(merged.find(ours()), std::string::npos);
    ASSERT_EQ(stripThunarActions(merged, base, reason), 0) << reason;
    EXPECT_EQ(base, c.afterRemoval != nullptr ? c.afterRemoval : c.document);
    // Stripping a document without ours changes nothing.
    ASSERT_EQ(stripThunarActions(base, merged, reason), 0) << reason;
    EXPECT_EQ(merged, base);
  }
}

TEST(ThunarActionsTest, OnlyOurIdsAreStripped) {
  const std::string document =
      "<actions>\n"
      "<action><unique-id>korvessan-menu-0</unique-id></action>\n"
      "<action><unique-id>x-korvessan-menu-1</unique-id></action>\n"
      "<action><unique-id>korvessan-menu&#45;2</unique-id></action>\n"
      "<action><name>no id</name></action>\n"
      "<action><unique-id>korvessan&#x2d;menu-3</unique-id></action>\n"
      "<action>\n  <unique-id>korvessan-menu-4</unique-id>\n</action>\n"
      "</actions>\n";
  std::string base;
  std::string reason;
  ASSERT_EQ(stripThunarActions(document, base, reason), 0) << reason;
  EXPECT_EQ(base,
            "<actions>\n"
            "<action><unique-id>x-korvessan-menu-1</unique-id></action>\n"
            "<action><unique-id>korvessan-menu&#45;2</unique-id></action>\n"
            "<action><name>no id</name></action>\n"
            "<action><unique-id>korvessan&#x2d;menu-3</unique-id></action>\n"
            "</actions>\n");
}

TEST(ThunarActionsTest, WhatIsNotAnActionsDocumentIsRefused) {
  const char* const cases[] = {
      "",
      "<?xml version=\"1.0\"?>",
      "<action></action>",
      "<actions>",
      "<actions><action></actions>",
      "<actions><action></action>",
      "<actions>text</actions>",
      "<actions><action a=b></action></actions>",
      "<actions><action><!-- open </action></actions>",
      "<actions><action>a &amp b c d e f g h i j k l</action></actions>",
      "<actions></actions><actions></actions>",
  };
  for (const char* document : cases) {
    std::string out;
    std::string reason;
    EXPECT_EQ(stripThunarActions(document, out, reason), 1) << document;
    EXPECT_NE(reason, "") << document;
    EXPECT_EQ(addThunarActions(document, ours(), out, reason), 1) << document;
  }
}

}  // namespace
}  // namespace kv::test
