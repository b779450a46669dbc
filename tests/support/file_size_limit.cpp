#include "support/file_size_limit.hpp"

#include <gtest/gtest.h>

namespace vantori::test {

FileSizeLimit::FileSizeLimit(std::size_t bytes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  EXPECT_EQ(::sigaction(SIGXFSZ, &ignore, &signal_before_), 0);
  EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &before_), 0);
  // Only the soft bound moves, so it can always be put back.
  rlimit bound = before_;
  bound.rlim_cur = static_cast<rlim_t>(bytes);
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &bound), 0);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &before_);
  ::sigaction(SIGXFSZ, &signal_before_, nullptr);
}

}  // namespace vantori::test
