/*
 * Builds our Thunar actions as text and merges them into, or strips them from, an existing uca.xml
 * without reserialising it. UcaReader walks the document once, checking its form and recording in
 * a UcaLayout the byte range and unique-id of each direct <action> child of the root, and where
 * </actions> starts or that the root is self-closed. stripThunarActions copies every byte outside
 * the ranges of actions whose id starts with kThunarIdPrefix, and addThunarActions splices new
 * text in at the recorded close. Each public call parses its input afresh and reports failure
 * through `reason`.
 */
#include "shell/file_manager_menus/thunar_actions.h"

#include <cstring>

#include "shell/file_manager_menus/menu_common.h"
#include "shell/file_manager_menus/menu_quoting.h"

namespace kv::shell {

std::string thunarActions(const HandlerMenu& menu, const ShellHostCommand& host,
                          std::vector<std::string>& ids) {
  std::string out;
  // Cleared first so `ids` lists exactly the actions in the returned text, in the same order.
  ids.clear();
  for (const HandlerMenuEntry& entry : menu.entries) {
    if (entry.separator) continue;
    // The id depends only on the command offset, and its prefix is what stripThunarActions later
    // matches on.
    const std::string id = kThunarIdPrefix + std::to_string(entry.commandOffset);
    ids.push_back(id);
    // Thunar replaces %F and %% itself, then runs the line with /bin/sh -c.
    std::string command;
    for (const std::string& argument : commandArguments(host, entry.commandOffset)) {
      // Shell quoting comes first and percent doubling second, because Thunar turns %% back into %
      // before /bin/sh reads the quotes: 50% becomes '50%%'.
      command += doublePercents(shellWord(argument)) + ' ';
    }
    command += "%F";
    out += "<action>\n";
    out += "\t<icon></icon>\n";
    out += "\t<name>" + xmlText(entry.text) + "</name>\n";
    out += "\t<submenu>" + xmlText(menu.title) + "</submenu>\n";
    out += "\t<unique-id>" + xmlText(id) + "</unique-id>\n";
    out += "\t<command>" + xmlText(command) + "</command>\n";
    out += "\t<description></description>\n";
    out += "\t<range></range>\n";
    // The * pattern and all six kind flags keep any kind of selected item from being excluded.
    out += "\t<patterns>*</patterns>\n";
    out +=
        "\t<directories/>\n\t<audio-files/>\n\t<image-files/>\n\t<other-files/>\n\t<text-files/"
        ">\n\t<video-files/>\n";
    out += "</action>\n";
  }
  return out;
}

namespace {

// The parts of an <actions> document the merge needs.
struct UcaLayout {
  // begin is the offset of the action's '<' and end the offset just past its end tag or '/>', both
  // in the text that was read.
  struct Action {
    size_t begin = 0;
    size_t end = 0;
    std::string uniqueId;
  };
  std::vector<Action> actions;
  size_t closeBegin = 0;  // where </actions> starts
  // Set for <actions/>; then closeBegin stays 0 and selfCloseBegin to selfCloseEnd covers the
  // whole root tag.
  bool selfClosed = false;
  size_t selfCloseBegin = 0;
  size_t selfCloseEnd = 0;
};

// A small XML reader for the subset GMarkup accepts: declarations,
// comments, CDATA, processing instructions, elements and text.
class UcaReader {
 public:
  // Only a reference to `text` is kept, so the string must outlive the reader; the callers use it
  // within one expression.
  explicit UcaReader(const std::string& text) : text_(text) {}

  int read(UcaLayout& layout, std::string& reason) {
    if (readDocument(layout) != 0) {
      reason = error_ + " (byte " + std::to_string(pos_) + ")";
      return 1;
    }
    return 0;
  }

