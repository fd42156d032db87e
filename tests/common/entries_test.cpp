#include "protocol/records.hpp"

#include <gtest/gtest.h>

namespace orvexa::protocol {
namespace {

FileEntry file(std::string name, std::string mime = "", EntryKind kind = EntryKind::File) {
  return FileEntry{.name = std::move(name), .kind = kind, .mime_hint = std::move(mime)};
}

TEST(EntryHelpers, IsLikelyText) {
  struct Case {
    FileEntry entry;
    bool text;
  };
  const Case cases[] = {
      {file("notes.txt", "text/plain", EntryKind::Directory), false},
      {file("link.txt", "", EntryKind::Symlink), false},
      {file("blob", "text/x-anything"), true},
      {file("blob", "application/json"), true},
      {file("blob", "application/x-shellscript"), true},
      {file("blob", "application/x-sh"), true},
      {file("blob", "image/svg+xml"), true},
      {file("blob", "Text/plain"), false},          // the mime test is case-sensitive
      {file("Makefile", "Text/plain"), true},       // and then the name decides
      {file("Makefile"), true},
      {file("README"), true},
      {file(".bashrc"), true},
      {file("Dockerfile"), true},
      {file("LICENSE"), true},
      {file("main.RS"), true},
      {file("nginx.conf"), true},
      {file("x.service"), true},
      {file("archive.tar.gz"), false},
      {file("photo.png", "image/png"), false},
      {file("data"), false},
      {file("hosts.bak"), false},
      {file("dir.", ""), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.entry.is_likely_text(), c.text) << c.entry.name << " " << c.entry.mime_hint;
}

TEST(EntryHelpers, FormatPermissions) {
  struct Case {
    EntryKind kind;
    std::uint32_t mode;
    const char* text;
  };
  const Case cases[] = {
      {EntryKind::File, 0755, "-rwxr-xr-x"},   {EntryKind::Directory, 0700, "drwx------"},
      {EntryKind::Symlink, 0777, "lrwxrwxrwx"}, {EntryKind::Other, 0, "?---------"},
      {EntryKind::File, 04755, "-rwxr-xr-x"},  {EntryKind::File, 0100644, "-rw-r--r--"},
      {EntryKind::File, 0421, "-r---w---x"},
  };
  for (const Case& c : cases) {
    FileEntry e{.kind = c.kind, .permissions = c.mode};
    FileProperties p{.kind = c.kind, .permissions = c.mode};
    EXPECT_EQ(e.format_permissions(), c.text);
    EXPECT_EQ(p.format_permissions(), c.text);
  }
}

TEST(EntryHelpers, UsedFraction) {
  EXPECT_EQ((DiskSpaceInfo{0, 0, 0}.used_fraction()), 0.0f);
  EXPECT_EQ((DiskSpaceInfo{100, 90, 25}.used_fraction()), 0.75f);
  EXPECT_EQ((DiskSpaceInfo{100, 0, 150}.used_fraction()), 0.0f);
  EXPECT_EQ((DiskSpaceInfo{100, 0, 0}.used_fraction()), 1.0f);
}

TEST(EntryHelpers, FormatSize) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {10'239, "10.00 KB"},
      {10'240, "10.0 KB"},
      {102'399, "100.0 KB"},
      {102'400, "100 KB"},
      {1'048'575, "1024 KB"},
      {1'048'576, "1.00 MB"},
      {5ull << 30, "5.00 GB"},
      {1ull << 40, "1.00 TB"},
      {1ull << 50, "1.00 PB"},
      {1ull << 60, "1024 PB"},
      {~0ull, "16384 PB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_size(bytes), text) << bytes;
}

}  // namespace
}  // namespace orvexa::protocol
