/*
 * Checks the octal mode parser by itself and then the properties dialog that uses it. The dialog
 * tests put a finished set of file facts into the application's state, draw a few frames and then
 * work the boxes and the text field by their labels. The mode is the shared value: a tick changes
 * it and rewrites the text, while typed text changes it just when it parses. What Apply sends is
 * read from the fake backend's log.
 */
#include "ui/dialogs/properties.hpp"

#include "view_harness.hpp"
#include "app_state.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace orvexa::ui {
namespace {

// The wanted values are C++ octal literals. Blanks around the digits are dropped but a blank
// between them is refused. The largest value that fits 32 bits is 37777777777, and 40000000000 is
// one more, so it is refused and not wrapped.
TEST(PropertiesOctalField, ParsesBaseEightWithAnOptionalPlus) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"0755", 0755},       {"+0755", 0755},     {" 644 ", 0644},     {"17777", 017777},
      {"0", 0},             {"", std::nullopt},  {"+", std::nullopt}, {"-0755", std::nullopt},
      {"0758", std::nullopt}, {"0o755", std::nullopt}, {"9", std::nullopt}, {"++7", std::nullopt},
      {"37777777777", 0xFFFFFFFFu}, {"40000000000", std::nullopt}, {"7 5", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(app::parse_octal_mode(text), want) << '"' << text << '"';
}

// The dialog drawn headless over the fake backend, on a remote regular file with mode 0644.
class PropertiesDialog : public ::testing::Test {
 protected:
  PropertiesDialog() {
    protocol::FileProperties facts;
    facts.name = "notes.txt";
    facts.path = app::RemotePath("/srv/notes.txt");
    facts.kind = protocol::EntryKind::File;
    facts.mime_type = "text/plain";
    // The leading 0100000 is the POSIX file type for a regular file. The tests expect the dialog's
    // mode to be 0644, without it.
    facts.permissions = 0100644;
    app::modal::Properties dialog;
    dialog.properties = facts;
    dialog.path = app::PanePath{facts.path};
    dialog.loading = false;
    state_of(w.app()).overlays.modal = std::move(dialog);
    // The window finds its size, then its centred place.
    for (int i = 0; i < 3; ++i) w.frame();
  }

  // Looks the dialog up anew at each call. If it has closed or another one has taken its place,
  // the test fails here.
  app::modal::Properties& dialog() { return std::get<app::modal::Properties>(*state_of(w.app()).overlays.modal); }
  // Null when the button is not drawn, so tests assert on it before reading its state.
  const ui::DrawnItem* apply() { return w.find("Apply Permissions"); }

  testing::ViewHarness w{testing::ViewHarness::Start::SignedOut};
};

TEST_F(PropertiesDialog, TickingABoxRewritesTheOctalTextAndTypingOctalMovesTheBoxes) {
  w.click("Group Write");
  // Group Write is 0020, and 0644 with it added is 0664.
  EXPECT_EQ(dialog().mode, 0664u);
  EXPECT_EQ(dialog().octal_text, "0664");

  w.type_into("##octal", "4751");
  EXPECT_EQ(dialog().mode, 04751u);
  EXPECT_EQ(dialog().octal_text, "4751") << "the field shows what was typed";

  // The boxes act on the typed mode, and the special bit above them survives.
  w.click("Owner Write");
  // Owner Write is 0200: taking it from 04751 leaves 04551. Other Read, 0004, then gives 04555.
  EXPECT_EQ(dialog().octal_text, "4551");
  w.click("Other Read");
  EXPECT_EQ(dialog().mode, 04555u);
  EXPECT_EQ(dialog().octal_text, "4555");

  w.click("Apply Permissions");
  EXPECT_EQ(w.backend().take(),
            (testing::BackendCalls{testing::call::ChmodRemote{app::RemotePath("/srv/notes.txt"), 04555, false}}));
}

TEST_F(PropertiesDialog, OctalTextThatIsNoModeIsShownAsAnErrorAndCannotBeApplied) {
  constexpr const char* problem = "Not an octal mode: type digits 0 to 7, such as 0755.";
  for (const char* typed : {"0758", "-644", "0o755", "7 5", "+"}) {
    SCOPED_TRACE(typed);
    w.type_into("##octal", typed);
    EXPECT_EQ(dialog().mode, 0644u) << "the boxes stay as they were";
    EXPECT_TRUE(w.shows(problem));
    ASSERT_NE(apply(), nullptr);
    EXPECT_FALSE(apply()->enabled);
    // Clicks the disabled button all the same, to show that no call leaves the dialog.
    w.click("Apply Permissions");
    EXPECT_TRUE(w.backend().take().empty());
  }
  // A tick writes a mode back into the field, which clears the error.
  w.click("Owner Execute");
  // Owner Execute is 0100, added to the last mode that parsed: 0644 becomes 0744, whatever bad
  // text stood in the field.
  EXPECT_EQ(dialog().octal_text, "0744");
  EXPECT_FALSE(w.shows(problem));
  ASSERT_NE(apply(), nullptr);
  EXPECT_TRUE(apply()->enabled);
}

}  // namespace
}  // namespace orvexa::ui
