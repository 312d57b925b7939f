#include "serial/SerialDeviceWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace talvik {

namespace {

// A node made, removed or renamed in the device directory. Attribute changes
// (udev setting a node's group a moment later) change nothing the listing
// shows.
constexpr std::uint32_t kNodeEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// udev writes a record to a temporary file, then renames it into place, and
// deletes it when the device goes.
constexpr std::uint32_t kRecordEvents = IN_MOVED_TO | IN_DELETE | IN_CLOSE_WRITE;

// udev's records of character devices, the only kind a serial device has:
// "c<major>:<minor>". Its temporary files and block, network or other
// records are not.
bool IsCharacterDeviceRecord(std::string_view name) {
  return name.size() > 1 && name[0] == 'c' && name.find(':') != std::string_view::npos &&
         name.find('.') == std::string_view::npos;
}

class TInotifyDeviceWatch final : public ISerialDeviceWatch {
 public:
  explicit TInotifyDeviceWatch(int fd) : fd_(fd) {}
  ~TInotifyDeviceWatch() override {
    // Not retried on EINTR: the descriptor is released whatever close says.
    ::close(fd_);
  }
  TInotifyDeviceWatch(const TInotifyDeviceWatch&) = delete;
  TInotifyDeviceWatch& operator=(const TInotifyDeviceWatch&) = delete;

  void Watch(const std::string& deviceDir, const std::string& udevDataDir) {
    deviceWatch_ = ::inotify_add_watch(fd_, deviceDir.c_str(), kNodeEvents | IN_ONLYDIR);
    recordWatch_ = ::inotify_add_watch(fd_, udevDataDir.c_str(), kRecordEvents | IN_ONLYDIR);
  }

  int Descriptor() const override { return fd_; }

  bool TakeChanges() override {
    bool changed = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return changed;
      for (ssize_t at = 0; at < n;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        // The name follows the record, padded with NUL bytes to `len`.
        const char* const text = buffer + at + sizeof event;
        const std::string_view name(text, event.len > 0 ? ::strnlen(text, event.len) : 0);
        changed = Concerns(event, name) || changed;
        at += static_cast<ssize_t>(sizeof event + event.len);
      }
    }
  }

 private:
  bool Concerns(const inotify_event& event, std::string_view name) const {
    // Events were lost: anything may have changed.
    if ((event.mask & IN_Q_OVERFLOW) != 0) return true;
    if ((event.mask & IN_ISDIR) != 0 || name.empty()) return false;
    if (event.wd == deviceWatch_) return (event.mask & kNodeEvents) != 0;
    if (event.wd == recordWatch_) {
      return (event.mask & kRecordEvents) != 0 && IsCharacterDeviceRecord(name);
    }
    return false;
  }

  int fd_;
  int deviceWatch_ = -1;
  int recordWatch_ = -1;
};

}  // namespace

std::unique_ptr<ISerialDeviceWatch> WatchSerialDevices(const TSerialDeviceTable& table) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  auto watch = std::make_unique<TInotifyDeviceWatch>(fd);
  watch->Watch(table.DeviceDir(), table.UdevDataDir());
  return watch;
}

}  // namespace talvik
