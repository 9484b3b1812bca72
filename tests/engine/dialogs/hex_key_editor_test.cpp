/*
 * Drives a HexKeyEditor through its event methods (size, font metrics, paint, focus, mouse, keys,
 * characters and scroll actions) and checks the frame it paints, the caret, the current byte, the
 * edit position and the top of the page. The tests rely on this layout: eight bytes per line, each
 * taking three hex cells (high nibble, low nibble, then a space), followed by a character column
 * of one cell per byte. Most tests build a ready editor with editor() and place the caret with
 * click(). The parameterised suites give each case as one row of data.
 */
#include "engine/dialogs/hex_key_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kv {
namespace {

using Pos = HexKeyEditor::EditPosition;
using Key = HexKeyEditor::Key;
using Scroll = HexKeyEditor::ScrollAction;
using Bytes = std::vector<uint8_t>;

// Fixed metrics keep every pixel a plain multiple: cell c spans x from c*10 to c*10+9, and line r
// spans y from r*20 to r*20+19.
constexpr int kCw = 10;  // character width
constexpr int kLh = 20;  // line height

// Each byte is 0x10 plus its index, so its position can be read from its value: byte 32 paints as
// 30 and byte 55 as 47.
Bytes counting(uint32_t n) {
  Bytes b(n);
  for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x10 + i);
  return b;
}

// A measured, painted and focused editor holding `bytes`, `lines` lines high.
std::unique_ptr<HexKeyEditor> editor(const Bytes& bytes, int lines) {
  // Data comes first, then size and metrics so that needsMeasure clears, then one paint, as every
  // mouse test here does before its first click. Focus comes last so that the caret exists.
  auto ed = std::make_unique<HexKeyEditor>(0);
  ed->SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ed->setClientSize(400, lines * kLh);
  ed->setFontMetrics(kCw, kLh);
  ed->paint();
  ed->focusIn();
  return ed;
}

// Clicks the middle of a cell. On a line, cell 3b is byte b's high nibble, 3b+1 its low nibble,
// 3b+2 the space after it, and 24+b its character.
void click(HexKeyEditor& ed, int cell, int row) { ed.mouseDown(cell * kCw + kCw / 2, row * kLh + kLh / 2); }

// Copies the editor's bytes so that a comparison also checks the length.
Bytes bytesOf(const HexKeyEditor& ed) { return Bytes(ed.data(), ed.data() + ed.length()); }

TEST(HexKeyEditorTest, FreshControlShowsZerosAndIgnoresTypingUntilClicked) {
  // The length-only constructor gives eight zero bytes and no edit position. Measuring needs both
  // the client size and the font metrics.
  HexKeyEditor ed(8);
  EXPECT_TRUE(ed.needsMeasure());
  ed.setClientSize(400, 100);
  ed.setFontMetrics(kCw, kLh);
  EXPECT_FALSE(ed.needsMeasure());
  const auto frame = ed.paint();
  ASSERT_EQ(frame.hexLines.size(), 1u);
  // Each byte is followed by a space, so a hex line is 24 cells wide and the character column
  // starts at 24 * 10 = 240.
  EXPECT_EQ(frame.hexLines[0].text, "00 00 00 00 00 00 00 00 ");
  EXPECT_EQ(frame.hexLines[0].x, 0);
  ASSERT_EQ(frame.characterLines.size(), 1u);
  EXPECT_EQ(frame.characterLines[0].text, "........");
  EXPECT_EQ(frame.characterLines[0].x, 240);
  EXPECT_EQ(frame.characterColumnX, 240);
  // A 100-pixel client has room for five lines, yet linesPerPage reports 1, the single line that
  // eight bytes fill.
  EXPECT_EQ(ed.linesPerPage(), 1);
  EXPECT_FALSE(ed.partialLastLine());

  ed.focusIn();
  // Without a click there is no edit position, so characters and arrow keys do nothing, even
  // characters that are valid hex.
  for (unsigned char c : std::string("5a\bZ")) ed.character(c);
  ed.keyDown(Key::Right, false);
  EXPECT_EQ(bytesOf(ed), Bytes(8, 0));
  EXPECT_EQ(ed.editPosition(), Pos::None);
  EXPECT_EQ(ed.current(), 0u);
}

