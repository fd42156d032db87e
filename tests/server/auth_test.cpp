/*
 * Sends login and enrolment requests to the request handler and checks the replies together with
 * the user recorded in the session. Failures are counted per name across requests, so the order of
 * the logins within a test matters. The lockout runs on a clock that the test moves by hand, so
 * nothing waits. The account table is tested on its own at the end, without a server.
 */
#include "server_fixture.hpp"

#include <gmock/gmock.h>

namespace {

using namespace orvexa::test_server;
using namespace orvexa::test_server::testing;
using orvexa::protocol::ErrorCode;
using orvexa::protocol::Request;
using orvexa::protocol::Response;

class SignIn : public ServedFolder {
 protected:
  Response login(std::string_view user, std::string_view password, Session& on) {
    return handle_request(*ctx, on, Request{Request::Login{"0.1.0", std::string(user), std::string(password)}});
  }
  // The flag says whether the client presented a verified certificate; without it a login is
  // refused even with the right password.
  Session fresh{true};
};

TEST_F(SignIn, RightPasswordSignsInAndOpensTheOtherRequests) {
  // The same listing is sent before and after the login on one session, so the login is what makes
  // the difference.
  EXPECT_EQ(error_code(handle_request(*ctx, fresh, Request{Request::ListDir{remote(), false}})), ErrorCode::Unauthorized);
  auto reply = login("alice", "correct horse", fresh);
  auto ok = reply.get_if<Response::LoginOk>();
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->username, "alice");
  EXPECT_EQ(ok->home_dir, remote());
  EXPECT_EQ(ok->root_dir, remote());
  ASSERT_EQ(ok->mounts.size(), 1u);
  EXPECT_EQ(fresh.user(), "alice");
  EXPECT_TRUE(handle_request(*ctx, fresh, Request{Request::ListDir{remote(), false}}).is<Response::DirListing>());
}

TEST_F(SignIn, NeedsAVerifiedClientCertificate) {
  Session anonymous{false};
  EXPECT_EQ(error_code(login("alice", "correct horse", anonymous)), ErrorCode::Unauthorized);
  // The refused login must leave no user behind in the session.
  EXPECT_FALSE(anonymous.user());
}

// Three failures are allowed: the replies count 2, 1, 0, and the third already carries the 60
// second wait.
TEST_F(SignIn, FailuresCountDownThenLockOutForTheSetTime) {
  auto first = as<Response::AuthFailed>(login("alice", "wrong", fresh));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->attempts_remaining, 2u);
  EXPECT_EQ(first->retry_after_secs, std::nullopt);
  EXPECT_EQ(as<Response::AuthFailed>(login("alice", "wrong", fresh))->attempts_remaining, 1u);

  auto locking = as<Response::AuthFailed>(login("alice", "wrong", fresh));
  ASSERT_TRUE(locking);
  EXPECT_EQ(locking->attempts_remaining, 0u);
  EXPECT_EQ(locking->retry_after_secs, 60u);

  // While locked even the right password is refused, and the wait shrinks with time.
  clock.now += std::chrono::milliseconds(20'500);
  auto locked = as<Response::AuthFailed>(login("alice", "correct horse", fresh));
  ASSERT_TRUE(locked);
  EXPECT_EQ(locked->retry_after_secs, 40u);  // 39.5 s rounded up
  EXPECT_FALSE(fresh.user());

  // Now 60.5 seconds after the lock began. The refused login in between did not restart the wait,
  // or about 20 seconds would still be left.
  clock.now += std::chrono::seconds(40);
  EXPECT_TRUE(login("alice", "correct horse", fresh).is<Response::LoginOk>());
}

TEST_F(SignIn, SuccessForgetsEarlierFailures) {
  login("alice", "wrong", fresh);
  login("alice", "wrong", fresh);
  ASSERT_TRUE(login("alice", "correct horse", fresh).is<Response::LoginOk>());
  // Had the two earlier failures been kept, this would be the third and leave 0 attempts.
  EXPECT_EQ(as<Response::AuthFailed>(login("alice", "wrong", fresh))->attempts_remaining, 2u);
}

