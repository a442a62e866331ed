#include "platform/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/test_support.h"

namespace {

using testing_support::TempDir;

// A shell left in a folder that was removed (and perhaps made again by a
// sync or a checkout) has no current directory name. A relative NCI name
// must then fail to be created, not quietly become a file in "/".
TEST(CurrentDirectory, RelativeNameInARemovedFolderDoesNotLandInTheRoot) {
  TempDir dir;
  std::string gone = dir.File("gone");
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(back, 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  std::string full = ExpandPathUncut("millnci-lost.NCI");
  int created = open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (created >= 0) {
    close(created);
    unlink(full.c_str());
  }
  EXPECT_EQ(fchdir(back), 0);
  close(back);
  EXPECT_NE(full, "/millnci-lost.NCI");
  EXPECT_LT(created, 0) << full;
}

// Without HOME (a service or a stripped environment) "~/" is the user's home
// from the password database, as the shell takes it, not "/".
TEST(HomeDirectory, TildeWithoutHomeVariableIsTheUsersHome) {
  const passwd* user = getpwuid(getuid());
  if (user == nullptr || user->pw_dir == nullptr) GTEST_SKIP() << "no password entry";
  std::string expected = ExpandPathUncut(std::string(user->pw_dir) + "/part.NCI", "/", "/");
  const char* saved = std::getenv("HOME");
  std::string savedHome = saved ? saved : "";
  unsetenv("HOME");
  std::string full = ExpandPathUncut("~/part.NCI");
  if (saved) setenv("HOME", savedHome.c_str(), 1);
  EXPECT_EQ(full, expected);
}

}  // namespace