TEST(HexKeyEditorTest, PaintsUpperCaseHexPadsTheShortLineAndShowsUnprintableBytesAsFullStops) {
  // Thirteen bytes give one full line and a second line of five. The second hex line is padded to
  // 24 cells, but its character line is not.
  Bytes bytes = {0x00, 0x2E, 0xAB, 0x41, 0x7F, 0xC3, 0x30, 0x0A, 0xFF, 0x61, 0x00, 0x20, 0x5A};
  auto ed = editor(bytes, 5);
  const auto frame = ed->paint();
  ASSERT_EQ(frame.hexLines.size(), 2u);
  EXPECT_EQ(frame.hexLines[0].text, "00 2E AB 41 7F C3 30 0A ");
  EXPECT_EQ(frame.hexLines[1].text, "FF 61 00 20 5A          ");
  EXPECT_EQ(frame.hexLines[1].y, kLh);
  // 0x2E is itself a full stop, so the column cannot tell it apart from an unprintable byte; 0x41
  // and 0x30 show as A and 0.
  EXPECT_EQ(frame.characterLines[0].text, "...A..0.");
  EXPECT_EQ(frame.characterLines[1].text, ".a. Z");
  EXPECT_EQ(frame.characterLines[1].y, kLh);
  // All 13 bytes fit: (13 + 4) / 8 lines plus one for the incomplete line.
  EXPECT_EQ(ed->linesPerPage(), 3);
  EXPECT_TRUE(ed->partialLastLine());
}

// Only printable ASCII is drawn as itself: control codes, DEL and the
// bytes above it would come out as boxes or as fragments of other
// encodings.
TEST(HexKeyEditorTest, CharacterColumnShowsEveryByteOutsidePrintableAsciiAsFullStop) {
  Bytes all(256);
  for (int b = 0; b < 256; ++b) all[b] = static_cast<uint8_t>(b);
  auto ed = editor(all, 32);
  const auto frame = ed->paint();
  ASSERT_EQ(frame.characterLines.size(), 32u);
  // With eight bytes per line, byte b is character b % 8 of line b / 8.
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE("byte " + std::to_string(b));
    const char shown = frame.characterLines[b / 8].text[b % 8];
    EXPECT_EQ(shown, b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.');
  }
}

TEST(HexKeyEditorTest, PaintDrawsOnlyWholeLinesOfTheClientArea) {
  auto ed = editor(counting(56), 3);
  // 79 pixels hold three whole lines; a fourth would need 80.
  ed->setClientSize(400, 3 * kLh + kLh - 1);  // a partly visible fourth line is not drawn
  const auto frame = ed->paint();
  ASSERT_EQ(frame.hexLines.size(), 3u);
  EXPECT_EQ(frame.hexLines[2].text, "20 21 22 23 24 25 26 27 ");
  EXPECT_EQ(ed->linesPerPage(), 3);
  EXPECT_FALSE(ed->partialLastLine());
  EXPECT_EQ(frame.scrollBar.minimum, 0);
  // Seven lines of eight bytes give thumb positions 0 to 6, counted in lines, with a page of three
  // lines.
  EXPECT_EQ(frame.scrollBar.maximum, 6);
  EXPECT_EQ(frame.scrollBar.pageSize, 3);
  EXPECT_EQ(frame.scrollBar.position, 0);
  EXPECT_TRUE(frame.scrollBar.arrowsEnabled);

  ed->scroll(Scroll::ThumbPosition, 4);
  const auto scrolled = ed->paint();
  EXPECT_EQ(scrolled.scrollBar.position, 4);
  ASSERT_EQ(scrolled.hexLines.size(), 3u);
  EXPECT_EQ(scrolled.hexLines[0].text, "30 31 32 33 34 35 36 37 ");

  auto small = editor(counting(8), 3);
  // A single line fits on the page, so there is nothing to scroll.
  EXPECT_FALSE(small->paint().scrollBar.arrowsEnabled);
}

struct TypingCase {
  const char* name;
  Bytes bytes;
  int cell;  // clicked on line 0 before typing
  std::string typed;
  Bytes expected;
  uint32_t current;
  Pos position;
};
// Test names show the case's name, not its bytes.
void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class HexKeyEditorTyping : public ::testing::TestWithParam<TypingCase> {};

