/*
 * Pins the positions of alternatives in the request, response and event variants, and checks that
 * records compare by value, down to the entries nested in a listing.
 */
#include "protocol/records.hpp"

#include <gtest/gtest.h>

namespace orvexa::protocol {
namespace {

TEST(Records, VariantIndexesFollowWireOrder) {
  EXPECT_EQ(Response(Response::Stat{}).index(), 5u);
  EXPECT_EQ(Response(Response::Ok{}).index(), 6u);
  EXPECT_EQ(Response(Response::SearchResults{}).index(), 8u);
  EXPECT_EQ(Response(Response::DiskUsage{}).index(), 16u);
  // With 17 alternatives, index 16 above is the last, so an appended one fails here even though no
  // index moved.
  EXPECT_EQ(std::variant_size_v<Response::Variant>, 17u);
  EXPECT_EQ(Request(Request::ListDir{"/", true}).index(), 3u);
  EXPECT_EQ(Request(Request::DiskUsage{"/"}).index(), 20u);
  EXPECT_EQ(std::variant_size_v<Request::Variant>, 21u);
  EXPECT_EQ(WatchEvent(WatchEvent::Rescan{"/"}).index(), 4u);
}

TEST(Records, CompareFieldByField) {
  FileEntry a{.name = "a.txt", .path = "/a.txt", .size = 3};
  FileEntry b = a;
  EXPECT_EQ(a, b);
  // The default must differ from 0 for this to make the copies unequal.
  b.modified_unix = 0;
  EXPECT_NE(a, b);
  Response ra = Response::DirListing{"/", "/", {a}};
  Response rb = Response::DirListing{"/", "/", {a}};
  EXPECT_EQ(ra, rb);
  EXPECT_NE(ra, Response(Response::DirListing{"/", "/", {b}}));
  EXPECT_NE(ra, Response(Response::Ok{}));
  ASSERT_NE(ra.get_if<Response::DirListing>(), nullptr);
  EXPECT_TRUE(ra.is<Response::DirListing>());
}

}  // namespace
}  // namespace orvexa::protocol
