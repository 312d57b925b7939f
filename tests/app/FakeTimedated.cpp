// systemd's time and date service as the tests' own bus starts it: it owns
// org.freedesktop.timedate1 and answers the properties of that interface as
// its arguments say, or not at all.
//
//   talvik_fake_timedated NTP SYNCHRONIZED [silent]
//     NTP, SYNCHRONIZED: "yes" or "no" (booleans, as systemd sends them), or
//     a value of the wrong type: "text" (the string "yes"), "number" (the
//     32-bit unsigned 1); "silent": it takes the name and never answers a
//     question.
//
// It connects to the bus that started it (DBUS_STARTER_ADDRESS), and ends
// with that bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>
#include <cstdio>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.timedate1");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

class Timedate : public QDBusVirtualObject {
 public:
  Timedate(QVariant ntp, QVariant synchronized, bool silent)
      : ntp_(std::move(ntp)), synchronized_(std::move(synchronized)), silent_(silent) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (silent_) return true;
    const QVariantMap all = {{QStringLiteral("NTP"), ntp_},
                             {QStringLiteral("NTPSynchronized"), synchronized_},
                             {QStringLiteral("CanNTP"), true},
                             {QStringLiteral("Timezone"), QStringLiteral("Europe/Paris")}};
    if (message.interface() == kProperties && message.member() == QLatin1String("GetAll") &&
        message.arguments().value(0).toString() == kService) {
      connection.send(message.createReply(QVariant(all)));
    } else if (message.interface() == kProperties && message.member() == QLatin1String("Get") &&
               all.contains(message.arguments().value(1).toString())) {
      connection.send(message.createReply(
          QVariant::fromValue(QDBusVariant(all.value(message.arguments().value(1).toString())))));
    } else {
      connection.send(message.createErrorReply(
          QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), QStringLiteral("unknown")));
    }
    return true;
  }

 private:
  QVariant ntp_;
  QVariant synchronized_;
  bool silent_;
};

// A property's value as its argument names it.
QVariant ValueOf(const QByteArray& argument) {
  if (argument == "text") return QStringLiteral("yes");
  if (argument == "number") return QVariant::fromValue(1u);
  return argument == "yes";
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s NTP SYNCHRONIZED [silent]\n", argv[0]);
    return 2;
  }
  const QVariant ntp = ValueOf(argv[1]);
  const QVariant synchronized = ValueOf(argv[2]);
  const bool silent = argc > 3 && QByteArray(argv[3]) == "silent";

  QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_STARTER_ADDRESS"),
                                                      QStringLiteral("fake-timedated"));
  Timedate object(ntp, synchronized, silent);
  if (!bus.isConnected() ||
      !bus.registerVirtualObject(QStringLiteral("/org/freedesktop/timedate1"), &object) ||
      !bus.registerService(kService)) {
    std::fprintf(stderr, "fake timedated: cannot serve on the bus\n");
    return 1;
  }
  // The bus gone, nothing is left to answer; a minute is far beyond any
  // test's question.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &app, [&] {
    if (!bus.isConnected()) app.quit();
  });
  watch.start(200);
  QTimer::singleShot(60'000, &app, &QCoreApplication::quit);
  return app.exec();
}
