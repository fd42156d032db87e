// Certificate folders: names, look-ups, completeness and saving an enrolled bundle.
#include "scratch_dir.hpp"
#include "test_os.hpp"
#include "test_pki.hpp"
#include "tls/cert_bundle.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orvexa::tls {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

TEST(CertFolders, HostBecomesOneSafeFolderName) {
  struct Case {
    std::string_view host;
    std::string_view folder;
  };
  const Case cases[] = {
      {"  Build-Box 7  ", "build-box_7"},
      {"fe80::1", "fe80__1"},
      {"   ", "default"},
      {"", "default"},
      {"files.example.com", "files.example.com"},
      {"host_1-a", "host_1-a"},
      {"\xC3\xA9t\xC3\xA9", "_t_"},        // each non-ASCII letter is one '_'
      {"\xF0\x9F\x98\x80", "_"},           // so is a character outside the BMP
      {"\xFF", "_"},                       // and a byte that is not UTF-8
      {"\xE2\x80\x83host\xE3\x80\x80", "host"},  // Unicode spaces are trimmed too
      {"../etc", ".._etc"},
      {"a/b\\c", "a_b_c"},
      {".", "_"},                          // never the servers folder itself
      {"..", "__"},                        // nor its parent
      {" .. ", "__"},
      {"...", "..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sanitize_host_for_dir(c.host), c.folder) << "host: " << c.host;
  }
}

TEST(CertFolders, PerServerAndDefaultFolders) {
  const fs::path config = "/home/u/.config";
  EXPECT_EQ(default_certs_dir(config), config / "sorvani-explorer" / "certs");
  EXPECT_EQ(default_certs_dir(std::nullopt), fs::path("./certs"));
  EXPECT_EQ(server_certs_dir_for_host("Build-Box 7", config), config / "sorvani-explorer" / "servers" / "build-box_7");
  EXPECT_EQ(server_certs_dir_for_host("Build-Box 7", std::nullopt), fs::path("./certs/build-box_7"));
  for (std::string_view host : {".", "..", " ..", "../.."}) {
    fs::path dir = server_certs_dir_for_host(host, config);
    EXPECT_EQ(dir.parent_path(), config / "sorvani-explorer" / "servers") << host;
    EXPECT_NE(dir.filename(), "..");
    EXPECT_NE(dir.filename(), ".");
  }
}

TEST(CertFolders, InstalledUserFoldersAreUsed) {
  set_user_folders({[] { return std::optional<fs::path>("/h"); }, [] { return std::optional<fs::path>("/c"); }});
  EXPECT_EQ(expand_tilde_path("~/certs"), fs::path("/h/certs"));
  EXPECT_EQ(default_certs_dir(), fs::path("/c/sorvani-explorer/certs"));
  EXPECT_EQ(server_certs_dir_for_host("a"), fs::path("/c/sorvani-explorer/servers/a"));
  EXPECT_EQ(CertBundlePaths::from_dir("~").client_key, fs::path("/h/client.key"));
  set_user_folders({});
  EXPECT_EQ(expand_tilde_path("~/certs"), fs::path("~/certs"));
  EXPECT_EQ(default_certs_dir(), fs::path("./certs"));
}

TEST(CertFolders, TildeExpansion) {
  const std::optional<fs::path> home = fs::path("/home/u");
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"~", "/home/u"},
      {"~/certs", "/home/u/certs"},
      {"~/", "/home/u/"},
      {"~bob/certs", "~bob/certs"},
      {"~\\certs", "~\\certs"},
      {"/etc/orvexad/certs", "/etc/orvexad/certs"},
      {"certs/~", "certs/~"},
      {"", ""},
      {"~/caf\xE9/certs", "/home/u/caf\xE9/certs"},  // not UTF-8: kept byte for byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expand_tilde_path(c.in, home), fs::path(c.out)) << c.in;
    EXPECT_EQ(expand_tilde_path(c.in, std::nullopt), fs::path(c.in)) << c.in;
  }
}

void touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(CertFolders, DiscoveryPicksTheFirstCompleteBundle) {
  ScratchDir scratch;
  const fs::path config = scratch / "config";
  const fs::path default_dir = config / "sorvani-explorer" / "certs";
  set_user_folders({{}, [&] { return std::optional<fs::path>(config); }});
  struct Restore {
    fs::path cwd = fs::current_path();
    ~Restore() {
      fs::current_path(cwd);
      set_user_folders({});
    }
  } restore;
  fs::current_path(scratch.path());  // so "./certs" is ours

  fs::create_directories("certs");
  for (const char* f : {"ca.crt", "client.crt", "client.key"}) touch(fs::path("certs") / f);
  EXPECT_EQ(discover_client_certs_dir(), fs::path("./certs"));
  fs::create_directories(default_dir);
  for (const char* f : {"ca.crt", "client.crt", "client.key"}) touch(default_dir / f);
  EXPECT_EQ(discover_client_certs_dir(), default_dir);  // the default comes first
  // No side has a server bundle here (unless this machine has a system one).
  if (!CertBundlePaths::from_dir("/etc/orvexad/certs").exists_for_server()) {
    EXPECT_EQ(discover_server_certs_dir(), default_dir);
  }
}

