/*
 * Parsing runs in three steps: the arguments are reversed and adjusted for CLI11, CLI11 writes
 * them into a CliValues, and those values are copied into a LaunchConfig. Help and parse errors
 * leave early as a LaunchExit that carries its text, so nothing is printed here. The user name and
 * the certs folder are settled last, because they also depend on the environment passed in.
 */
#include "app/launch.hpp"

#include "app/identity.hpp"
#include "tls/cert_bundle.hpp"

#include <CLI/CLI.hpp>

#include <fmt/format.h>

namespace orvexa::app {
namespace {

struct CliValues {
  std::string protocol = "quic://";
  std::string server = "127.0.0.1:4433";
  std::string server_name;
  // An optional keeps "not given" apart from "given but empty", which decides below whether the
  // environment is asked for a user name.
  std::optional<std::string> certs;
  std::optional<std::string> username;
};

// The option description; the order here is the order of the help output.
std::unique_ptr<CLI::App> make_cli(CliValues& v) {
  // The options hold references into `v`, so `v` must outlive the returned parser.
  auto app = std::make_unique<CLI::App>(
      fmt::format("{}: a desktop file manager for remote Linux servers over QUIC and mutual TLS - {}",
                  PRODUCT_NAME, MAKER_WEB_ADDRESS),
      PROGRAM_NAME);
  app->add_option("--protocol", v.protocol,
                  "Default protocol shown in the login Protocol box (e.g. quic://, orvexad://, https://)")
      ->type_name("PROTOCOL")
      ->capture_default_str();
  app->add_option("-s,--server", v.server,
                  "Remote server IP address or URL (e.g. 192.168.1.20:4433, files.example.com/var/www)")
      ->type_name("SERVER")
      ->capture_default_str();
  app->add_option("--server-name", v.server_name,
                  "Optional TLS server name (SNI) override; leave empty to derive from server IP/URL")
      ->type_name("SERVER_NAME");
  app->add_option("-c,--certs", v.certs,
                  "Optional custom mTLS certs directory override (leave omitted for automatic "
                  "per-server enrollment)")
      ->type_name("CERTS");
  app->add_option("-u,--username", v.username, "Server local Linux username to pre-fill on the login page")
      ->type_name("USERNAME");
  return app;
}

}  // namespace

LaunchOutcome parse_command_line(const std::vector<std::string>& args, const LaunchEnvironment& env) {
  CliValues v;
  auto cli = make_cli(v);
  // CLI11 takes the arguments last first. It reads "--name=" as a missing value, but an empty
  // value typed that way is still a value ("--username=" leaves the user name empty).
  std::vector<std::string> reversed;
  reversed.reserve(args.size() + 1);
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    // "--username=" becomes an empty string followed by "--username", since the reversed list has
    // the value before its name. "--server=a=" stays whole because its first "=" is not its last
    // character, and a bare "--=" is too short to count.
    if (it->size() > 3 && it->rfind("--", 0) == 0 && it->back() == '=' &&
        it->find('=') == it->size() - 1) {
      reversed.emplace_back();
      reversed.push_back(it->substr(0, it->size() - 1));
    } else {
      reversed.push_back(*it);
    }
  }
  try {
    cli->parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError, so it has to be caught first or help would end with
    // status 2.
    return LaunchExit{0, cli->help(), {}};
  } catch (const CLI::ParseError& e) {
    std::string usage = fmt::format("Usage: {} [OPTIONS]\n", PROGRAM_NAME);
    if (auto f = std::dynamic_pointer_cast<CLI::Formatter>(cli->get_formatter())) {
      usage = f->make_usage(cli.get(), PROGRAM_NAME);
    }
    return LaunchExit{2, {},
                      fmt::format("error: {}\n\n{}\nFor more information, try '--help'.\n", e.what(),
                                  usage)};
  }

  LaunchConfig config;
  config.protocol = v.protocol;
  config.server = v.server;
  config.server_name = v.server_name;
  if (v.username) {
    config.username = *v.username;  // typed, even empty: no variable is read
  } else if (auto user = env.env("USER")) {
    config.username = *user;
  } else if (auto user = env.env("USERNAME")) {
    config.username = *user;
  }
  if (v.certs) config.certs = tls::expand_tilde_path(std::filesystem::path(*v.certs), env.home);
  return config;
}

}  // namespace orvexa::app