 private:
  int fail(const char* what) {
    if (error_.empty()) error_ = what;
    return 1;
  }
  // pos_ is never past the text's end, which compare needs, since it throws std::out_of_range
  // there.
  bool startsWith(const char* s) const { return text_.compare(pos_, std::strlen(s), s) == 0; }
  // The NUL test is needed because strchr also matches the string's terminator, so a NUL byte
  // would otherwise count as space.
  void skipSpace() {
    while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_]) != nullptr && text_[pos_] != '\0')
      ++pos_;
  }
  int skipPast(const char* end) {
    const size_t at = text_.find(end, pos_);
    if (at == std::string::npos) return fail("unterminated markup");
    pos_ = at + std::strlen(end);
    return 0;
  }
  // Comments, processing instructions and declarations between elements.
  int skipMisc(bool& skipped) {
    skipped = true;
    if (startsWith("<!--")) return skipPast("-->");
    if (startsWith("<?")) return skipPast("?>");
    if (startsWith("<!DOCTYPE")) return skipDoctype();
    skipped = false;
    return 0;
  }
  // A quoted literal from its opening quote.
  int skipQuoted() {
    // Looks for the same quote character that opened the literal, so a ' inside "..." is plain
    // text.
    const size_t close = text_.find(text_[pos_], pos_ + 1);
    if (close == std::string::npos) return fail("an unterminated literal");
    pos_ = close + 1;
    return 0;
  }
  // <!DOCTYPE name [ext-id] [internal subset]>: the subset's declarations
  // hold '>' in their literals and content models, and may hold comments
  // and processing instructions.
  int skipDoctype() {
    // Only the keyword is consumed here; the name and external id are stepped over byte by byte,
    // with quoted literals skipped whole so a '>' inside one does not end the DOCTYPE.
    pos_ += std::strlen("<!DOCTYPE");
    for (;;) {
      if (pos_ >= text_.size()) return fail("an unterminated DOCTYPE");
      const char c = text_[pos_];
      if (c == '>') {
        ++pos_;
        return 0;
      }
      if (c == '"' || c == '\'') {
        if (skipQuoted() != 0) return 1;
      } else if (c == '[') {
        ++pos_;
        if (skipInternalSubset() != 0) return 1;
        skipSpace();
        // Only space may come between the subset's ']' and the closing '>'.
        if (pos_ >= text_.size() || text_[pos_] != '>') return fail("text after the DOCTYPE internal subset");
      } else {
        ++pos_;
      }
    }
  }
  // From after '[' to after the matching ']'.
  int skipInternalSubset() {
    for (;;) {
      if (pos_ >= text_.size()) return fail("an unterminated DOCTYPE internal subset");
      if (text_[pos_] == ']') {
        ++pos_;
        return 0;
      }
      if (startsWith("<!--")) {
        if (skipPast("-->") != 0) return 1;
      } else if (startsWith("<?")) {
        if (skipPast("?>") != 0) return 1;
      } else if (startsWith("<!")) {
        // <!ELEMENT ...>, <!ATTLIST ...>, <!ENTITY ...>, <!NOTATION ...>
        pos_ += 2;
        for (;;) {
          if (pos_ >= text_.size()) return fail("an unterminated declaration in the DOCTYPE");
          const char c = text_[pos_];
          if (c == '>') {
            ++pos_;
            break;
          }
          if (c == '"' || c == '\'') {
            if (skipQuoted() != 0) return 1;
          } else {
            ++pos_;
          }
        }
      } else if (text_[pos_] == '%') {  // a parameter-entity reference
        // The reference is skipped to its semicolon without checking the name.
        const size_t semi = text_.find(';', pos_);
        if (semi == std::string::npos) return fail("a malformed parameter-entity reference");
        pos_ = semi + 1;
      } else if (text_[pos_] != '\0' && std::strchr(" \t\r\n", text_[pos_]) != nullptr) {
        ++pos_;
      } else {
        return fail("unexpected text in the DOCTYPE internal subset");
      }
    }
  }
  std::string readName() {
    const size_t start = pos_;
    while (pos_ < text_.size() && std::strchr(" \t\r\n/>=", text_[pos_]) == nullptr) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  // Reads "<name attr='v' ...>" or ".../>" from '<'; `empty` tells which.
  int readStartTag(std::string& name, bool& empty) {
    // Attribute names and values are checked only for form and skipped; nothing about them is
    // kept.
    ++pos_;
    name = readName();
    if (name.empty()) return fail("an element without a name");
    for (;;) {
      skipSpace();
      if (pos_ >= text_.size()) return fail("unterminated start tag");
      if (startsWith("/>")) {
        pos_ += 2;
        empty = true;
        return 0;
      }
      if (text_[pos_] == '>') {
        ++pos_;
        empty = false;
        return 0;
      }
      if (readName().empty()) return fail("a malformed attribute");
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '=') return fail("an attribute without a value");
      ++pos_;
      skipSpace();
      if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\''))
        return fail("an unquoted attribute");
      const char quote = text_[pos_++];
      const size_t close = text_.find(quote, pos_);
      if (close == std::string::npos) return fail("an unterminated attribute");
      pos_ = close + 1;
    }
  }
  // Content up to and including the end tag of `name`; the text of direct
  // <unique-id> children goes to `uniqueId` when it is not null.
  int readContent(const std::string& name, std::string* uniqueId, int depth) {
    // Bounds the recursion at 64 levels below the depth the caller started from.
    if (depth > 64) return fail("elements nested too deeply");
    for (;;) {
      if (pos_ >= text_.size()) return fail("a missing end tag");
      if (startsWith("</")) {
        pos_ += 2;
        const std::string endName = readName();
        skipSpace();
        // The end tag must name the element being read, with only space before its '>'.
        if (endName != name || pos_ >= text_.size() || text_[pos_] != '>')
          return fail("a mismatched end tag");
        ++pos_;
        return 0;
      }
      if (startsWith("<![CDATA[")) {
        if (skipPast("]]>") != 0) return 1;
        continue;
      }
      bool skipped = false;
      if (skipMisc(skipped) != 0) return 1;
      if (skipped) continue;
      if (text_[pos_] == '<') {
        std::string child;
        bool empty = false;
        if (readStartTag(child, empty) != 0) return 1;
        // A self-closed child has no content, so <unique-id/> leaves uniqueId as it was.
        if (empty) continue;
        const size_t textStart = pos_;
        if (readContent(child, nullptr, depth + 1) != 0) return 1;
        if (uniqueId != nullptr && child == "unique-id") {
          // pos_ is now just past the child's end tag, so searching back from pos_ - 1 finds its
          // "</"; the bytes between are the raw id. With several unique-id children the last one
          // read wins.
          const size_t textEnd = text_.rfind("</", pos_ - 1);
          *uniqueId = decode(text_.substr(textStart, textEnd - textStart));
        }
        continue;
      }
      if (text_[pos_] == '&') {
        if (readEntity() != 0) return 1;
        continue;
      }
      ++pos_;
    }
  }
  int readEntity() {
    const size_t semi = text_.find(';', pos_);
    // Accepted when a ';' lies at most 12 bytes past the '&'; the name itself is not checked.
    if (semi == std::string::npos || semi - pos_ > 12) return fail("a malformed entity");
    pos_ = semi + 1;
    return 0;
  }
  static std::string decode(const std::string& raw) {
    static const struct {
      const char* entity;
      char c;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    // Only the five predefined entities become characters; anything else stays as written, so
    // a&amp;b gives a&b but &#38; is kept as is.
    for (size_t i = 0; i < raw.size();) {
      bool matched = false;
      for (const auto& e : kEntities) {
        if (raw.compare(i, std::strlen(e.entity), e.entity) == 0) {
          out += e.c;
          i += std::strlen(e.entity);
          matched = true;
          break;
        }
      }
      if (!matched) out += raw[i++];
    }
    return out;
  }
  int readDocument(UcaLayout& layout) {
    for (;;) {
      skipSpace();
      bool skipped = false;
      if (skipMisc(skipped) != 0) return 1;
      if (!skipped) break;
    }
    if (!startsWith("<actions")) return fail("the file does not start with <actions>");
    const size_t rootBegin = pos_;
    std::string name;
    bool empty = false;
    if (readStartTag(name, empty) != 0) return 1;
    // startsWith also matches a longer name such as <actionset, so the full name is compared.
    if (name != "actions") return fail("the file does not start with <actions>");
    if (empty) {
      layout.selfClosed = true;
      layout.selfCloseBegin = rootBegin;
      layout.selfCloseEnd = pos_;
    } else {
      for (;;) {
        skipSpace();
        if (pos_ >= text_.size()) return fail("a missing </actions>");
        if (startsWith("</")) {
          // Taken before readContent consumes the end tag, so it points at the '<' of </actions>,
          // where addThunarActions inserts.
          layout.closeBegin = pos_;
          if (readContent("actions", nullptr, 0) != 0) return 1;
          break;
        }
        bool skipped = false;
        if (skipMisc(skipped) != 0) return 1;
        if (skipped) continue;
        // Whitespace was skipped above, so any other text straight inside the root is refused.
        if (text_[pos_] != '<') return fail("text directly inside <actions>");
        const size_t begin = pos_;
        std::string child;
        bool childEmpty = false;
        if (readStartTag(child, childEmpty) != 0) return 1;
        UcaLayout::Action action;
        // Ids are gathered only for <action> children; other elements are read just to check their
        // form.
        if (!childEmpty && readContent(child, child == "action" ? &action.uniqueId : nullptr, 1) != 0)
          return 1;
        // A self-closed <action/> is still recorded, with an empty id, so it is never stripped.
        if (child == "action") {
          action.begin = begin;
          action.end = pos_;
          layout.actions.push_back(action);
        }
      }
    }
    // After the root only space, comments, processing instructions or a DOCTYPE may follow.
    for (;;) {
      skipSpace();
      if (pos_ >= text_.size()) return 0;
      bool skipped = false;
      if (skipMisc(skipped) != 0) return 1;
      if (!skipped) return fail("content after </actions>");
    }
  }

  const std::string& text_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

int stripThunarActions(const std::string& text, std::string& base, std::string& reason) {
  UcaLayout layout;
  if (UcaReader(text).read(layout, reason) != 0) return 1;
  base.clear();
  size_t copied = 0;
  for (const UcaLayout::Action& action : layout.actions) {
    // rfind from offset 0 can match only at the start, so this tests whether the id begins with
    // our prefix.
    if (action.uniqueId.rfind(kThunarIdPrefix, 0) != 0) continue;
    base.append(text, copied, action.begin - copied);
    copied = action.end;
    // Dropping the one newline after each stripped action undoes the '\n' that thunarActions
    // writes after </action>, so stripping what addThunarActions added gives back the same base
    // bytes.
    if (copied < text.size() && text[copied] == '\n') ++copied;
  }
  base.append(text, copied, std::string::npos);
  return 0;
}

int addThunarActions(const std::string& base, const std::string& actions, std::string& merged,
                     std::string& reason) {
  UcaLayout layout;
  // The base is parsed first, so text that is not an <actions> document is refused rather than
  // spliced into.
  if (UcaReader(base).read(layout, reason) != 0) return 1;
  if (layout.selfClosed) {
    // The self-closed root becomes an open and close pair around the actions, keeping the bytes on
    // both sides: x<actions/>y becomes x<actions>\nA</actions>y for actions A.
    merged = base.substr(0, layout.selfCloseBegin) + "<actions>\n" + actions + "</actions>" +
             base.substr(layout.selfCloseEnd);
    return 0;
  }
  // Space before </actions> was skipped when closeBegin was taken, so the actions go after the
  // user's trailing whitespace and every existing byte stays in place.
  merged = base.substr(0, layout.closeBegin) + actions + base.substr(layout.closeBegin);
  return 0;
}

}  // namespace kv::shell
