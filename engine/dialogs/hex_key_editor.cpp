/*
 * Keeps the editor's whole model: the byte array, top_ (offset of the first shown byte), current_
 * (the caret's byte) and which part of that byte is edited. Owner calls replace or resize the
 * array and ask for a redraw; the view measures the font when needsMeasure() says so and then
 * calls paint(), which also sets linesPerPage_ and the scroll bar that later moves and scrolls
 * rely on. Keys, typed characters and scroll-bar actions go through move() and applyScroll(),
 * which move top_ in whole lines of eight, and these end in placeCaret(), which turns current_
 * into a pixel position.
 */
#include "engine/dialogs/hex_key_editor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/secure_zero.h"

namespace kv {

namespace {

constexpr int64_t kLine = HexKeyEditor::kBytesPerLine;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Rows and groups of bytes above `top` stay negative, so such a caret lands
// outside the client area instead of on a wrong cell.
int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  // e.g. floorDiv(-3, 8): q is 0, the remainder is non-zero and the signs differ, so the row is -1
  // rather than 0.
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int clampToInt(int64_t v) {
  return static_cast<int>(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Printable ASCII; control codes, DEL and every byte above it stay ".".
bool isPrintable(uint8_t b) { return b >= 0x20 && b < 0x7F; }

int nibbleValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper-case A-F included
}

}  // namespace

HexKeyEditor::PaintResult::~PaintResult() {
  for (TextLine& line : hexLines) secureZero(line.text.data(), line.text.size());
  for (TextLine& line : characterLines) secureZero(line.text.data(), line.text.size());
}

HexKeyEditor::HexKeyEditor(uint32_t count) : bytes_(count) {}

// ByteBuffer clears the bytes as it frees them.
HexKeyEditor::~HexKeyEditor() = default;

void HexKeyEditor::redraw() const {
  if (redraw_) redraw_();
}

void HexKeyEditor::SetData(const uint8_t* bytes, uint32_t len) {
  // Built aside first, so a source inside the current array stays readable.
  ByteBuffer fresh(len);
  // A null source or zero length copies nothing into the new array of len bytes.
  if (bytes != nullptr && len != 0) std::memcpy(fresh.data(), bytes, len);
  bytes_ = std::move(fresh);
  // Offsets are reset because the old ones may lie past the new end; measure_ makes the view
  // measure the font again before painting.
  top_ = 0;
  current_ = 0;
  caretX_ = 0;
  caretY_ = 0;
  position_ = EditPosition::HighNibble;
  measure_ = true;
  redraw();
}

uint32_t HexKeyEditor::GetData(uint8_t* destination, uint32_t max) const {
  const uint32_t n = std::min(max, bytes_.length());
  if (destination != nullptr && n != 0) std::memcpy(destination, bytes_.data(), n);
  // The full length is returned even when fewer bytes were copied, so a call with max 0 reports
  // the size.
  return bytes_.length();
}

void HexKeyEditor::GrowByOne(uint32_t p) {
  // Grows only when p is at or past the end: with length 5, p 5 gives 6 bytes, p 3 changes
  // nothing.
  if (bytes_.length() > p || bytes_.length() == std::numeric_limits<uint32_t>::max()) return;
  bytes_.growTo(bytes_.length() + 1, true);
  // Without a measured font there is no page height to keep the end on.
  if (lineHeight_ > 0 && kLine * (clientHeight_ / lineHeight_) < size() - top_) top_ += kLine;
  measure_ = true;
  redraw();
}

void HexKeyEditor::ShrinkByOne(uint32_t p) {
  // Shrinks only when p is not past the end and the array is not empty; with length 5, p 6 changes
  // nothing.
  if (bytes_.length() < p || bytes_.length() == 0) return;
  const int64_t oldLength = size();
  bytes_.shrinkTo(bytes_.length() - 1);  // clears the removed byte
  if (kLine + oldLength - top_ - 2 < kLine * linesPerPage_) top_ = std::max<int64_t>(0, top_ - kLine);
  current_ = std::min(current_, std::max<int64_t>(0, size() - 1));
  measure_ = true;
  redraw();
}

void HexKeyEditor::removeCaret() {
  caretExists_ = false;
  caretVisible_ = false;
  caretRemoved_ = true;
}

void HexKeyEditor::setClientSize(int width, int height) {
  clientWidth_ = std::max(0, width);
  clientHeight_ = std::max(0, height);
}

void HexKeyEditor::setFontMetrics(int charWidth, int lineHeight) {
  charWidth_ = std::max(0, charWidth);
  lineHeight_ = std::max(0, lineHeight);
  measure_ = false;
}

HexKeyEditor::PaintResult HexKeyEditor::paint() {
  const int64_t length = size();
  // The character column starts after eight 3-character groups: with a char width of 7 it is at x
  // 168.
  characterColumnX_ = clampToInt(kLine * charWidth_ * 3);

  const int64_t clientLines = lineHeight_ > 0 ? clientHeight_ / lineHeight_ : 0;
  int64_t lines = clientLines;
  partialLastLine_ = false;
  if (length < kLine * lines) {
    lines = (length + 4) / kLine;
    if (length % kLine != 0) {
      ++lines;
      partialLastLine_ = true;
    }
  }
  linesPerPage_ = clampToInt(lines);

  scrollBar_.minimum = 0;
  // The maximum is the last line index: 20 bytes give (27 / 8) - 1 = 2.
  scrollBar_.maximum = clampToInt(std::max<int64_t>(0, (length + 7) / kLine - 1));
  scrollBar_.pageSize = linesPerPage_;
  scrollBar_.position = clampToInt(top_ / kLine);
  scrollBar_.arrowsEnabled = scrollBar_.pageSize < scrollBar_.maximum;

  PaintResult result;
  result.hexColumnX = 0;
  result.characterColumnX = characterColumnX_;
  result.scrollBar = scrollBar_;

  const int64_t remaining = std::max<int64_t>(0, length - top_);
  // Rows run from top_ until the data or the client area ends: 20 bytes with top_ 8 give 2 rows.
  const int64_t drawn = std::min(clientLines, (remaining + kLine - 1) / kLine);
  result.hexLines.reserve(drawn);
  result.characterLines.reserve(drawn);
  const uint8_t* bytes = bytes_.data();
  for (int64_t row = 0; row < drawn; ++row) {
    const int64_t first = top_ + row * kLine;
    const int64_t count = std::min(kLine, length - first);
    const int y = clampToInt(row * lineHeight_);
    // The hex text is always 24 characters, blanks padding a short last line, while the character
    // text has one entry per byte.
    std::string hex(3 * kLine, ' ');
    std::string chars(count, '.');
    for (int64_t k = 0; k < count; ++k) {
      const uint8_t b = bytes[first + k];
      hex[3 * k] = kHexDigits[b >> 4];
      hex[3 * k + 1] = kHexDigits[b & 0x0F];
      if (isPrintable(b)) chars[k] = static_cast<char>(b);
    }
    result.hexLines.push_back(TextLine{result.hexColumnX, y, std::move(hex)});
    result.characterLines.push_back(TextLine{characterColumnX_, y, std::move(chars)});
  }
  return result;
}

void HexKeyEditor::focusIn() {
  focused_ = true;
  caretRemoved_ = false;
  caretExists_ = size() > 0;
  caretVisible_ = caretExists_;
}

void HexKeyEditor::focusOut() {
  focused_ = false;
  caretExists_ = false;
  caretVisible_ = false;
}

HexKeyEditor::Caret HexKeyEditor::caret() const {
  return Caret{caretExists_, caretVisible_, caretX_, caretY_, charWidth_, lineHeight_};
}

void HexKeyEditor::placeCaret() {
  if (position_ == EditPosition::None) return;
  const int64_t offset = current_ - top_;
  const int64_t row = floorDiv(offset, kLine);
  const int64_t group = offset - row * kLine;
  int64_t x = 0;
  switch (position_) {
    // e.g. group 2 with a char width of 7: high nibble at x 42, low nibble at 49, character at 168
    // + 14 = 182.
    case EditPosition::Character: x = characterColumnX_ + group * charWidth_; break;
    case EditPosition::HighNibble: x = 3 * group * charWidth_; break;
    case EditPosition::LowNibble: x = (3 * group + 1) * charWidth_; break;
    case EditPosition::None: break;
  }
  const int64_t y = row * lineHeight_;
  caretX_ = clampToInt(x);
  caretY_ = clampToInt(y);
  // The caret belongs to the focused control; hidden while off the client area.
  if (!focused_ || caretRemoved_) return;
  caretExists_ = true;
  caretVisible_ = x >= 0 && x < clientWidth_ && y >= 0 && y < clientHeight_;
}

void HexKeyEditor::move(int dx, int dy) {
  if (position_ == EditPosition::None) return;
  const int64_t before = current_;
  int64_t c = current_;
  switch (position_) {
    // Character mode steps a whole byte; the nibble modes alternate high and low, so two Right
    // presses advance one byte.
    case EditPosition::Character: c += dx + kLine * dy; break;
    case EditPosition::HighNibble:
      if (dx != 0) {
        position_ = EditPosition::LowNibble;
        if (dx == -1) c -= 1;
      }
      c += kLine * dy;
      break;
    case EditPosition::LowNibble:
      if (dx != 0) {
        position_ = EditPosition::HighNibble;
        if (dx == +1) c += 1;
      }
      c += kLine * dy;
      break;
    case EditPosition::None: break;
  }
  // e.g. Left on byte 0's high nibble: position becomes LowNibble, c is -1 and clamps to 0, so the
  // caret lands on byte 0's low nibble.
  if (c < 0) c = 0;
  // Past the end the byte move is taken back; the nibble change stays.
  if (c >= size()) c = before;
  current_ = c;

  // At most one line is scrolled here, so a larger jump relies on the caller having moved top_
  // already, as PageUp does.
  if (current_ < top_) {
    applyScroll(ScrollAction::LineUp, 0, Cause::KeyOrMove);
  } else if (current_ >= top_ + kLine * linesPerPage_) {
    applyScroll(ScrollAction::LineDown, 0, Cause::KeyOrMove);
  }
  placeCaret();
}

void HexKeyEditor::applyScroll(ScrollAction action, int64_t thumbPosition, Cause cause) {
  if (action == ScrollAction::ThumbTrack) return;
  const int64_t length = size();
  const int64_t page = kLine * linesPerPage_;
  const int64_t lastTop = length - page;  // may be negative: everything fits
  const int64_t before = top_;
  switch (action) {
    case ScrollAction::LineUp:
      if (top_ > 0) top_ = std::max<int64_t>(0, top_ - kLine);
      break;
    case ScrollAction::LineDown:
      if (top_ < lastTop) top_ += kLine;
      break;
    case ScrollAction::PageUp:
      if (top_ > 0) top_ = std::max<int64_t>(0, top_ - page);
      break;
    case ScrollAction::PageDown:
      // The limit is taken to a whole line so that lines keep starting at multiples of 8.
      if (top_ < lastTop) top_ = std::min(top_ + page, (lastTop + kLine - 1) / kLine * kLine);
      break;
    case ScrollAction::ThumbPosition: {
      const int64_t lastLine = std::max<int64_t>(0, (length + kLine - 1) / kLine - 1);
      // The thumb position is a line number, clamped to the last line and turned into a byte
      // offset.
      top_ = kLine * std::clamp<int64_t>(thumbPosition, 0, lastLine);
      break;
    }
    case ScrollAction::ThumbTrack: break;
  }
  if (top_ != before) redraw();
  scrollBar_.position = clampToInt(top_ / kLine);
  if (cause == Cause::ScrollBar) {
    // A scroll-bar scroll carries the caret with the page so it keeps its screen row: top_ 0 to 8
    // moves current_ 3 to 11. Key scrolls leave current_ to the caller.
    current_ = std::clamp<int64_t>(current_ + (top_ - before), 0, std::max<int64_t>(0, length - 1));
  }
  placeCaret();
}

void HexKeyEditor::scroll(ScrollAction action, int thumbPosition) {
  applyScroll(action, thumbPosition, Cause::ScrollBar);
}

void HexKeyEditor::keyDown(Key key, bool ctrl) {
  const int64_t last = std::max<int64_t>(0, size() - 1);
  switch (key) {
    case Key::Left: move(-1, 0); break;
    case Key::Right: move(+1, 0); break;
    case Key::Up: move(0, -1); break;
    case Key::Down: move(0, +1); break;
    case Key::PageUp:
      applyScroll(ScrollAction::PageUp, 0, Cause::KeyOrMove);
      move(0, -linesPerPage_);  // one page: 8 bytes per line
      break;
    // The caret byte stays where it was; only the page and the caret's pixel position change.
    case Key::PageDown: applyScroll(ScrollAction::PageDown, 0, Cause::KeyOrMove); break;
    case Key::Home:
      if (ctrl) {
        applyScroll(ScrollAction::ThumbPosition, 0, Cause::KeyOrMove);
        current_ = 0;
      } else {
        // e.g. current_ 13 goes to 8, the first byte of its line.
        current_ -= current_ % kLine;
      }
      move(0, 0);
      break;
    case Key::End:
      if (ctrl) {
        current_ = last;
        const int64_t line = partialLastLine_ ? 0 : (size() + 4) / kLine - linesPerPage_;
        applyScroll(ScrollAction::ThumbPosition, line, Cause::KeyOrMove);
      } else {
        // The line's last byte, but never past the array's end: current_ 9 with 12 bytes gives
        // min(15, 11) = 11.
        current_ = std::min(current_ - current_ % kLine + kLine - 1, last);
      }
      move(0, 0);
      break;
    case Key::Other: break;
  }
}

void HexKeyEditor::character(unsigned char c) {
  if (c == '\t') return;
  // An empty array has no byte under the caret.
  if (position_ != EditPosition::None && current_ < size()) {
    uint8_t& b = bytes_[static_cast<uint32_t>(current_)];
    // Backspace clears the part under the caret (whole byte or one nibble) and steps left.
    if (c == '\b') {
      switch (position_) {
        case EditPosition::Character: b = 0; break;
        case EditPosition::HighNibble: b &= 0x0F; break;
        case EditPosition::LowNibble: b &= 0xF0; break;
        case EditPosition::None: break;
      }
      move(-1, 0);
    } else if (position_ == EditPosition::Character) {
      b = c;
      move(+1, 0);
    } else if (const int v = nibbleValue(c); v >= 0) {
      // e.g. byte 0x3C: '9' on the high nibble gives 0x9C; '5' on the low nibble gives 0x35.
      b = position_ == EditPosition::HighNibble ? static_cast<uint8_t>((b & 0x0F) | (v << 4))
                                                : static_cast<uint8_t>((b & 0xF0) | v);
      move(+1, 0);
    }
  }
  redraw();
}

void HexKeyEditor::mouseDown(int x, int y) {
  if (!focused_) focusIn();
  // Before the font is measured no cell can be found.
  if (charWidth_ <= 0 || lineHeight_ <= 0 || x < 0 || y < 0) return;
  const int64_t cell = x / charWidth_;
  const int64_t row = y / lineHeight_;
  if (row >= linesPerPage_ || row * kLine >= size()) return;
  int64_t byte = 0;
  EditPosition position = EditPosition::None;
  // Cells 0 to 22 are the hex groups: cell 19 is byte 6's low nibble, cell 20 the blank after byte
  // 6, which selects byte 7's high nibble. Cells 24 to 31 are the characters.
  if (cell <= 22) {
    const int64_t k = cell / 3;
    switch (cell % 3) {
      case 0: byte = k, position = EditPosition::HighNibble; break;
      case 1: byte = k, position = EditPosition::LowNibble; break;
      default: byte = k + 1, position = EditPosition::HighNibble; break;  // the space after byte k
    }
  } else if (cell >= 24 && cell <= 31) {
    byte = cell - 24;
    position = EditPosition::Character;
  } else {
    return;
  }
  // Clamped so a click past the data on a short last line selects the last byte.
  current_ = std::min(top_ + row * kLine + byte, size() - 1);
  position_ = position;
  placeCaret();
}

}  // namespace kv
