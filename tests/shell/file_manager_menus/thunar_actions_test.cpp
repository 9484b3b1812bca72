// Merging our actions into uca.xml text and taking them out again.
#include "shell/file_manager_menus/thunar_actions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "menu_test_support.h"

namespace kv::test {
namespace {

using shell::addThunarActions;
using shell::stripThunarActions;

// Builds the action block under test from the normal handler menu, the host program path and the
// handler name; the ids vector it fills is discarded. The tests call it again for each comparison,
// so they expect the same text on every call.
std::string ours() {
  std::vector<std::string> ids;
  return shell::thunarActions(normalMenu(), {"/usr/lib/kv/host", "Korvessan"}, ids);
}

// Adding our actions and then stripping them must give back the input byte for byte. afterRemoval
// is set only for the self-closing root, which comes back written out as an open and a close tag.
// The comments, CDATA, quoted '>' and commented-out tags in these cases must not be read as
// element boundaries. The id "my-korvessan-menu-0" stays because it is not one of ours.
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
    // Both calls return 0 on success; on failure they return 1 and fill reason, which is streamed
    // here so the failure message says why.
    ASSERT_EQ(addThunarActions(c.document, ours(), merged, reason), 0) << reason;
    // The block from ours() must appear unchanged inside the merged text, not re-indented or
    // re-encoded.
    EXPECT_NE(merged.find(ours()), std::string::npos);
    ASSERT_EQ(stripThunarActions(merged, base, reason), 0) << reason;
    EXPECT_EQ(base, c.afterRemoval != nullptr ? c.afterRemoval : c.document);
    // Stripping a document without ours changes nothing.
    ASSERT_EQ(stripThunarActions(base, merged, reason), 0) << reason;
    // The second strip writes into merged again; equality shows that stripping a document twice
    // changes nothing more.
    EXPECT_EQ(merged, base);
  }
}

