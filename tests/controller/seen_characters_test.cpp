// The characters the state takes in from outside, for the window's fonts: the collector itself,
// and each place where texts arrive.

#include "app/seen_characters.hpp"
#include "controller.hpp"
#include "text/path_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace orvexa::app {
namespace {

using testing::Controller;
using testing::entry;
using Event = net::BackendEvent;

// Copies the characters added after `generation` into a string of its own, which can be compared
// with a literal.
std::u32string since(const SeenCharacters& seen, std::size_t generation) {
  const auto s = seen.since(generation);
  return {s.begin(), s.end()};
}

// Generation 0 asks for everything noted from the start, so the answer does not depend on when the
// character arrived.
bool met(const OrvexaApp& app, char32_t c) {
  const auto all = app.state().seen_characters.since(0);
  return std::find(all.begin(), all.end(), c) != all.end();
}

// The generation equals the number of distinct characters met, running 0, 3, 5, 10, 11, 11 over
// these steps. In the fourth, "a" is already known, while the stray FF and the cut-off E6 97 both
// turn into U+FFFD, which is new only once.
TEST(SeenCharacters, EachCharacterIsNewOnceInTheOrderFirstMet) {
  SeenCharacters seen;
  struct Step {
    std::string_view text;
    std::u32string fresh;
  };
  const Step steps[] = {
      {"abca", U"abc"},
      {"cab日本", U"日本"},
      {"本.txt 🦊", U".tx 🦊"},
      {"a\xFF\xE6\x97", U"\uFFFD"},  // each invalid sequence counts as the replacement mark
      {"", U""},
  };
  for (const auto& step : steps) {
    // Taken before the text is added, as it marks the point from which `since` counts characters
    // as fresh.
    const std::size_t before = seen.generation();
    seen.add(step.text);
    EXPECT_EQ(since(seen, before), step.fresh) << step.text;
    EXPECT_EQ(seen.generation(), before + step.fresh.size());
  }
  EXPECT_TRUE(seen.since(seen.generation()).empty());
  // A generation past the end gives nothing, just as the current one does.
  EXPECT_TRUE(seen.since(seen.generation() + 5).empty());
}

// Signed in at /home/ana, the sign-in's calls and characters forgotten.
void sign_in(Controller& c) {
  state_of(c.app).sign_in.connecting = true;
  c.queue(Event::LoginSucceeded{"srv:4433", "srv", "ana", "1.0", RemotePath("/home/ana"), RemotePath("/"),
                                {{RemotePath("/media/Ψ"), "ext4", "Данные"}}, std::nullopt, false});
  c.app.process_backend_events();
  c.log->take();
}

// Each case brings in one mark by one route, then looks for it. Apart from Ψ, which is what the
// first case looks for, no mark occurs in the texts sign_in supplies, so finding it shows that the
// route under test noted it.
TEST(SeenCharacters, EveryPlaceTextsArriveNotesThem) {
  struct Case {
    const char* where;
    char32_t mark;
    // May leave its events queued; the loop below processes them before it looks for the mark.
    std::function<void(Controller&)> arrive;
  };
  const Case cases[] = {
      {"a mount at sign-in", U'Ψ', [](Controller& c) { sign_in(c); }},
      {"the main listing", U'Ж',
       [](Controller& c) {
         sign_in(c);
         c.answer_listing(RemotePath("/home/ana"), {entry("/home/ana/Жук.txt")});
       }},
      {"the listed folder's own name", U'目',
       [](Controller& c) {
         sign_in(c);
         // Answered without entries, so the mark can only come from the folder's path.
         c.answer_listing(RemotePath("/home/ana/目"));
       }},
      {"a tree node's children", U'Ц',
       [](Controller& c) {
         sign_in(c);
         c.queue(Event::DirListed{RemotePath("/"), {entry("/Ц", protocol::EntryKind::Directory)}, RemotePath("/"), 0});
       }},
      {"a search result's folder", U'ф',
       [](Controller& c) {
         sign_in(c);
         state_of(c.app).search.filter_text = "x";
         c.app.start_search();
         // The query is read back from the state after start_search, so the results carry the one
         // the search really took on.
         c.queue(Event::SearchResults{c.app.state().search.search_query, {entry("/home/ana/ф/x.txt")}});
       }},
      {"a file loaded into the editor", U'ё',
       [](Controller& c) {
         sign_in(c);
         c.app.open_in_editor(entry("/home/ana/a.txt"));
         // The path repeats that of the file just opened, and 6 is the length of the text in
         // bytes: three letters of two bytes each.
         c.queue(Event::FileLoaded{Result<std::string>(std::string("всё")), RemotePath("/home/ana/a.txt"), 6});
       }},
      {"an editor load's error", U'щ',
       [](Controller& c) {
         sign_in(c);
         c.app.open_in_editor(entry("/home/ana/a.txt"));
         c.queue(Event::FileLoaded{Result<std::string>(Error("ещё")), RemotePath("/home/ana/a.txt"), 0});
       }},
      {"a local listing", U'ü',
       [](Controller& c) {
         // No sign-in is needed for the local pane.
         c.app.navigate_local("/home/ana", History::Push);
         c.answer_local_listing("/home/ana", {entry("/home/ana/über.txt")});
       }},
      {"the local folder's own name", U'ß',
       [](Controller& c) {
         // Through UTF-8: a narrow literal would be read in the Windows code page.
         const auto folder = text::utf8_to_path("/home/straße");
         c.app.navigate_local(folder, History::Push);
         c.answer_local_listing(folder);
       }},
      {"an error toast", U'ю', [](Controller& c) { c.queue(Event::Error{"юг"}); }},
      {"a sign-in failure", U'я',
       [](Controller& c) {
         state_of(c.app).sign_in.connecting = true;
         c.queue(Event::LoginFailed{std::nullopt, "я", std::nullopt, false});
       }},
      {"an item's properties", U'ç',
       [](Controller& c) {
         c.app.open_properties(RemotePath("/srv/ç"));
         FileProperties props;
         props.name = "ç";
         c.queue(Event::PropertiesLoaded{Result<FileProperties>(props), RemotePath("/srv/ç"), true});
       }},
  };
  for (const auto& c : cases) {
    // A new controller for each case keeps characters met in one from satisfying the next.
    Controller ctl;
    c.arrive(ctl);
    ctl.app.process_backend_events();
    EXPECT_TRUE(met(ctl.app, c.mark)) << c.where;
  }
}

}  // namespace
}  // namespace orvexa::app