TEST_P(HexKeyEditorTyping, ChangesBytesAndMovesTheCaret) {
  const TypingCase& c = GetParam();
  auto ed = editor(c.bytes, 5);
  click(*ed, c.cell, 0);
  for (unsigned char ch : c.typed) ed->character(ch);
  EXPECT_EQ(bytesOf(*ed), c.expected);
  EXPECT_EQ(ed->current(), c.current);
  EXPECT_EQ(ed->editPosition(), c.position);
}

// Hex positions accept only 0-9 and lower-case a-f. Backspace on a low nibble zeroes it and moves
// to the same byte's high nibble. Backspace on byte 1's high nibble turns A0 into 00 and moves to
// byte 0's low nibble. The character column stores every code except tab, including Enter, Escape
// and 0xE9. On the last byte the caret stays put.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexKeyEditorTyping,
    ::testing::Values(
        TypingCase{"TwoNibbles", {0x1F, 0xA0}, 0, "7b", {0x7B, 0xA0}, 1, Pos::HighNibble},
        TypingCase{"UpperCaseIgnoredOnHigh", {0x1F, 0xA0}, 0, "B", {0x1F, 0xA0}, 0, Pos::HighNibble},
        TypingCase{"UpperCaseIgnoredOnLow", {0x1F, 0xA0}, 1, "F", {0x1F, 0xA0}, 0, Pos::LowNibble},
        TypingCase{"NonHexIgnored", {0x1F, 0xA0}, 0, "g \r", {0x1F, 0xA0}, 0, Pos::HighNibble},
        TypingCase{"TabIgnored", {0x1F, 0xA0}, 24, "\t", {0x1F, 0xA0}, 0, Pos::Character},
        TypingCase{"LowNibbleOfLastByteStays", {0x1F, 0xA0}, 4, "5", {0x1F, 0xA5}, 1, Pos::HighNibble},
        TypingCase{"BackspaceOnLow", {0x7B, 0xA0}, 1, "\b", {0x70, 0xA0}, 0, Pos::HighNibble},
        TypingCase{"BackspaceOnHigh", {0x7B, 0xA0}, 3, "\b", {0x7B, 0x00}, 0, Pos::LowNibble},
        TypingCase{"BackspaceInCharacters", {0x1F, 0xA0}, 25, "\b", {0x1F, 0x00}, 0, Pos::Character},
        TypingCase{
            "UpperCaseCharacter", Bytes(8, 0), 27, "A", {0, 0, 0, 0x41, 0, 0, 0, 0}, 4, Pos::Character},
        TypingCase{"EnterAndEscapeStored", {0x1F, 0xA0}, 24, "\r\x1b", {0x0D, 0x1B}, 1, Pos::Character},
        TypingCase{"HighCodeStored", {0x1F, 0xA0}, 25, "\xE9", {0x1F, 0xE9}, 1, Pos::Character}),
    [](const auto& info) { return std::string(info.param.name); });

// editor() calls SetData, which puts the caret on byte 0's high nibble without a click, so typing
// works at once.
TEST(HexKeyEditorTest, SetDataStartsOnTheHighNibbleOfByteZero) {
  auto ed = editor({0x1F, 0xA0}, 5);
  for (unsigned char c : std::string("7b")) ed->character(c);
  EXPECT_EQ(bytesOf(*ed), (Bytes{0x7B, 0xA0}));
  EXPECT_EQ(ed->current(), 1u);
  EXPECT_EQ(ed->editPosition(), Pos::HighNibble);
}