TEST(CertBundle, FromDirNamesTheFiveFiles) {
  CertBundlePaths p = CertBundlePaths::from_dir("/srv/certs");
  EXPECT_EQ(p, (CertBundlePaths{"/srv/certs/ca.crt", "/srv/certs/server.crt", "/srv/certs/server.key",
                                "/srv/certs/client.crt", "/srv/certs/client.key"}));
}

TEST(CertBundle, CompletenessOfEachSide) {
  ScratchDir dir;
  CertBundlePaths p = CertBundlePaths::from_dir(dir.path());
  EXPECT_FALSE(p.exists_for_client());
  EXPECT_FALSE(p.exists_for_server());
  touch(p.ca_cert);
  touch(p.client_cert);
  EXPECT_FALSE(p.exists_for_client());  // no client.key
  fs::create_directory(p.client_key);   // anything whose metadata can be read counts
  EXPECT_TRUE(p.exists_for_client());
  EXPECT_FALSE(p.exists_for_server());
  touch(p.server_cert);
  touch(p.server_key);
  EXPECT_TRUE(p.exists_for_server());
  fs::remove(p.ca_cert);
  EXPECT_FALSE(p.exists_for_client());
  EXPECT_FALSE(p.exists_for_server());
  if (test_support::can_make_symlinks()) {
    fs::create_symlink(dir / "nowhere", p.ca_cert);  // a dangling link is not a file
    EXPECT_FALSE(p.exists_for_client());
    EXPECT_FALSE(p.exists_for_server());
  }
}

fs::perms perms_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }

TEST(SaveEnrolled, WritesTheBundlePrivately) {
  ScratchDir dir;
  fs::path target = dir / "servers" / "host";
  Result<CertBundlePaths> saved = save_enrolled_client_certs(target, "CA", "CERT", "KEY");
  ASSERT_TRUE(saved.ok()) << saved.error().full();
  EXPECT_EQ(*saved, CertBundlePaths::from_dir(target));
  EXPECT_EQ(test_support::read_text(saved->ca_cert), "CA");
  EXPECT_EQ(test_support::read_text(saved->client_cert), "CERT");
  EXPECT_EQ(test_support::read_text(saved->client_key), "KEY");
  if (test_support::posix_file_modes()) {
    EXPECT_EQ(perms_of(target), fs::perms::owner_all);
    EXPECT_EQ(perms_of(saved->client_key), fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_TRUE(saved->exists_for_client());

  // A second enrollment replaces every file and leaves nothing else behind.
  ASSERT_TRUE(save_enrolled_client_certs(target, "CA2", "CERT2", "KEY2").ok());
  EXPECT_EQ(test_support::read_text(saved->client_key), "KEY2");
  if (test_support::posix_file_modes()) {
    EXPECT_EQ(perms_of(saved->client_key), fs::perms::owner_read | fs::perms::owner_write);
  }
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(target)) ++entries;
  EXPECT_EQ(entries, 3);
}

TEST(SaveEnrolled, FailuresKeepWhatWasWrittenAndSayWhy) {
  ScratchDir dir;
  // client.crt cannot be replaced: the new ca.crt stays, the key is never written, and the
  // I/O error comes back alone.
  fs::path target = dir / "host";
  fs::create_directories(target / "client.crt");
  Result<CertBundlePaths> saved = save_enrolled_client_certs(target, "NEWCA", "CERT", "KEY");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().chain().size(), 1u) << saved.error().full();
  EXPECT_EQ(test_support::read_text(target / "ca.crt"), "NEWCA");
  EXPECT_FALSE(fs::exists(target / "client.key"));

  // A folder below a file cannot be created.
  touch(dir / "file");
  Result<CertBundlePaths> blocked = save_enrolled_client_certs(dir / "file" / "host", "CA", "CERT", "KEY");
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().message(), "failed to create cert dir " + (dir / "file" / "host").string());
  EXPECT_EQ(blocked.error().chain().size(), 2u);
}

}  // namespace
}  // namespace orvexa::tls
