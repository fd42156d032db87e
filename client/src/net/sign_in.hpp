#pragma once
// Signing in: the probe that shows an unknown server's fingerprint, enrollment pinned to
// the fingerprint the user trusted, and the mutual-TLS sign-in that opens the connection
// every later request uses. Each task sends exactly one event.
//
// Secrets: the password and the issued private key are never logged or formatted, and the
// task's own copies are overwritten once the task is done with them (the copies inside an
// encoded request on its way out are freed by the exchange as they are).

#include "endpoint/endpoint.hpp"
#include "error/error.hpp"
#include "net/remote_backend.hpp"
#include "net/sign_in_limits.hpp"
#include "tls/cert_bundle.hpp"
#include "tls/quic_config.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/udp.hpp>
#include <asio/thread_pool.hpp>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvexa::net {

inline constexpr std::string_view CLIENT_VERSION = "0.1.0";

// Overwrites the whole buffer of a secret, then empties it.
void wipe_secret(std::string& secret) noexcept;
// Overwrites bytes that held a secret, in a way the compiler keeps.
void wipe_bytes(std::span<std::uint8_t> bytes) noexcept;

// A password held on the heap: a move hands over the pointer and leaves no copy behind,
// and the text is overwritten when the last holder goes away. Never formatted.
class SecretText {
 public:
  SecretText() = default;
  // Takes the text of `source` and overwrites what is left of it.
  explicit SecretText(std::string&& source);
  ~SecretText();
  SecretText(SecretText&& other) noexcept = default;
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  // The text (empty after a move).
  const std::string& reveal() const;

 private:
  std::unique_ptr<std::string> text_;
};

// Words under which the TLS layer reports a server certificate that no longer fits: a bad
// signature, an untrusted issuer, an invalid peer certificate, a name it is not valid for.
inline constexpr std::array<std::string_view, 4> CERT_FAILURE_MARKERS = {
    "BadSignature", "UnknownIssuer", "invalid peer certificate", "NotValidForName"};

// A client endpoint together with the configuration its connections use.
struct ClientEndpoint {
  std::shared_ptr<quic::Endpoint> endpoint;
  tls::QuicClientConfig config;

  asio::awaitable<Result<ConnectionHandle>> connect(asio::ip::udp::endpoint remote, std::string server_name) const;
};

// The first address the system resolver gives for "host:port" ("[v6]:port" for IPv6),
// looked up on `pool`. A numeric address needs no look-up.
asio::awaitable<Result<asio::ip::udp::endpoint>> resolve_socket_addr(asio::thread_pool& pool,
                                                                     std::string host_port);

// A client-only endpoint on a fresh tuned UDP socket bound to any interface ("[::]:0" for
// an IPv6 server, "0.0.0.0:0" otherwise), driven on `executor`.
Result<ClientEndpoint> make_client_endpoint(const asio::any_io_executor& executor,
                                            const asio::ip::udp::endpoint& server, tls::QuicClientConfig config);

// The name a client enrolls under: HOSTNAME when set (even empty), else COMPUTERNAME when
// set, else the trimmed content of `hostname_file` when readable, else "windows".
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;
std::string client_name(const EnvLookup& env, const std::filesystem::path& hostname_file);
// The same from this process's environment and "/etc/hostname".
std::string client_name();

// The "Server certificate mismatch (...)" text when `chain` names a certificate failure.
std::optional<std::string> cert_mismatch_message(std::string_view chain);

// What a sign-in task holds besides its arguments.
struct SignInContext {
  TaskContext task;
  ConnectionSlot connection;  // filled at LoginOk
  EndpointSlot endpoint;      // filled at LoginOk
  WatchSlot watch;            // emptied when the signed-in connection is lost
  std::shared_ptr<LossClaim> loss_claim;
  asio::thread_pool* blocking_pool = nullptr;  // the runtime's; outlives every task
  asio::any_io_executor executor;              // drives the endpoints
  SignInTimeouts timeouts;
};

// Whether a mutual-TLS sign-in follows an enrollment of this very task.
enum class Enrollment { Earlier, JustNow };

// What the mutual-TLS sign-in needs.
struct MtlsLogin {
  endpoint::ServerEndpoint server;
  tls::CertBundlePaths bundle;
  std::string username;
  SecretText password;
  Enrollment enrollment = Enrollment::Earlier;
};

// The mutual-TLS sign-in, the last step of both tasks: connects with the bundle, sends
// Login, and on LoginOk stores connection and endpoint, sends LoginSucceeded and watches
// the connection until it ends (watch_for_loss); otherwise sends LoginFailed.
asio::awaitable<void> perform_mtls_login(SignInContext ctx, MtlsLogin login);

// The arguments of RemoteBackend::login and RemoteBackend::enroll_and_login.
struct LoginRequest {
  std::string protocol;
  std::string server_input;
  std::string server_name;  // TLS name override; blank for none
  std::optional<std::filesystem::path> certs_dir;
  std::string username;
  SecretText password;
};
struct EnrollRequest {
  std::string protocol;
  std::string server_input;
  std::string server_name;
  std::filesystem::path certs_dir;  // the folder of the prompt being answered
  std::string fingerprint;          // the fingerprint of that prompt
  std::string username;
  SecretText password;
};

// The task of RemoteBackend::login: FingerprintPrompt, LoginSucceeded or LoginFailed.
asio::awaitable<void> sign_in_task(SignInContext ctx, LoginRequest request);
// The task of RemoteBackend::enroll_and_login: LoginSucceeded (just enrolled) or LoginFailed.
asio::awaitable<void> enroll_task(SignInContext ctx, EnrollRequest request);


}  // namespace orvexa::net