// One key case: the cell and row clicked, the key with or without Ctrl, and the current byte and
// edit position expected.
struct KeyCase {
  const char* name;
  int cell, row;  // clicked first
  Key key;
  bool ctrl;
  uint32_t current;
  Pos position;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class HexKeyEditorKeys : public ::testing::TestWithParam<KeyCase> {};

// 13 bytes, all on the page.
TEST_P(HexKeyEditorKeys, MoveTheCaret) {
  const KeyCase& c = GetParam();
  // The data is two lines, bytes 0 to 7 and 8 to 12, so no key scrolls and top stays 0.
  auto ed = editor(counting(13), 5);
  click(*ed, c.cell, c.row);
  ed->keyDown(c.key, c.ctrl);
  EXPECT_EQ(ed->current(), c.current);
  EXPECT_EQ(ed->editPosition(), c.position);
  EXPECT_EQ(ed->top(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexKeyEditorKeys,
    ::testing::Values(KeyCase{"LeftOnHighOfFirst", 0, 0, Key::Left, false, 0, Pos::LowNibble},
                      KeyCase{"LeftOnHigh", 6, 0, Key::Left, false, 1, Pos::LowNibble},
                      KeyCase{"LeftOnLow", 7, 0, Key::Left, false, 2, Pos::HighNibble},
                      KeyCase{"RightOnHigh", 6, 0, Key::Right, false, 2, Pos::LowNibble},
                      KeyCase{"RightOnLowOfLast", 13, 1, Key::Right, false, 12, Pos::HighNibble},
                      KeyCase{"RightOnLastCharacter", 28, 1, Key::Right, false, 12, Pos::Character},
                      KeyCase{"LeftOnFirstCharacter", 24, 0, Key::Left, false, 0, Pos::Character},
                      KeyCase{"UpOnFirstLine", 9, 0, Key::Up, false, 0, Pos::HighNibble},
                      KeyCase{"Down", 9, 0, Key::Down, false, 11, Pos::HighNibble},
                      KeyCase{"DownPastTheEnd", 31, 0, Key::Down, false, 7, Pos::Character},
                      KeyCase{"Up", 25, 1, Key::Up, false, 1, Pos::Character},
                      KeyCase{"EndOnSecondLine", 0, 1, Key::End, false, 12, Pos::HighNibble},
                      KeyCase{"EndOnFirstLine", 4, 0, Key::End, false, 7, Pos::LowNibble},
                      KeyCase{"CtrlEnd", 0, 0, Key::End, true, 12, Pos::HighNibble},
                      KeyCase{"Home", 12, 1, Key::Home, false, 8, Pos::HighNibble},
                      KeyCase{"CtrlHome", 12, 1, Key::Home, true, 0, Pos::HighNibble},
                      KeyCase{"Other", 12, 1, Key::Other, false, 12, Pos::HighNibble}),
    [](const auto& info) { return std::string(info.param.name); });

// One click case: the array length, the pixel position, and the current index and edit position
// expected.
struct MouseCase {
  const char* name;
  uint32_t length;
  int x, y;
  uint32_t current;
  Pos position;  // None: the click changed nothing
};
void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }

class HexKeyEditorMouse : public ::testing::TestWithParam<MouseCase> {};

TEST_P(HexKeyEditorMouse, MapsTheCellUnderThePointer) {
  const MouseCase& c = GetParam();
  // Built from a length only, so there is no edit position until the click.
  HexKeyEditor ed(c.length);
  ed.setClientSize(400, 5 * kLh);
  ed.setFontMetrics(kCw, kLh);
  ed.paint();
  ed.mouseDown(c.x, c.y);
  // A click takes the focus even where it selects no byte.
  EXPECT_TRUE(ed.hasFocus());
  EXPECT_EQ(ed.current(), c.current);
  EXPECT_EQ(ed.editPosition(), c.position);
}

INSTANTIATE_TEST_SUITE_P(Cases, HexKeyEditorMouse,
                         ::testing::Values(MouseCase{"HighNibble", 16, 0, 0, 0, Pos::HighNibble},
                                           MouseCase{"LowNibble", 16, 19, 19, 0, Pos::LowNibble},
                                           MouseCase{"SpaceSelectsNextByte", 16, 25, 5, 1, Pos::HighNibble},
                                           MouseCase{"LastSpaceCell", 16, 209, 5, 7, Pos::HighNibble},
                                           MouseCase{"LastHexCell", 16, 229, 25, 15, Pos::LowNibble},
                                           MouseCase{"CellBetweenColumns", 16, 235, 5, 0, Pos::None},
                                           MouseCase{"FirstCharacter", 16, 240, 25, 8, Pos::Character},
                                           MouseCase{"LastCharacter", 16, 319, 0, 7, Pos::Character},
                                           MouseCase{"RightOfCharacters", 16, 320, 0, 0, Pos::None},
                                           MouseCase{"RowBelowThePage", 16, 0, 45, 0, Pos::None},
                                           MouseCase{"LimitedToLastByte", 13, 315, 25, 12, Pos::Character},
                                           MouseCase{"SpaceLimitedToLastByte", 13, 14 * kCw, 25, 12,
                                                     Pos::HighNibble},
                                           MouseCase{"EmptyArray", 0, 0, 0, 0, Pos::None}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HexKeyEditorTest, ClickBeforeTheFontIsMeasuredChangesNothing) {
  // Without font metrics no cell can be computed, so the click leaves the editor without a
  // position.
  HexKeyEditor ed(8);
  ed.setClientSize(400, 100);
  ed.mouseDown(25, 5);
  EXPECT_EQ(ed.editPosition(), Pos::None);
  EXPECT_EQ(ed.current(), 0u);
}

TEST(HexKeyEditorTest, CaretFollowsTheFontMetrics) {
  auto ed = editor(counting(16), 5);
  ed->setFontMetrics(9, 17);
  ed->paint();
  ed->mouseDown(4 * 9 + 1, 17 + 1);  // low nibble of byte 9
  auto caret = ed->caret();
  EXPECT_TRUE(caret.exists);
  EXPECT_TRUE(caret.visible);
  EXPECT_EQ(caret.x, 36);
  EXPECT_EQ(caret.y, 17);
  EXPECT_EQ(caret.width, 9);
  EXPECT_EQ(caret.height, 17);

  ed->keyDown(Key::Right, false);  // high nibble of byte 10
  EXPECT_EQ(ed->caret().x, 54);
  ed->mouseDown(26 * 9 + 1, 1);  // character of byte 2
  EXPECT_EQ(ed->caret().x, 8 * 3 * 9 + 2 * 9);
  EXPECT_EQ(ed->caret().y, 0);
}

TEST(HexKeyEditorTest, CaretExistsOnlyWithTheFocusAndAfterRemovalWaitsForIt) {
  auto ed = editor(counting(16), 5);
  // Cell 3 is byte 1's high nibble, which is where the caret returns after focusIn.
  click(*ed, 3, 0);
  ed->focusOut();
  EXPECT_FALSE(ed->caret().exists);
  ed->focusIn();
  EXPECT_TRUE(ed->caret().visible);
  EXPECT_EQ(ed->caret().x, 3 * kCw);

  // After removeCaret, key moves do not bring the caret back; only focusIn does.
  ed->removeCaret();
  EXPECT_FALSE(ed->caret().exists);
  ed->keyDown(Key::Right, false);
  EXPECT_FALSE(ed->caret().exists);
  ed->focusIn();
  EXPECT_TRUE(ed->caret().visible);

  // An editor with no bytes gets no caret, even with the focus.
  HexKeyEditor empty(0);
  empty.focusIn();
  EXPECT_FALSE(empty.caret().exists);
}

// 56 bytes, three lines on the page.
TEST(HexKeyEditorTest, KeysScrollWithoutMovingCurrent) {
  // Seven lines with three on the page, so top can be 0, 8, 16, 24 or 32.
  auto ed = editor(counting(56), 3);
  EXPECT_EQ(ed->linesPerPage(), 3);

  click(*ed, 0, 2);  // byte 16
  ed->keyDown(Key::Down, false);
  EXPECT_EQ(ed->current(), 24u);
  EXPECT_EQ(ed->top(), 8u);
  EXPECT_EQ(ed->caret().y, 2 * kLh);

  // Ctrl+End goes to byte 55 and shows the last page at top 32 = 56 - 24. Byte 55 is byte 7 of its
  // line, so it sits in cell 21.
  ed->keyDown(Key::End, true);
  EXPECT_EQ(ed->current(), 55u);
  EXPECT_EQ(ed->top(), 32u);
  EXPECT_EQ(ed->caret().y, 2 * kLh);
  EXPECT_EQ(ed->caret().x, 21 * kCw);
  EXPECT_TRUE(ed->caret().visible);

  ed->keyDown(Key::PageUp, false);  // the page and the caret go up by 24 bytes
  EXPECT_EQ(ed->top(), 8u);
  EXPECT_EQ(ed->current(), 31u);
  EXPECT_TRUE(ed->caret().visible);

  // Ctrl+Home puts both the page and the caret back at the start.
  ed->keyDown(Key::Home, true);
  EXPECT_EQ(ed->top(), 0u);
  EXPECT_EQ(ed->current(), 0u);

  // PageDown moves only the page: current stays 0, and the caret still exists but sits above the
  // page.
  ed->keyDown(Key::PageDown, false);
  EXPECT_EQ(ed->top(), 24u);
  EXPECT_EQ(ed->current(), 0u);
  EXPECT_TRUE(ed->caret().exists);
  EXPECT_FALSE(ed->caret().visible);  // scrolled off the page
  // The second PageDown stops at top 32, the last full page, and a third changes nothing.
  ed->keyDown(Key::PageDown, false);
  EXPECT_EQ(ed->top(), 32u);
  ed->keyDown(Key::PageDown, false);
  EXPECT_EQ(ed->top(), 32u);
  EXPECT_EQ(ed->current(), 0u);
}

// One scroll case: the length, a starting top set through the thumb, a click, a scroll action with
// its thumb value, and the top and current expected.
struct ScrollCase {
  const char* name;
  uint32_t length;
  uint32_t startTop;  // set with the thumb before clicking
  int clickCell, clickRow;
  Scroll action;
  int thumb;
  uint32_t top;
  uint32_t current;
};
void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class HexKeyEditorScrollBar : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(HexKeyEditorScrollBar, MovesTopAndCurrentTogether) {
  const ScrollCase& c = GetParam();
  auto ed = editor(counting(c.length), 3);
  // The thumb counts lines, so the byte offset is divided by 8.
  ed->scroll(Scroll::ThumbPosition, static_cast<int>(c.startTop / 8));
  click(*ed, c.clickCell, c.clickRow);
  // Top moves by whole lines and current moves with it, keeping the caret on the same screen row;
  // both stop where the page can go no further.
  ed->scroll(c.action, c.thumb);
  EXPECT_EQ(ed->top(), c.top);
  EXPECT_EQ(ed->current(), c.current);
  EXPECT_EQ(ed->scrollBar().position, static_cast<int>(c.top / 8));
  EXPECT_EQ(ed->top() % 8, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexKeyEditorScrollBar,
    ::testing::Values(ScrollCase{"LineDown", 56, 0, 0, 1, Scroll::LineDown, 0, 8, 16},
                      ScrollCase{"LineDownAtTheEnd", 56, 32, 0, 0, Scroll::LineDown, 0, 32, 32},
                      ScrollCase{"LineUp", 56, 16, 0, 0, Scroll::LineUp, 0, 8, 8},
                      ScrollCase{"LineUpAtTheTop", 56, 0, 0, 2, Scroll::LineUp, 0, 0, 16},
                      ScrollCase{"PageDown", 56, 0, 0, 0, Scroll::PageDown, 0, 24, 24},
                      ScrollCase{"PageDownStopsAtTheLastPage", 56, 24, 0, 2, Scroll::PageDown, 0, 32, 48},
                      ScrollCase{"PageUpStopsAtTheTop", 56, 16, 0, 0, Scroll::PageUp, 0, 0, 0},
                      ScrollCase{"Thumb", 56, 0, 0, 1, Scroll::ThumbPosition, 3, 24, 32},
                      ScrollCase{"ThumbBelowZero", 56, 16, 0, 0, Scroll::ThumbPosition, -2, 0, 0},
                      ScrollCase{"ThumbTrackIgnored", 56, 0, 0, 1, Scroll::ThumbTrack, 3, 0, 8},
                      ScrollCase{"CurrentLimitedToLastByte", 52, 24, 21, 2, Scroll::LineDown, 0, 32, 51},
                      ScrollCase{"PageDownKeepsWholeLines", 58, 32, 0, 0, Scroll::PageDown, 0, 40, 40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HexKeyEditorTest, ShrinkMovesCurrentToTheNewLastByteAndClearsIt) {
  auto ed = editor(counting(56), 3);
  ed->keyDown(Key::End, true);
  ASSERT_EQ(ed->current(), 55u);
  // Keeps the block pointer so the removed byte can be checked in place.
  const uint8_t* block = ed->data();
  ed->ShrinkByOne(56);
  EXPECT_EQ(ed->length(), 55u);
  EXPECT_EQ(ed->current(), 54u);
  EXPECT_EQ(block[55], 0);  // the removed byte is cleared in place

  ed->ShrinkByOne(56);  // only when L >= p
  EXPECT_EQ(ed->length(), 55u);
}

TEST(HexKeyEditorTest, ShrinkAndGrowKeepThePageFilled) {
  auto ed = editor(counting(33), 3);
  ed->scroll(Scroll::ThumbPosition, 2);
  ASSERT_EQ(ed->top(), 16u);
  ed->ShrinkByOne(0);  // 8 + 33 - 16 - 2 < 24
  EXPECT_EQ(ed->top(), 8u);

  auto grown = editor(counting(24), 3);
  grown->GrowByOne(23);  // only when L <= p
  EXPECT_EQ(grown->length(), 24u);
  grown->GrowByOne(24);
  EXPECT_EQ(grown->length(), 25u);
  // The added byte is zero.
  EXPECT_EQ(grown->data()[24], 0);
  EXPECT_EQ(grown->top(), 8u);  // 24 < 25 - 0
  // Growing changes the line count, so the editor asks to be measured again.
  EXPECT_TRUE(grown->needsMeasure());
}

TEST(HexKeyEditorTest, GrowBeforeTheFontIsMeasuredKeepsTheTop) {
  HexKeyEditor ed(8);
  // With zero height and no font the page holds no lines, and growing leaves top at 0.
  ed.setClientSize(400, 0);
  ed.GrowByOne(8);
  EXPECT_EQ(ed.length(), 9u);
  EXPECT_EQ(ed.top(), 0u);
}

TEST(HexKeyEditorTest, EmptyArrayIgnoresEditing) {
  // Shrinking the only byte leaves an empty array; shrinking again changes nothing.
  auto ed = editor({0x42}, 3);
  ed->ShrinkByOne(0);
  ASSERT_EQ(ed->length(), 0u);
  ed->ShrinkByOne(0);
  EXPECT_EQ(ed->length(), 0u);
  ed->SetData(nullptr, 0);  // no block at all now
  ed->paint();

  // Every key, with and without Ctrl, leaves current at 0 on an empty array.
  for (Key key :
       {Key::Left, Key::Right, Key::Up, Key::Down, Key::PageUp, Key::PageDown, Key::Home, Key::End}) {
    ed->keyDown(key, false);
    ed->keyDown(key, true);
    EXPECT_EQ(ed->current(), 0u);
  }
  for (unsigned char c : std::string("7\b")) ed->character(c);
  ed->mouseDown(0, 0);
  for (Scroll action : {Scroll::LineDown, Scroll::PageDown, Scroll::ThumbPosition}) ed->scroll(action, 5);
  EXPECT_EQ(ed->current(), 0u);
  EXPECT_EQ(ed->top(), 0u);
  // An empty array paints no lines and a scroll range of 0.
  const auto frame = ed->paint();
  EXPECT_TRUE(frame.hexLines.empty());
  EXPECT_EQ(frame.scrollBar.maximum, 0);

  // Growing from empty makes one zero byte and restores an edit position, so '7' sets its high
  // nibble.
  ed->GrowByOne(0);
  EXPECT_EQ(bytesOf(*ed), Bytes{0});
  ed->character('7');
  EXPECT_EQ(bytesOf(*ed), Bytes{0x70});
}

TEST(HexKeyEditorTest, SetDataReplacesAndGetDataCopiesAtMostMax) {
  // Constructed with 4 bytes, then given 10. SetData takes the new length, requests exactly one
  // redraw and starts on the high nibble.
  HexKeyEditor ed(4);
  int redraws = 0;
  ed.setRedrawHandler([&] { ++redraws; });
  const Bytes key = counting(10);
  ed.SetData(key.data(), 10);
  EXPECT_EQ(redraws, 1);
  EXPECT_TRUE(ed.needsMeasure());
  EXPECT_EQ(ed.editPosition(), Pos::HighNibble);

  uint8_t out[6] = {};
  // GetData copies at most 6 bytes but returns the full length of 10, so GetData(nullptr, 0)
  // reports the size a buffer needs.
  EXPECT_EQ(ed.GetData(out, 6), 10u);
  EXPECT_EQ(Bytes(out, out + 6), Bytes(key.begin(), key.begin() + 6));
  EXPECT_EQ(ed.GetData(nullptr, 0), 10u);

  // Handing the editor its own buffer leaves the bytes as they were.
  ed.SetData(ed.data(), ed.length());  // its own bytes
  EXPECT_EQ(bytesOf(ed), key);
}

}  // namespace
}  // namespace kv