// Shaped like the uca.xml Debian's Thunar installs under /etc/xdg: a DOCTYPE
// whose internal subset declares the elements, with '>' inside.
const char kDeclaredActions[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE actions [\n"
    "  <!ELEMENT actions (action)+>\n"
    "\n"
    "  <!ELEMENT action (icon|patterns|name|unique-id|command|directories)*>\n"
    "  <!ELEMENT name (#PCDATA)>\n"
    "  <!ATTLIST name xml:lang CDATA #IMPLIED>\n"
    "  <!-- a comment with > and ] and <actions> -->\n"
    "  <!ENTITY arrow \"-> ]>\">\n"
    "  <!ENTITY % local '<!ELEMENT x EMPTY>'>\n"
    "  %local;\n"
    "  <?pi ]> ?>\n"
    "  <!ELEMENT directories EMPTY>\n"
    "]>\n"
    "<actions>\n"
    "\n"
    "  <action>\n"
    "    <icon>utilities-terminal</icon>\n"
    "    <patterns>*</patterns>\n"
    "    <name>Open Terminal Here</name>\n"
    "    <name xml:lang=\"de\">Terminal hier &#246;ffnen</name>\n"
    "    <unique-id>1-1</unique-id>\n"
    "    <command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
    "    <directories/>\n"
    "  </action>\n"
    "\n"
    "</actions>\n";

// Inside the internal subset, '>' and ']' can appear in quoted entity values, comments, processing
// instructions and a quoted system id. None of them may end the DOCTYPE early, and everything
// before the root element must be copied unchanged.
TEST(ThunarActionsTest, ADoctypeWithAnInternalSubsetIsKept) {
  const struct {
    const char* name;
    std::string document;
  } cases[] = {
      {"declarations, comment, entities, PI", kDeclaredActions},
      {"external id and subset",
       "<!DOCTYPE actions SYSTEM \"uca[1].dtd\" [<!ELEMENT actions ANY>]><actions></actions>"},
      {"space before the closing '>'", "<!DOCTYPE actions [ <!ELEMENT a (b)> ]  >\n<actions/>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string merged;
    std::string base;
    std::string reason;
    ASSERT_EQ(addThunarActions(c.document, ours(), merged, reason), 0) << reason;
    // rfind is used because the subset's comment already holds "<actions>"; the last occurrence is
    // the real root start tag. The prefix up to it is the prolog that must survive.
    const size_t doctypeEnd = c.document.rfind("<actions");
    EXPECT_EQ(merged.compare(0, doctypeEnd, c.document, 0, doctypeEnd), 0) << merged;
    EXPECT_NE(merged.find(ours()), std::string::npos);
    ASSERT_EQ(stripThunarActions(merged, base, reason), 0) << reason;
    // With a self-closing root, stripping returns the expanded form, so exact equality is checked
    // only for the other cases.
    if (c.document.find("<actions/>") == std::string::npos) {
      EXPECT_EQ(base, c.document);
    }
  }
  std::string merged;
  std::string reason;
  ASSERT_EQ(addThunarActions(kDeclaredActions, ours(), merged, reason), 0) << reason;
  const std::string doc = kDeclaredActions;
  // The exact layout: our block goes directly before the final "</actions>". Since the document
  // ends "</actions>\n", the result is everything before that tag, then ours(), then
  // "</actions>\n".
  EXPECT_EQ(merged, doc.substr(0, doc.rfind("</actions>")) + ours() + "</actions>\n");
}

// The system's own file, where the Thunar package is installed.
TEST(ThunarActionsTest, TheInstalledSystemDefaultIsUnderstood) {
  const std::string path = "/etc/xdg/Thunar/uca.xml";
  // The system file is read only where it exists; otherwise the test is skipped rather than
  // failed.
  if (::access(path.c_str(), R_OK) != 0) GTEST_SKIP() << path << " is not installed (package thunar-data)";
  const std::string document = readFile(path);
  std::string merged;
  std::string base;
  std::string reason;
  ASSERT_EQ(addThunarActions(document, ours(), merged, reason), 0) << reason;
  ASSERT_EQ(stripThunarActions(merged, base, reason), 0) << reason;
  EXPECT_EQ(base, document);
}

// Only actions whose unique-id text is literally korvessan-menu-N are ours. A prefixed id, an id
// written with character references and an action with no id are all kept, so matching is on the
// raw text.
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
  // Each removed action goes together with the newline that followed it, and the multi-line action
  // is removed whole.
  EXPECT_EQ(base,
            "<actions>\n"
            "<action><unique-id>x-korvessan-menu-1</unique-id></action>\n"
            "<action><unique-id>korvessan-menu&#45;2</unique-id></action>\n"
            "<action><name>no id</name></action>\n"
            "<action><unique-id>korvessan&#x2d;menu-3</unique-id></action>\n"
            "</actions>\n");
}

// Each input is malformed or is not a single actions root. The cases cover: empty input, no root,
// the wrong root, unclosed elements, text in the root, an unquoted attribute, an unclosed comment,
// a bad entity, two roots, an unterminated subset, an unclosed quote and a missing '>' after ']'.
// Stripping and adding must both refuse them with status 1.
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
      "<!DOCTYPE actions [ <!ELEMENT a (b)> <actions></actions>",
      "<!DOCTYPE actions [ <!ENTITY x \"a>b> ]><actions></actions>",
      "<!DOCTYPE actions [ <!-- open ]><actions></actions>",
      "<!DOCTYPE actions [ <!ELEMENT a (b)> ]<actions></actions>",
  };
  for (const char* document : cases) {
    std::string out;
    std::string reason;
    EXPECT_EQ(stripThunarActions(document, out, reason), 1) << document;
    EXPECT_NE(reason, "") << document;
    // The reason from adding is not checked again; only the refusal status is.
    EXPECT_EQ(addThunarActions(document, ours(), out, reason), 1) << document;
  }
}

}  // namespace
}  // namespace kv::test
