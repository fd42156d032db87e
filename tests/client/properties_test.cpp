/*
 * Runs a table of mode texts through parse_octal_mode, each expecting a value or nullopt.
 */
#include "ui/dialogs/properties.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace orvexa::ui {
namespace {

TEST(PropertiesOctalField, ParsesBaseEightWithAnOptionalPlus) {
  // The upper limit is 32 bits: 37777777777 is a 3 and ten 7s, 2 + 30 set bits, while 40000000000
  // is one more and gives nullopt.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"0755", 0755},       {"+0755", 0755},     {" 644 ", 0644},     {"17777", 017777},
      {"0", 0},             {"", std::nullopt},  {"+", std::nullopt}, {"-0755", std::nullopt},
      {"0758", std::nullopt}, {"0o755", std::nullopt}, {"9", std::nullopt}, {"++7", std::nullopt},
      {"37777777777", 0xFFFFFFFFu}, {"40000000000", std::nullopt}, {"7 5", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_octal_mode(text), want) << '"' << text << '"';
}

}  // namespace
}  // namespace orvexa::ui
