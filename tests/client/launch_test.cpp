#include "app/launch.hpp"

#include "test_os.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace orvexa::app {
namespace {

using Env = std::map<std::string, std::string>;

LaunchEnvironment environment(const Env& vars, std::optional<std::filesystem::path> home = "/home/ana") {
  return {[vars](std::string_view name) -> std::optional<std::string> {
            auto it = vars.find(std::string(name));
            if (it == vars.end()) return std::nullopt;
            return it->second;
          },
          std::move(home)};
}

TEST(CommandLine, FillsTheLaunchValues) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    LaunchConfig want;
  } cases[] = {
      {{}, {{"USER", "ana"}}, {"quic://", "127.0.0.1:4433", "", "ana", std::nullopt}},
      {{}, {{"USERNAME", "bo"}}, {"quic://", "127.0.0.1:4433", "", "bo", std::nullopt}},
      {{}, {{"USER", "ana"}, {"USERNAME", "bo"}}, {"quic://", "127.0.0.1:4433", "", "ana", std::nullopt}},
      {{}, {}, {"quic://", "127.0.0.1:4433", "", "", std::nullopt}},
      // A typed user name wins, even an empty one.
      {{"-u", ""}, {{"USER", "ana"}}, {"quic://", "127.0.0.1:4433", "", "", std::nullopt}},
      {{"--username="}, {{"USER", "ana"}}, {"quic://", "127.0.0.1:4433", "", "", std::nullopt}},
      {{"--server-name=", "-u", "x"}, {}, {"quic://", "127.0.0.1:4433", "", "x", std::nullopt}},
      {{"--username", "root"}, {{"USER", "ana"}}, {"quic://", "127.0.0.1:4433", "", "root", std::nullopt}},
      // Values are taken as typed; blanks are not trimmed here.
      {{"--protocol", "  ", "-s", "files.example.com/var/www", "--server-name", "sni.example"},
       {},
       {"  ", "files.example.com/var/www", "sni.example", "", std::nullopt}},
      {{"--server=10.0.0.2:9000", "--protocol=orvexad://"}, {}, {"orvexad://", "10.0.0.2:9000", "", "", std::nullopt}},
      // Tilde expansion of the certificate folder.
      {{"-c", "~"}, {}, {"quic://", "127.0.0.1:4433", "", "", std::filesystem::path("/home/ana")}},
      {{"--certs", "~/certs"}, {}, {"quic://", "127.0.0.1:4433", "", "", std::filesystem::path("/home/ana/certs")}},
      {{"--certs", "~bob/certs"}, {}, {"quic://", "127.0.0.1:4433", "", "", std::filesystem::path("~bob/certs")}},
      {{"--certs", "/etc/x"}, {}, {"quic://", "127.0.0.1:4433", "", "", std::filesystem::path("/etc/x")}},
  };
  for (const auto& c : cases) {
    auto got = parse_command_line(c.args, environment(c.env));
    ASSERT_TRUE(std::holds_alternative<LaunchConfig>(got)) << ::testing::PrintToString(c.args);
    const auto& cfg = std::get<LaunchConfig>(got);
    EXPECT_EQ(cfg.protocol, c.want.protocol) << ::testing::PrintToString(c.args);
    EXPECT_EQ(cfg.server, c.want.server) << ::testing::PrintToString(c.args);
    EXPECT_EQ(cfg.server_name, c.want.server_name) << ::testing::PrintToString(c.args);
    EXPECT_EQ(cfg.username, c.want.username) << ::testing::PrintToString(c.args);
    EXPECT_EQ(cfg.certs, c.want.certs) << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLine, TildeStaysWhenTheHomeFolderIsUnknown) {
  auto got = parse_command_line({"-c", "~/certs"}, environment({}, std::nullopt));
  ASSERT_TRUE(std::holds_alternative<LaunchConfig>(got));
  EXPECT_EQ(std::get<LaunchConfig>(got).certs, std::filesystem::path("~/certs"));
}

