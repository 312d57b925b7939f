#include "app/TimedateQuery.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QVariantMap>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "common/PollUntil.h"

namespace talvik {

namespace {

const QString kService = QStringLiteral("org.freedesktop.timedate1");
const QString kPath = QStringLiteral("/org/freedesktop/timedate1");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// libdbus's own default, where the system's bus listens.
const QString kSystemBus = QStringLiteral("unix:path=/var/run/dbus/system_bus_socket");

// The bus's address, read at each question: libdbus reads it once per
// process for its shared system bus connection, and a connection of our own
// closes with the question.
QString SystemBusAddress() {
  const QString named = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
  return named.isEmpty() ? kSystemBus : named;
}

using TClock = std::chrono::steady_clock;

// Waits for `events` on `fd` until `deadline`; false when it passed.
bool WaitFor(int fd, short events, TClock::time_point deadline) {
  pollfd p{fd, events, 0};
  return PollUntil(&p, 1, deadline) > 0;
}

// The socket of a local bus address ("unix:path=..." or
// "unix:abstract=..."), as connect() takes it; false for another kind.
bool LocalSocketOf(const QString& address, sockaddr_un& socket, socklen_t& length) {
  const QString first = address.section(QLatin1Char(';'), 0, 0);
  if (!first.startsWith(QLatin1String("unix:"))) return false;
  for (const QString& pair : first.mid(5).split(QLatin1Char(','))) {
    const QString key = pair.section(QLatin1Char('='), 0, 0);
    const QByteArray value =
        QByteArray::fromPercentEncoding(pair.section(QLatin1Char('='), 1).toUtf8());
    if ((key != QLatin1String("path") && key != QLatin1String("abstract")) || value.isEmpty() ||
        static_cast<std::size_t>(value.size()) >= sizeof socket.sun_path)
      continue;
    socket = {};
    socket.sun_family = AF_UNIX;
    const std::size_t at = key == QLatin1String("abstract") ? 1 : 0;  // abstract: a NUL first
    std::memcpy(socket.sun_path + at, value.constData(), static_cast<std::size_t>(value.size()));
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at +
                                    static_cast<std::size_t>(value.size()) + (at == 0 ? 1 : 0));
    return true;
  }
  return false;
}

// Whether the bus daemon at a local address answers the first words of a
// connection (its authentication) before `deadline`. The D-Bus library
// waits for that answer without any limit: a daemon that hangs would hold
// the start for ever. Another kind of address is left to the library.
bool BusAnswers(const QString& address, TClock::time_point deadline) {
  sockaddr_un socketAddress{};
  socklen_t length = 0;
  if (!LocalSocketOf(address, socketAddress, length)) return true;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool answered = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&socketAddress), length) == 0 ||
      (errno == EAGAIN && WaitFor(fd, POLLOUT, deadline))) {
    // A NUL byte, then the EXTERNAL mechanism with our user's number in
    // hexadecimal digits; any line back says the daemon is at work.
    std::string hello(1, '\0');
    hello += "AUTH EXTERNAL " + QByteArray::number(getuid()).toHex().toStdString() + "\r\n";
    char reply[64];
    answered =
        send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(hello.size()) &&
        WaitFor(fd, POLLIN, deadline) && recv(fd, reply, sizeof reply, 0) > 0;
  }
  close(fd);
  return answered;
}

QString NewConnectionName() {
  static std::atomic<int> count{0};
  return QStringLiteral("talvik-timedate-%1").arg(++count);
}

}  // namespace

TTimedateQuery::TTimedateQuery(std::chrono::milliseconds bound)
    : connectionName_(NewConnectionName()) {
  const auto deadline = TClock::now() + bound;
  const QString address = SystemBusAddress();
  if (!BusAnswers(address, deadline)) return;
  QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName_);
  if (!bus.isConnected()) return;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now());
  QDBusMessage question =
      QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("GetAll"));
  question << kService;
  call_ = std::make_unique<QDBusPendingCall>(
      bus.asyncCall(question, static_cast<int>(std::max<long long>(left.count(), 1))));
}

TTimedateQuery::~TTimedateQuery() {
  call_.reset();
  QDBusConnection::disconnectFromBus(connectionName_);
}

std::optional<TSystemdTimeState> TTimedateQuery::State() {
  if (!answer_) {
    answer_ = Answer();
    // Asked once: the connection goes with the question.
    call_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
  }
  return *answer_;
}

std::optional<TSystemdTimeState> TTimedateQuery::Answer() const {
  if (!call_) return std::nullopt;
  // Ends with the answer, or with the error the bound gives the call.
  call_->waitForFinished();
  const QDBusReply<QVariantMap> reply(*call_);
  if (!reply.isValid()) return std::nullopt;
  const QVariantMap properties = reply.value();
  TSystemdTimeState state;
  state.Ntp = properties.value(QStringLiteral("NTP")).toBool();
  state.NtpSynchronized = properties.value(QStringLiteral("NTPSynchronized")).toBool();
  return state;
}

}  // namespace talvik
