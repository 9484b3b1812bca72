#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/byte_buffer.h"

namespace kv {

// The hexadecimal key editor: a byte array shown as lines of eight bytes,
// each line as "XX " groups followed by the bytes' characters, edited nibble
// by nibble or character by character. This class holds the bytes and every
// rule; a view measures the font when asked, paints what paint() returns,
// shows the caret as caret() describes it and forwards focus, mouse, key,
// character and scroll-bar events.
//
// Pixel coordinates are relative to the client area (the scroll bar is
// outside it). The bytes are key material: they are cleared whenever the
// array is replaced, shrunk or freed.
class HexKeyEditor {
 public:
  static constexpr const char* kFontFamily = "Courier New";
  static constexpr int kFontPixelHeight = 14;
  static constexpr bool kFontFixedPitch = true;
  static constexpr uint32_t kBytesPerLine = 8;

  enum class EditPosition { None, Character, HighNibble, LowNibble };
  enum class Key { Left, Right, Up, Down, PageUp, PageDown, Home, End, Other };
  enum class ScrollAction { LineUp, LineDown, PageUp, PageDown, ThumbPosition, ThumbTrack };

  struct Caret {
    bool exists = false;
    bool visible = false;
    int x = 0, y = 0, width = 0, height = 0;
  };

  struct ScrollBar {
    int minimum = 0;
    int maximum = 0;
    int pageSize = 1;
    int position = 0;
    bool arrowsEnabled = false;
  };

  struct TextLine {
    int x = 0;
    int y = 0;
    std::string text;  // drawn as is: no prefix processing; printable ASCII only
  };

  // One frame: a white client area with these lines in the control's font.
  // The texts show key bytes, so they are cleared when the result goes.
  struct PaintResult {
    PaintResult() = default;
    ~PaintResult();
    PaintResult(PaintResult&&) noexcept = default;
    PaintResult& operator=(PaintResult&&) noexcept = default;
    PaintResult(const PaintResult&) = delete;
    PaintResult& operator=(const PaintResult&) = delete;

    int hexColumnX = 0;
    int characterColumnX = 0;
    std::vector<TextLine> hexLines;        // 24 characters each
    std::vector<TextLine> characterLines;  // one character per byte of the line, "." when unprintable
    ScrollBar scrollBar;
  };

  explicit HexKeyEditor(uint32_t count);
  ~HexKeyEditor();
  HexKeyEditor(const HexKeyEditor&) = delete;
  HexKeyEditor& operator=(const HexKeyEditor&) = delete;

  // Owner side.
  void SetData(const uint8_t* bytes, uint32_t len);
  uint32_t GetData(uint8_t* destination, uint32_t max) const;
  void GrowByOne(uint32_t p);
  void ShrinkByOne(uint32_t p);
  uint32_t length() const { return bytes_.length(); }
  const uint8_t* data() const { return bytes_.data(); }
  // Destroys the caret; it comes back only when the control next gains the focus.
  void removeCaret();
  void setRedrawHandler(std::function<void()> handler) { redraw_ = std::move(handler); }

  // View side.
  void setClientSize(int width, int height);
  // True when the view must measure "0" in the control's font (width and
  // height) and pass the result to setFontMetrics() before painting.
  bool needsMeasure() const { return measure_; }
  void setFontMetrics(int charWidth, int lineHeight);
  PaintResult paint();

  void focusIn();
  void focusOut();
  bool hasFocus() const { return focused_; }
  Caret caret() const;

  void mouseDown(int x, int y);
  void keyDown(Key key, bool ctrl);
  void character(unsigned char c);
  void scroll(ScrollAction action, int thumbPosition = 0);
  ScrollBar scrollBar() const { return scrollBar_; }

  // State, for the view and for tests.
  uint32_t top() const { return static_cast<uint32_t>(top_); }
  uint32_t current() const { return static_cast<uint32_t>(current_); }
  EditPosition editPosition() const { return position_; }
  int linesPerPage() const { return linesPerPage_; }
  bool partialLastLine() const { return partialLastLine_; }
  int charWidth() const { return charWidth_; }
  int lineHeight() const { return lineHeight_; }
  int characterColumnOffset() const { return characterColumnX_; }

 private:
  enum class Cause { ScrollBar, KeyOrMove };

  int64_t size() const { return bytes_.length(); }
  void move(int dx, int dy);
  void applyScroll(ScrollAction action, int64_t thumbPosition, Cause cause);
  void placeCaret();
  void redraw() const;

  ByteBuffer bytes_;
  int64_t top_ = 0;
  int64_t current_ = 0;
  EditPosition position_ = EditPosition::None;
  int linesPerPage_ = 1;
  bool partialLastLine_ = true;
  bool measure_ = true;
  int charWidth_ = 0;
  int lineHeight_ = 0;
  int characterColumnX_ = 0;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  int caretX_ = 0;
  int caretY_ = 0;
  bool focused_ = false;
  bool caretExists_ = false;
  bool caretVisible_ = false;
  bool caretRemoved_ = false;  // by the owner, until the next focus-in
  ScrollBar scrollBar_;
  std::function<void()> redraw_;
};

}  // namespace kv
