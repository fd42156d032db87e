// The code field's editing without a window: the line index kept edit by edit, caret moves by
// character, word and row, and the session's edits, undo and redo through the text's owner.

#include "ui/code_field/code_edit_session.hpp"

#include "app/types.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvexa::ui {
namespace {

// ASCII one pixel wide, a tab four, anything else two.
struct TestFont {
  // Indexed by ASCII code, so it needs all 128 entries. The parentheses in the vector's
  // construction matter: braces would make a list of two floats, 128 and 1.
  std::vector<float> table = [] {
    std::vector<float> t(128, 1.0f);
    t['\t'] = 4.0f;
    return t;
  }();
  // Small whole-number widths let tests compare floats exactly: a tab, "c" and "é" add up to 4 + 1
  // + 2 = 7.
  Advances advances() const { return {table, 2.0f, 1.0f}; }
};

// Takes a full rebuild of the same text as the truth and compares an index kept by edits with it.
// The count is asserted first because the loop reads got at each of fresh's lines. A failed assert
// leaves only this helper, and the calling test goes on.
void expect_same_lines(const CodeLines& got, std::string_view text, const Advances& advances) {
  CodeLines fresh;
  fresh.rebuild(text, advances);
  ASSERT_EQ(got.count(), fresh.count());
  for (std::size_t i = 0; i < fresh.count(); ++i) {
    EXPECT_EQ(got.start(i), fresh.start(i)) << "line " << i;
    EXPECT_EQ(got.width(i), fresh.width(i)) << "line " << i;
  }
  // The widest line is checked on its own because it must also shrink: when the longest line loses
  // characters, a maximum that only grows would be wrong though each start and width is right.
  EXPECT_EQ(got.widest(), fresh.widest());
}

TEST(CodeLines, AnEditLeavesTheIndexAsIndexingTheNewTextWould) {
  const TestFont font;
  // The edits below count bytes in this text: line breaks at 10, 21, 22 and 54, "é" at 19 and 20,
  // size 59. Erasing 30 bytes from 8 thus joins the first line to the fourth, and the widest line
  // falls from 31 to 8 + 1 + 16 = 25.
  const std::string base = "first line\n\tsecond é\n\nfourth, the longest line of all\nlast";
  struct Case {
    const char* what;
    std::string text;
    app::TextEdit edit;
  };
  const Case cases[] = {
      {"a character in a line", base, {3, 0, "x"}},
      {"a line break in a line", base, {5, 0, "\n"}},
      {"lines in a line", base, {5, 0, "a\nb\n\nc"}},
      {"a line break erased, joining two lines", base, {10, 1, ""}},
      {"across lines, the longest among them", base, {8, 30, "?"}},
      {"a two-byte character replaced", base, {19, 2, "e"}},
      {"at the very start", base, {0, 0, "\n"}},
      {"at the very end", base, {base.size(), 0, "\nmore"}},
      {"everything", base, {0, base.size(), ""}},
      {"into an empty text", "", {0, 0, "one\ntwo"}},
      {"the line break before the last line", base, {base.size() - 5, 1, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CodeLines lines;
    lines.rebuild(c.text, font.advances());
    std::string text = c.text;
    text.replace(c.edit.offset, c.edit.erased, c.edit.inserted);
    // Order matters: the index still describes the old text, the edit's offset and erased length
    // refer to that old text, and the text passed in is already the new one.
    lines.update(text, c.edit, font.advances());
    expect_same_lines(lines, text, font.advances());
  }
}

TEST(CodeLines, FindsLinesAndTheCharacterNearestToAPoint) {
  const TestFont font;
  const std::string text = "ab\n\tcé\n";  // tab 4 wide, é 2 wide
  CodeLines lines;
  lines.rebuild(text, font.advances());
  // The "\n" at the end opens a third, empty line that starts at 8, the text's size, so a caret
  // after the last break has a line to be on.
  ASSERT_EQ(lines.count(), 3u);
  EXPECT_EQ(lines.line_of(2), 0u) << "a line's \"\\n\" belongs to it";
  EXPECT_EQ(lines.line_of(3), 1u);
  EXPECT_EQ(lines.line_of(text.size()), 2u);
  EXPECT_EQ(lines.width(1), 7.0f);
  EXPECT_EQ(lines.x_of(text, 5, font.advances()), 5.0f);
  struct Case {
    std::size_t line;
    float x;
    std::size_t offset;
  };
  // A point goes to the nearer edge of the character it hits, and the exact middle goes right: the
  // tab spans 0 to 4, so 1.9 gives 3 and 2.0 gives 4. "é" spans 5 to 7, so 5.6 stays at 5 and 6.1
  // jumps to 7, never to byte 6 inside it. Points outside the line stop at its ends, before the
  // "\n".
  const Case cases[] = {
      {1, -3.0f, 3}, {1, 1.9f, 3}, {1, 2.0f, 4}, {1, 5.4f, 5}, {1, 5.6f, 5}, {1, 6.1f, 7}, {1, 99.0f, 7}, {2, 5.0f, 8},
  };
  for (const auto& c : cases) EXPECT_EQ(lines.offset_at(text, c.line, c.x, font.advances()), c.offset) << c.x;
}

TEST(CaretMoves, StepOverWholeCharactersAndWords) {
  const std::string text = "let é = f(x, yy);";
  EXPECT_EQ(next_char(text, 4), 6u) << "é is two bytes";
  EXPECT_EQ(prev_char(text, 6), 4u);
  EXPECT_EQ(prev_char(text, 0), 0u);
  EXPECT_EQ(next_char(text, text.size()), text.size());
  struct Case {
    std::size_t from, left, right;
  };
  // Words start after a blank, bracket or comma: "let", "é", "=", "f", "x", "yy".
  const Case cases[] = {{0, 0, 4},   {2, 0, 4},    {4, 0, 7},    {7, 4, 9},
                        {11, 9, 14}, {13, 11, 14}, {14, 11, 18}, {17, 14, 18}};
  // Closing marks start no word: from "yy" at 14 a move right passes ")" and ";" to the end at 18,
  // and from 17 a move left returns to 14.
  for (const auto& c : cases) {
    EXPECT_EQ(word_left(text, c.from), c.left) << c.from;
    EXPECT_EQ(word_right(text, c.from), c.right) << c.from;
  }
  EXPECT_EQ(word_at(text, 1), (Range{0, 3}));
  EXPECT_EQ(word_at(text, 3), (Range{0, 3})) << "just after a word";
  EXPECT_EQ(word_at(text, 9), (Range{9, 10})) << "a word ends at its bracket";
  EXPECT_EQ(word_at(text, 13), (Range{13, 13})) << "between a comma and a blank";
}

// A text held the way an editor tab holds it, changed only through the edit operation.
struct Owner {
  std::string text;
  // Tells the session that the text is a different one. The edit callback raises it, and a test
  // that assigns text directly has to raise it as well.
  std::uint64_t revision = 1;
  // Makes the callback return before it touches text or revision. The callback returns no value,
  // so a refusal shows only in those two staying as they were.
  bool refuse = false;
  TestFont font;
  CodeEditSession session;

  // Following here gives the session the text before a test's first call; one test asks for
  // read_only straight after construction.
  explicit Owner(std::string t) : text(std::move(t)) { follow(); }
  // Built anew for each call, since an edit moves the revision on. The callback captures this, so
  // it must not be used once the Owner is gone or has been moved.
  CodeText code() {
    return {text, revision, [this](const app::TextEdit& edit) {
              if (refuse) return;
              text.replace(edit.offset, edit.erased, edit.inserted);
              ++revision;
            }};
  }
  void follow() { session.follow(code(), font.advances()); }
  // The first call collapses the selection at the anchor and the second moves only the caret, so
  // the caret may lie before the anchor, as in {8, 2}. Only offsets are passed, not the text.
  void select(std::size_t anchor, std::size_t caret) {
    session.place_caret(anchor, Extend::No);
    session.place_caret(caret, Extend::Yes);
  }
  Selection selection() const { return session.selection(); }
};

TEST(CodeEditSession, KeysMoveTheCaretAndTheSelection) {
  struct Case {
    const char* what;
    Selection from;
    Motion motion;
    Extend extend;
    std::size_t rows;
    Selection to;
  };
  // Lines: "alpha beta" 0-10, "go" 11-13, "gamma delta" 14-25.
  const Case cases[] = {
      {"right", {2, 2}, Motion::CharRight, Extend::No, 1, {3, 3}},
      {"left drops a selection at its start", {2, 8}, Motion::CharLeft, Extend::No, 1, {2, 2}},
      {"right drops it at its end", {8, 2}, Motion::CharRight, Extend::No, 1, {8, 8}},
      {"Shift+Right takes it along", {2, 4}, Motion::CharRight, Extend::Yes, 1, {2, 5}},
      {"word right", {0, 0}, Motion::WordRight, Extend::No, 1, {6, 6}},
      {"Shift+word left", {8, 8}, Motion::WordLeft, Extend::Yes, 1, {8, 6}},
      {"down to a shorter line stops at its end", {8, 8}, Motion::RowDown, Extend::No, 1, {13, 13}},
      {"up from the first line stays", {3, 3}, Motion::RowUp, Extend::No, 1, {3, 3}},
      {"a page down stops at the last line", {3, 3}, Motion::RowDown, Extend::No, 20, {17, 17}},
      {"line start", {16, 16}, Motion::LineStart, Extend::No, 1, {14, 14}},
      {"Shift+line end", {16, 16}, Motion::LineEnd, Extend::Yes, 1, {16, 25}},
      {"text end", {3, 3}, Motion::TextEnd, Extend::No, 1, {25, 25}},
  };
  for (const auto& c : cases) {
    Owner o("alpha beta\ngo\ngamma delta");
    o.select(c.from.anchor, c.from.caret);
    o.session.move(o.code(), c.motion, c.extend, c.rows);
    EXPECT_EQ(o.selection(), c.to) << c.what;
  }

  // A run of up and down moves keeps to the column it started from.
  Owner o("alpha beta\ngo\ngamma delta");
  // Column 8 does not exist in "go", so the first move stops at 13, which is column 2. The second
  // still lands on 14 + 8 = 22; taking the column from the caret's current place would give 16.
  o.select(8, 8);
  o.session.move(o.code(), Motion::RowDown, Extend::No);
  o.session.move(o.code(), Motion::RowDown, Extend::No);
  EXPECT_EQ(o.selection(), Selection::at(22));
}

// Lines: "one" 0-3, its CR LF 3-5, "two" 5-8, its CR LF 8-10, "three" 10-15.
const std::string crlf_text = "one\r\ntwo\r\nthree";

TEST(CodeEditSession, ACrLfIsOneLineBreakTheCaretNeverSplits) {
  struct Case {
    const char* what;
    Selection from;
    Motion motion;
    Extend extend;
    Selection to;
  };
  const Case cases[] = {
      {"line end stops before the CR", {1, 1}, Motion::LineEnd, Extend::No, {3, 3}},
      {"Shift+line end", {5, 5}, Motion::LineEnd, Extend::Yes, {5, 8}},
      {"line end of the last line", {11, 11}, Motion::LineEnd, Extend::No, {15, 15}},
      {"right over the line break", {3, 3}, Motion::CharRight, Extend::No, {5, 5}},
      {"left over the line break", {5, 5}, Motion::CharLeft, Extend::No, {3, 3}},
      {"Shift+left takes the whole line break", {5, 5}, Motion::CharLeft, Extend::Yes, {5, 3}},
      {"word left to the line before", {10, 10}, Motion::WordLeft, Extend::No, {5, 5}},
      {"word right to the next line", {6, 6}, Motion::WordRight, Extend::No, {10, 10}},
      {"up to a shorter line stops before its CR", {15, 15}, Motion::RowUp, Extend::No, {8, 8}},
      {"down keeps the column", {2, 2}, Motion::RowDown, Extend::No, {7, 7}},
  };
  for (const auto& c : cases) {
    Owner o(crlf_text);
    o.select(c.from.anchor, c.from.caret);
    o.session.move(o.code(), c.motion, c.extend);
    EXPECT_EQ(o.selection(), c.to) << c.what;
  }

  const TestFont font;
  CodeLines lines;
  lines.rebuild(crlf_text, font.advances());
  EXPECT_EQ(lines.offset_at(crlf_text, 0, 99.0f, font.advances()), 3u) << "a click past the line's end";
  // The line's text keeps the CR while offset_at stops before it, so a line's end for the caret is
  // not the end of what line() returns.
  EXPECT_EQ(lines.line(0, crlf_text), "one\r") << "drawn and coloured with its CR";
  EXPECT_EQ(line_break_of(crlf_text), "\r\n");
  EXPECT_EQ(line_break_of("one\ntwo\r"), "\n") << "a lone CR is no line break";
}

TEST(CodeEditSession, ErasingTakesACrLfWholeAndUndoRestoresTheBytes) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t caret;
    Motion towards;
    std::string after;
    std::size_t caret_after;
  };
  const Case cases[] = {
      {"Backspace at a line's start", crlf_text, 5, Motion::CharLeft, "onetwo\r\nthree", 3},
      {"Delete at a line's end", crlf_text, 8, Motion::CharRight, "one\r\ntwothree", 8},
      {"Ctrl+Backspace at a line's start", crlf_text, 10, Motion::WordLeft, "one\r\nthree", 5},
      // The caret goes before the CR an erase has just joined to a LF.
      {"a character between a CR and a LF", "two\rX\nnext", 5, Motion::CharLeft, "two\r\nnext", 3},
      {"a LF text is as before", "one\ntwo", 4, Motion::CharLeft, "onetwo", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Owner o(c.text);
    o.select(c.caret, c.caret);
    // In the CR X LF case, erasing "X" at 4 would leave the caret at 4, inside the newly formed
    // break, so it goes back to 3.
    o.session.erase(o.code(), c.towards);
    EXPECT_EQ(o.text, c.after);
    EXPECT_EQ(o.selection(), Selection::at(c.caret_after));
    expect_same_lines(o.session.lines(), o.text, o.font.advances());
    // Typing proves that the next edit really happens at the reported caret. It is also a step of
    // its own: the first undo below removes "Y", the second reverts the erase, and the single redo
    // brings back only the erase.
    o.session.type(o.code(), "Y");
    EXPECT_EQ(o.text.substr(c.caret_after, 1), "Y");
    o.session.undo(o.code());
    o.session.undo(o.code());
    EXPECT_EQ(o.text, c.text);
    EXPECT_EQ(o.selection(), Selection::at(c.caret));
    o.session.redo(o.code());
    EXPECT_EQ(o.text, c.after);
    EXPECT_EQ(o.selection(), Selection::at(c.caret_after));
  }

  // A text changed elsewhere does not leave the caret inside a line break either.
  Owner o(crlf_text);
  o.select(4, 4);
  // The text stays the same; the raised revision alone makes the session look at its caret again.
  ++o.revision;
  o.follow();
  EXPECT_EQ(o.selection(), Selection::at(3));
}

TEST(CodeEditSession, EditsGoThroughTheOwnerAndUndoTakesThemBack) {
  Owner o("int main() {}");
  o.select(4, 8);  // "main"
  o.session.type(o.code(), "start");
  EXPECT_EQ(o.text, "int start() {}");
  EXPECT_EQ(o.selection(), Selection::at(9));
  o.session.erase(o.code(), Motion::WordLeft);
  EXPECT_EQ(o.text, "int () {}");
  o.session.erase(o.code(), Motion::CharLeft);
  EXPECT_EQ(o.text, "int() {}");
  o.select(0, 0);
  o.session.erase(o.code(), Motion::CharLeft);
  EXPECT_EQ(o.text, "int() {}") << "nothing before the start";
  expect_same_lines(o.session.lines(), o.text, o.font.advances());

  // This undo already brings back the blank, so the erase at offset 0, which changed nothing, left
  // no step behind.
  o.session.undo(o.code());
  EXPECT_EQ(o.text, "int () {}");
  EXPECT_EQ(o.selection(), Selection::at(4));
  o.session.undo(o.code());
  o.session.undo(o.code());
  EXPECT_EQ(o.text, "int main() {}");
  EXPECT_EQ(o.selection(), (Selection{4, 8})) << "the selection comes back with the text";
  // Three edits were recorded and all are undone, so a further undo must do nothing.
  o.session.undo(o.code());
  EXPECT_EQ(o.text, "int main() {}");
  o.session.redo(o.code());
  EXPECT_EQ(o.text, "int start() {}");
  // Two erases could still be redone here. Their offsets belong to a text without the "!", so the
  // new edit has to discard them.
  o.session.type(o.code(), "!");
  o.session.redo(o.code());
  EXPECT_EQ(o.text, "int start!() {}") << "a new edit ends what could be redone";
  expect_same_lines(o.session.lines(), o.text, o.font.advances());
}

TEST(CodeEditSession, ATextChangedElsewhereIsTakenAsItIs) {
  Owner o("some longer text\nand more");
  o.select(20, 22);
  o.session.type(o.code(), "xyz");
  // A reload replaces the text: the caret stays within it, and the old edits cannot be undone
  // into the new text.
  o.text = "héllo";
  ++o.revision;
  o.select(2, 2);  // inside é
  o.text = "hé";
  ++o.revision;
  o.follow();
  EXPECT_EQ(o.selection(), Selection::at(1)) << "back to the start of é";
  // The old step replaced bytes at offset 20. Applied to this three-byte text it would make
  // std::string::replace throw std::out_of_range.
  o.session.undo(o.code());
  EXPECT_EQ(o.text, "hé");
  expect_same_lines(o.session.lines(), o.text, o.font.advances());

  // An edit the owner refuses changes nothing.
  o.refuse = true;
  o.session.type(o.code(), "!");
  EXPECT_EQ(o.text, "hé");
  EXPECT_EQ(o.selection(), Selection::at(1));
}

TEST(CodeEditSession, ATextHoldingANulByteIsShownButNeverEdited) {
  // The length is given because construction from a plain literal would stop at the NUL and hold
  // only "bin".
  Owner o(std::string("bin\0ary", 7));
  EXPECT_TRUE(o.session.read_only());
  // With everything selected, a type or erase that got through would remove the whole text, so the
  // last check could not miss it.
  o.session.select_all(o.code());
  EXPECT_EQ(o.session.selected(o.code()).size(), 7u) << "it can be selected and copied";
  o.session.type(o.code(), "x");
  o.session.erase(o.code(), Motion::CharLeft);
  EXPECT_EQ(o.text, std::string("bin\0ary", 7));
}

TEST(EditHistory, DropsTheOldestStepsBeyondItsLimits) {
  EditHistory history;
  // Each insertion directly follows the one before, yet record keeps them as separate steps, which
  // the count below relies on.
  for (std::size_t i = 0; i < EditHistory::MAX_STEPS + 5; ++i) history.record({i, 0, "x"}, "", {}, {});
  std::size_t undone = 0;
  while (history.undo_move()) {
    history.undone();
    ++undone;
  }
  EXPECT_EQ(undone, EditHistory::MAX_STEPS);

  history.clear();
  const std::string big(EditHistory::MAX_BYTES / 2, 'a');
  history.record({0, 0, big}, "", {}, {});
  // The small step is what crosses the limit: two halves alone fit in MAX_BYTES, but five more
  // bytes do not. Dropping the oldest half is then enough, which leaves two steps.
  history.record({0, 0, "small"}, "", {}, {});
  history.record({0, 0, big}, "", {}, {});
  undone = 0;
  while (history.undo_move()) {
    history.undone();
    ++undone;
  }
  EXPECT_EQ(undone, 2u) << "the first big step went";
}

}  // namespace
}  // namespace orvexa::ui
