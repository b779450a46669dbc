/*
 * Makes special files that block plain opens and reads, and frees calls stuck on them. The
 * constructor makes one of five kinds and records any system error in why_not_ instead of
 * throwing. made() reports that error, release() unblocks waiting calls, and the destructor closes
 * the descriptors and the socket's folder but leaves the file at path_. returns_within runs a call
 * on a thread and, once the limit has passed, keeps calling release until the call returns.
 */
#include "support/non_regular_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "support/eventually.hpp"

namespace vantori::test {

namespace fs = std::filesystem;

const std::vector<NonRegularFile::Kind>& NonRegularFile::kinds() {
  static const std::vector<Kind> all = {Kind::pipe, Kind::socket, Kind::device, Kind::device_node,
                                        Kind::folder};
  return all;
}

const char* NonRegularFile::name(Kind kind) {
  switch (kind) {
    case Kind::pipe:
      return "named pipe";
    case Kind::socket:
      return "socket";
    case Kind::device:
      return "link to a terminal device";
    case Kind::device_node:
      return "null device node";
    case Kind::folder:
      return "folder";
  }
  // Reached only for a value outside the enumeration.
  return "?";
}

NonRegularFile::NonRegularFile(Kind kind, fs::path path) : kind_(kind), path_(std::move(path)) {
  std::error_code ec;
  // The error is ignored; a missing parent makes the kind's own step fail, and that failure is
  // what gets recorded.
  fs::create_directories(path_.parent_path(), ec);
  switch (kind_) {
    case Kind::pipe:
      if (::mkfifo(path_.c_str(), 0600) != 0) why_not_ = std::strerror(errno);
      break;
    case Kind::socket: {
      // A socket's address is short: bound in a folder of its own, then moved into place.
      std::string folder = (fs::temp_directory_path() / "vsockXXXXXX").string();
      if (::mkdtemp(folder.data()) == nullptr) {
        why_not_ = std::strerror(errno);
        break;
      }
      // Stored before binding, so the destructor removes the folder even when bind or rename
      // fails.
      socket_folder_ = folder;
      const fs::path bound = socket_folder_ / "s";
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, bound.c_str(), sizeof(address.sun_path) - 1);
      socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (socket_ < 0 ||
          ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
          ::rename(bound.c_str(), path_.c_str()) != 0) {
        why_not_ = std::strerror(errno);
      }
      break;
    }
    case Kind::device: {
      // A terminal blocks its readers until its other side writes or hangs up.
      terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      // A device path comes out only when opening, granting and unlocking all succeed.
      const char* device = terminal_ >= 0 && ::grantpt(terminal_) == 0 && ::unlockpt(terminal_) == 0
                               ? ::ptsname(terminal_)
                               : nullptr;
      if (device == nullptr) {
        why_not_ = std::strerror(errno);
        break;
      }
      // The link leads to the terminal's other side, which stays usable while terminal_ is open.
      fs::create_symlink(device, path_, ec);
      if (ec) why_not_ = ec.message();
      break;
    }
    case Kind::device_node:
      // Without the needed privilege mknod fails, and the case is reported as not made.
      if (::mknod(path_.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) {
        why_not_ = std::strerror(errno);
      }
      break;
    case Kind::folder:
      fs::create_directories(path_, ec);
      if (ec) why_not_ = ec.message();
      break;
  }
}

NonRegularFile::~NonRegularFile() {
  if (socket_ >= 0) ::close(socket_);
  if (terminal_ >= 0) ::close(terminal_);
  std::error_code ec;
  if (!socket_folder_.empty()) fs::remove_all(socket_folder_, ec);
}

bool NonRegularFile::made() const {
  // An empty why_not_ means every step succeeded.
  if (why_not_.empty()) return true;
  std::printf("not tried here: %s: %s\n", name(kind_), why_not_.c_str());
  return false;
}

void NonRegularFile::release() {
  if (kind_ == Kind::pipe) {
    // A reader waits for a writer and a writer for a reader; either end, opened and closed,
    // lets a waiting open go on (a reader then sees the end of the data).
    for (const int end : {O_WRONLY, O_RDONLY}) {
      // Both ends are opened without blocking: a nonblocking write end fails when no reader waits,
      // and that failure is ignored, while a nonblocking read end opens at once.
      const int fd = ::open(path_.c_str(), end | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  } else if (kind_ == Kind::device && terminal_ >= 0) {
    ::close(terminal_);  // its readers get an error
    // Set to -1 so the destructor does not close it a second time.
    terminal_ = -1;
  }
}

bool returns_within(std::chrono::milliseconds limit, const std::function<void()>& call,
                    const std::function<void()>& release) {
  std::atomic<bool> done{false};
  // The thread takes locals by reference, which is why every path reaches join before returning.
  std::thread runner([&] {
    call();
    done = true;
  });
  const bool in_time = eventually([&] { return done.load(); }, limit);
  if (!in_time) {
    // release is repeated every 20 ms for up to 20 s, because the waiting call may open the file
    // only after an earlier release.
    const bool freed = eventually(
        [&] {
          release();
          return done.load();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(20));
    if (!freed) {
      std::fputs("a call waiting on a file could not be freed\n", stderr);
      // Without returning, the thread cannot be joined, and returning would leave it running with
      // references to this frame.
      std::abort();
    }
  }
  runner.join();
  return in_time;
}

}  // namespace vantori::test