TEST_F(SignIn, UnknownNamesAreCountedLikeKnownOnes) {
  auto reply = as<Response::AuthFailed>(login("mallory", "x", fresh));
  ASSERT_TRUE(reply);
  // The message does not say which of the two was wrong, and the count starts as it does for a
  // known name.
  EXPECT_EQ(reply->message, "Invalid username or password");
  EXPECT_EQ(reply->attempts_remaining, 2u);
  // Counting one name leaves the others alone.
  EXPECT_TRUE(login("alice", "correct horse", fresh).is<Response::LoginOk>());
}

TEST_F(SignIn, EnrollmentChecksThePasswordThenIssues) {
  std::vector<std::string> issued_for;
  // Records the names it is called with, so the test can tell whether the issuer was reached at
  // all.
  ctx->issue_certificate = [&](std::string_view user) -> orvexa::Result<IssuedCertificate> {
    issued_for.emplace_back(user);
    return IssuedCertificate{"CA", "CERT", "KEY"};
  };
  // Enrolment has to work without a verified certificate, since it is how a client obtains one.
  Session anonymous{false};
  auto enroll = [&](std::string_view password) {
    return handle_request(*ctx, anonymous, Request{Request::EnrollClient{"0.1.0", "alice", std::string(password), "pc"}});
  };
  auto refused = as<Response::AuthFailed>(enroll("wrong"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->attempts_remaining, 2u);
  // The password is checked before the issuer is called, so a wrong one issues nothing.
  EXPECT_TRUE(issued_for.empty());

  auto ok = as<Response::EnrollOk>(enroll("correct horse"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->ca_cert_pem, "CA");
  EXPECT_EQ(ok->client_cert_pem, "CERT");
  EXPECT_EQ(ok->client_key_pem, "KEY");
  EXPECT_EQ(issued_for, std::vector<std::string>{"alice"});
  // Enrolling does not sign the connection in.
  EXPECT_FALSE(anonymous.user());

  // With the right password the request reaches the issuer, and its failure is reported as
  // IoError, not as a failed sign-in.
  ctx->issue_certificate = [](std::string_view) -> orvexa::Result<IssuedCertificate> { return orvexa::Error("no CA key"); };
  EXPECT_EQ(error_code(enroll("correct horse")), ErrorCode::IoError);
}

TEST(Users, ComeFromNameColonPasswordTextsAndFiles) {
  TempDir tmp;
  // Comments and blank lines are skipped and the "\r" of a Windows line end is dropped. The first
  // colon separates, so bob's password is "pa:ss", and carol's is empty.
  write_file(tmp / "users", "# accounts\n\nbob:pa:ss\r\ncarol:\n");
  UserTable users;
  ASSERT_TRUE(users.load_file(tmp / "users").ok());
  // Adding an account keeps those loaded from the file, as the checks for bob and carol show.
  ASSERT_TRUE(users.add("dave:x").ok());
  EXPECT_TRUE(users.check("bob", "pa:ss"));
  EXPECT_TRUE(users.check("carol", ""));
  EXPECT_TRUE(users.check("dave", "x"));
  // Passwords are compared exactly, with no trimming of spaces.
  EXPECT_FALSE(users.check("dave", "x "));
  EXPECT_FALSE(users.check("bob", "pa"));
  // An unknown name fails even with an empty password, unlike carol, whose password is empty.
  EXPECT_FALSE(users.check("nobody", ""));

  // A text needs a colon and a name in front of it.
  for (const char* bad : {"nocolon", ":password"}) EXPECT_FALSE(users.add(bad).ok()) << bad;
  write_file(tmp / "bad", "ok:1\nbroken\n");
  auto st = users.load_file(tmp / "bad");
  ASSERT_FALSE(st.ok());
  // The error names the line at fault, counted from 1.
  EXPECT_THAT(st.error().full(), ::testing::HasSubstr("line 2"));
  EXPECT_FALSE(users.load_file(tmp / "missing").ok());
}

}  // namespace
