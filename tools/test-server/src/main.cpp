// orvexa-test-server: the test peer as a program, for trying the client by hand and for
// tests that want it in a process of its own. Prints "listening on ADDRESS:PORT" once
// ready and serves until interrupted.

#include "server.hpp"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <csignal>
#include <cstdio>

namespace ts = orvexa::test_server;

int main(int argc, char** argv) {
  CLI::App app("Test server peer of Sorvani File Rezizodu (not the real orvexad)");
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;
  std::string served, state, users_file, hostname;
  std::vector<std::string> users, cert_names;
  std::uint32_t max_attempts = 5;
  std::uint64_t lockout_secs = 300;
  unsigned threads = 1;
  app.add_option("--listen", address, "Loopback or IPv4 link-local address to listen on")->capture_default_str();
  app.add_option("--port", port, "UDP port (0: any free port, printed once listening)")->capture_default_str();
  app.add_option("--serve", served, "Folder the clients may work in")->required()->check(CLI::ExistingDirectory);
  app.add_option("--state", state, "Folder for the server's CA, certificate and trash (created when missing)")
      ->required();
  app.add_option("--user", users, "An account as NAME:PASSWORD (repeatable)");
  app.add_option("--users-file", users_file, "File of NAME:PASSWORD lines")->check(CLI::ExistingFile);
  app.add_option("--max-attempts", max_attempts, "Failed sign-ins in a row that lock an account")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--lockout-secs", lockout_secs, "How long a lockout lasts")->capture_default_str();
  app.add_option("--cert-name", cert_names, "Name a new server certificate is issued for (repeatable)");
  app.add_option("--hostname", hostname, "Host name reported to clients");
  app.add_option("--threads", threads, "I/O threads (the blocking work has pools of its own)")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help is a success; every malformed command line ends with 2.
    return app.exit(e) == 0 ? 0 : 2;
  }

  asio::error_code ec;
  auto ip = asio::ip::make_address(address, ec);
  // A link-local address is never routed off its link: the delay-link benchmark joins two
  // network namespaces of one machine with one, so that neither end sees a loopback peer.
  const bool link_local = !ec && ip.is_v4() && (ip.to_v4().to_uint() >> 16) == 0xA9FE;  // 169.254.0.0/16
  if (ec || !(ip.is_loopback() || link_local)) {
    fmt::print(stderr, "Error: --listen must be a loopback or IPv4 link-local address, not '{}'\n", address);
    return 2;
  }

  ts::ServerOptions options;
  options.served_folder = served;
  options.state_folder = state;
  options.listen = asio::ip::udp::endpoint(ip, port);
  options.lockout = ts::LockoutPolicy{max_attempts, std::chrono::seconds(lockout_secs)};
  options.certificate_names = cert_names;
  options.hostname = hostname;
  options.threads = threads;
  for (const auto& name_and_password : users) {
    if (auto st = options.users.add(name_and_password); !st) {
      fmt::print(stderr, "Error: --user: {:#}\n", st.error());
      return 2;
    }
  }
  if (!users_file.empty()) {
    if (auto st = options.users.load_file(users_file); !st) {
      fmt::print(stderr, "Error: {:#}\n", st.error());
      return 2;
    }
  }
  if (options.users.empty()) {
    fmt::print(stderr, "Error: no accounts: give --user NAME:PASSWORD or --users-file\n");
    return 2;
  }

  // Wait for the stop signal on this thread only: block it before any thread starts.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto server = ts::TestServer::start(std::move(options));
  if (!server) {
    fmt::print(stderr, "Error: {:#}\n", server.error());
    return 1;
  }
  auto where = (*server)->endpoint();
  fmt::print("listening on {}:{}\n", where.address().to_string(), where.port());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