TEST(CommandLine, HelpListsEveryOptionInOrder) {
  for (const char* flag : {"-h", "--help"}) {
    auto got = parse_command_line({flag}, environment({}));
    ASSERT_TRUE(std::holds_alternative<LaunchExit>(got));
    const auto& exit = std::get<LaunchExit>(got);
    EXPECT_EQ(exit.status, 0);
    EXPECT_TRUE(exit.err.empty());
    const std::string& out = exit.out;
    const std::string expected[] = {
        "--protocol PROTOCOL",
        "Default protocol shown in the login Protocol box (e.g. quic://, orvexad://, https://)",
        "-s,--server SERVER",
        "Remote server IP address or URL (",
        "--server-name SERVER_NAME",
        "Optional TLS server name (SNI) override; leave empty to derive from server IP/URL",
        "-c,--certs CERTS",
        "Optional custom mTLS certs directory override (leave omitted for automatic per-server enrollment)",
        "-u,--username USERNAME",
        "Server local Linux username to pre-fill on the login page",
    };
    std::size_t at = 0;
    for (const auto& piece : expected) {
      auto found = out.find(piece, at);
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece << "\n" << out;
      at = found + piece.size();
    }
    EXPECT_NE(out.find("quic://"), std::string::npos);
    EXPECT_NE(out.find("127.0.0.1:4433"), std::string::npos);
    EXPECT_EQ(out.find("--version"), std::string::npos);
  }
}

TEST(CommandLine, MalformedLinesExitWithStatusTwoAndTheUsage) {
  const std::vector<std::string> cases[] = {
      {"--bogus"}, {"-x"}, {"-s"}, {"--username"}, {"stray"}, {"-s", "a", "-s", "b"},
  };
  for (const auto& args : cases) {
    auto got = parse_command_line(args, environment({}));
    ASSERT_TRUE(std::holds_alternative<LaunchExit>(got)) << ::testing::PrintToString(args);
    const auto& exit = std::get<LaunchExit>(got);
    EXPECT_EQ(exit.status, 2) << ::testing::PrintToString(args);
    EXPECT_TRUE(exit.out.empty());
    EXPECT_EQ(exit.err.rfind("error: ", 0), 0u) << exit.err;
    EXPECT_NE(exit.err.find("Usage: orvexa [OPTIONS]"), std::string::npos) << exit.err;
  }
}

// ---- The real program ----

// Runs the program with exactly these arguments and environment variables.
test_support::ProgramRun run_program(const std::vector<std::string>& args, const Env& env) {
  std::vector<std::string> argv{ORVEXA_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::run_program(argv, env);
}

struct ProgramCase {
  std::vector<std::string> args;
  int status;
  std::string in_out, in_err;
};

// Runs the case with no display in the environment, so no window can open where one is needed.
void expect_run(const ProgramCase& c) {
  const Env no_display{{"HOME", std::filesystem::temp_directory_path().string()}, {"USER", "ana"}};
  auto r = run_program(c.args, no_display);
  EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args) << "\n" << r.out << r.err;
  EXPECT_NE(r.out.find(c.in_out), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
  if (c.status == 1) {
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
  }
}

TEST(Program, ExitStatusesAndOutput) {
  const ProgramCase cases[] = {
      {{"--help"}, 0, "--server-name SERVER_NAME", ""},
      {{"-h"}, 0, "-u,--username USERNAME", ""},
      // Parsing comes before the window: a bad line says so even where no window could open.
      {{"--bogus"}, 2, "", "Usage: orvexa [OPTIONS]"},
      {{"--server"}, 2, "", "Usage: orvexa [OPTIONS]"},
  };
  for (const auto& c : cases) expect_run(c);
}

TEST(Program, WithoutADisplayTheWindowLayerFailsWithStatusOne) {
  if (!test_support::display_can_be_withheld())
    GTEST_SKIP() << "a Windows desktop always gives a program a display, so the window would open";
  const ProgramCase cases[] = {
      // An empty user name is a value, not an error; then the window layer fails without a display.
      {{"--username", ""}, 1, "", "Error: window layer failed: "},
      {{}, 1, "", "Error: window layer failed: "},
  };
  for (const auto& c : cases) expect_run(c);
}

}  // namespace
}  // namespace orvexa::app
