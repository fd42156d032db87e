// The bottom panel: the transfer drawer's rows and buttons, and the status row.

#include "theme/palette.hpp"
#include "ui/views/status_bar.hpp"
#include "ui/views/transfer_drawer.hpp"
#include "view_harness.hpp"
#include "app_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvexa::testing {
namespace {

using net::TransferState;

// The names and paths are the same for every item, so a test that tells rows apart by name must
// set its own label.
app::TransferItem transfer(TransferState state, std::uint64_t done, std::uint64_t total, double rate = 0,
                           bool download = false) {
  app::TransferItem item;
  item.label = "big.iso";
  item.remote_path = "/srv/big.iso";
  item.local_path = "/home/alice/big.iso";
  item.state = std::move(state);
  item.done = done;
  item.total = total;
  item.rate = rate;
  item.is_download = download;
  return item;
}

TEST(TransferDrawer, BarTextAndFillFollowTheState) {
  struct Case {
    app::TransferItem item;
    float fraction;
    std::string text;
  };
  // Sizes and rates step by 1024: 1536.7 B/s reads 1.50 KB/s. With 3000 of 2000 bytes done, the
  // fraction is capped at 1 while the text keeps the real sizes. A negative rate reads 0 B/s. A
  // zero total gives 0 while running but 1 once done, so the division must be guarded.
  const Case cases[] = {
      {transfer(TransferState::running(), 512, 2048, 1536.7), 0.25f, "25% • 512 B / 2.00 KB (1.50 KB/s)"},
      {transfer(TransferState::running(), 0, 0, -5), 0.0f, "0% • 0 B / 0 B (0 B/s)"},  // a folder before its first report
      {transfer(TransferState::running(), 3000, 2000), 1.0f, "100% • 2.93 KB / 1.95 KB (0 B/s)"},
      {transfer(TransferState::running(), 1, 200), 0.005f, "1% • 1 B / 200 B (0 B/s)"},  // halves away from zero
      {transfer(TransferState::paused(), 10, 100), 0.1f, "Paused"},
      {transfer(TransferState::done(), 0, 0), 1.0f, "Done (0 B)"},
      {transfer(TransferState::cancelled(), 5, 10), 0.5f, "Cancelled"},
      {transfer(TransferState::failed("disk full"), 5, 10), 0.5f, "Failed"},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(ui::transfer_fraction(c.item), c.fraction) << c.text;
    EXPECT_EQ(ui::transfer_bar_text(c.item), c.text);
  }
}

TEST(TransferDrawer, ToggleCountsActiveTransfersElseListedOnes) {
  EXPECT_EQ(ui::transfers_toggle_text(0, 0), "⇅ Transfers");
  EXPECT_EQ(ui::transfers_toggle_text(0, 3), "⇅ Transfers (3)");
  // The first argument is the number of active transfers and the second the number listed; a
  // single active one is enough to hide the listed count.
  EXPECT_EQ(ui::transfers_toggle_text(1, 3), "⇅ Transfers (1 active)");
}

TEST(TransferDrawer, RowsListNewestFirstWithButtonsOnlyForUnfinishedTransfers) {
  const auto p = theme::palette(theme::ThemeMode::Dark);
  ViewHarness h;
  auto& a = h.app();
  state_of(a).transfers.drawer_open = true;
  // The higher key is the newer transfer. Only transfer 2 is a download, so the two arrows tell
  // the rows apart in the order check below.
  state_of(a).transfers.items.emplace(1, transfer(TransferState::failed("disk full"), 5, 10));
  state_of(a).transfers.items.emplace(2, transfer(TransferState::running(), 1, 4, 0, true));
  h.frame();
  EXPECT_TRUE(h.drawn("Transfer Queue"));
  EXPECT_EQ(h.item("Failed").fill, p.danger);
  EXPECT_EQ(h.item("disk full").text, p.danger);
  EXPECT_LT(h.item("⬇").rect.min.y, h.item("⬆").rect.min.y) << "the newest transfer is on top";
  // The failed row must offer no cancel button, so the one found belongs to the running transfer.
  EXPECT_EQ(h.items.starting_with("✕ Cancel").size(), 1u);

  // This copy shares its state with the control in the list, which is why the clicks below show up
  // in it.
  const auto control = state_of(a).transfers.items.at(2).control;
  h.click("⏸ Pause");
  EXPECT_TRUE(control.is_paused());
  // The button changes its label with the state, so the new text is looked for in a fresh frame.
  h.frame();
  EXPECT_TRUE(h.drawn("▶ Resume"));
  h.click("✕ Cancel");
  EXPECT_TRUE(control.is_cancelled());
  // Cancel is clicked while the transfer is paused, so it has to lift the pause as well as set the
  // cancelled flag.
  EXPECT_FALSE(control.is_paused()) << "a cancelled transfer is woken to stop";

  // The failed transfer counts as finished and goes. Transfer 2 stays: a request to cancel does
  // not by itself make it finished.
  h.click("Clear Finished");
  EXPECT_EQ(state_of(a).transfers.items.size(), 1u);
  EXPECT_TRUE(state_of(a).transfers.items.contains(2));
  h.click("Hide");
  EXPECT_FALSE(state_of(a).transfers.drawer_open);
}

TEST(TransferDrawer, TheBarsOfAllRowsStartAtOnePlace) {
  ViewHarness h;
  auto& a = h.app();
  state_of(a).transfers.drawer_open = true;
  auto short_name = transfer(TransferState::running(), 1, 4);
  short_name.label = "a";
  auto long_name = transfer(TransferState::done(), 4, 4);
  long_name.label = "a-rather-long-name-of-a-backup-archive-2026-12-31.tar.gz";
  state_of(a).transfers.items.emplace(1, short_name);
  state_of(a).transfers.items.emplace(2, long_name);
  h.frame();
  h.frame();
  // Bars are picked by kind, as their labels vary with the state. The pointers lead into the item
  // log and hold only until the next frame clears it.
  const auto bars = [&] {
    std::vector<const ui::DrawnItem*> out;
    for (const auto& item : h.items.items) {
      if (item.kind == ui::ItemKind::ProgressBar) out.push_back(&item);
    }
    return out;
  }();
  // Must stop the test on a wrong count, since both entries are indexed next.
  ASSERT_EQ(bars.size(), 2u);
  // A bar placed right after its own name would start further right in the row with the long name.
  EXPECT_FLOAT_EQ(bars[0]->rect.min.x, bars[1]->rect.min.x);
  // The long name is cut, and its row still fits the window.
  EXPECT_EQ(h.item(long_name.label).tooltip.find("Remote: "), 0u);
  // 1260 is the default width of the harness window, so this limit has to change together with it.
  EXPECT_LE(bars[0]->rect.max.x, 1260.0f);
}

TEST(TransferDrawer, AnEmptyQueueSaysSo) {
  ViewHarness h;
  h.frame();
  EXPECT_FALSE(h.drawn("Transfer Queue"));
  // With nothing listed the toggle carries no count, so its bare label is the one to click.
  h.click("⇅ Transfers");
  EXPECT_TRUE(state_of(h.app()).transfers.drawer_open);
  h.frame();
  EXPECT_TRUE(h.drawn("No active or recent transfers."));
}

TEST(StatusRow, CountsFreeSpaceAndClipboard) {
  const auto p = theme::palette(theme::ThemeMode::Dark);
  struct Case {
    std::uint64_t available;  // of 1000 bytes
    std::string text;
    theme::Color colour;
  };
  // With 100 of 1000 bytes free, 90% is used and the text turns to the danger colour. With 106
  // free, 89.4% is used, which reads 89% and keeps the ordinary colour.
  const Case cases[] = {
      {100, "💾 Free: 100 B / 1000 B (90% used)", p.danger},
      {106, "💾 Free: 106 B / 1000 B (89% used)", p.text_secondary},
  };
  for (const auto& c : cases) {
    ViewHarness h;
    state_of(h.app()).remote.entries = {entry("/srv/a"), entry("/srv/b")};
    // Both free-space fields get the same number, so the result does not depend on which of them
    // the row reads.
    state_of(h.app()).session.disk_space = protocol::DiskSpaceInfo{1000, c.available, c.available};
    h.frame();
    EXPECT_TRUE(h.drawn("Remote: 2 item(s)"));
    EXPECT_EQ(h.item(c.text).text, c.colour);
    EXPECT_TRUE(h.items.starting_with("Clipboard").empty());
  }

  ViewHarness h;
  state_of(h.app()).view.split_local_pane = true;
  state_of(h.app()).local.entries = {entry("/home/alice/x")};
  // The final true marks a cut, which the text shows as "Cut"; the side and the number of paths
  // supply "Remote" and "1 item(s)".
  state_of(h.app()).clipboard = app::Clipboard{{{app::PanePath(app::RemotePath("/srv/a")), false}}, app::PaneSide::Remote, true};
  h.frame();
  EXPECT_TRUE(h.drawn("Local: 1 item(s)  •  Remote: 0 item(s)"));
  EXPECT_EQ(h.item("Clipboard: Cut Remote 1 item(s)").text, p.warning);
}

}  // namespace
}  // namespace orvexa::testing
