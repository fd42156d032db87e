// The main of the client's test programs: GoogleTest's own, with the user's configuration
// folder kept out of reach of every test.

#include "config_guard.hpp"

#include <gmock/gmock.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  orvexa::test_support::guard_user_configuration();
  return RUN_ALL_TESTS();
}
