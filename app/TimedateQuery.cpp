#include "app/TimedateQuery.h"

#include <QMetaObject>
#include <QString>
#include <string>
#include <system_error>

#include "timekeepers/BusProperties.h"

namespace talvik {

namespace {

const std::string kService = "org.freedesktop.timedate1";
const std::string kPath = "/org/freedesktop/timedate1";
// libdbus's own default, where the system's bus listens.
const std::string kSystemBus = "unix:path=/var/run/dbus/system_bus_socket";

// The bus's address, read at each question.
std::string SystemBusAddress() {
  const QString named = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
  return named.isEmpty() ? kSystemBus : named.toStdString();
}

// Both flags, each a boolean: a text "yes" or a number is no answer.
TTimedateQuery::TAnswer StateOf(const std::optional<TBusProperties>& properties) {
  if (!properties) return std::nullopt;
  const auto ntp = properties->find("NTP");
  const auto synchronized = properties->find("NTPSynchronized");
  if (ntp == properties->end() || synchronized == properties->end() ||
      ntp->second.Signature != "b" || synchronized->second.Signature != "b")
    return std::nullopt;
  return TSystemdTimeState{ntp->second.Boolean, synchronized->second.Boolean};
}

}  // namespace

TTimedateQuery::TTimedateQuery(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  try {
    worker_ = std::thread([this, deadline] { Ask(deadline); });
  } catch (const std::system_error&) {
    answer_ = TAnswer{};  // no thread to ask with: no answer
  }
}

TTimedateQuery::~TTimedateQuery() {
  if (worker_.joinable()) worker_.join();
}

void TTimedateQuery::Ask(std::chrono::steady_clock::time_point deadline) {
  const TAnswer answer =
      StateOf(AskAllProperties(SystemBusAddress(), kService, kPath, kService, deadline));
  {
    const std::lock_guard lock(mutex_);
    answer_ = answer;
  }
  over_.notify_all();
  QMetaObject::invokeMethod(
      relay_.get(), [this] { Deliver(); }, Qt::QueuedConnection);
}

bool TTimedateQuery::Finished() const {
  const std::lock_guard lock(mutex_);
  return answer_.has_value();
}

TTimedateQuery::TAnswer TTimedateQuery::State() {
  std::unique_lock lock(mutex_);
  over_.wait(lock, [this] { return answer_.has_value(); });
  return *answer_;
}

void TTimedateQuery::WhenFinished(QObject* context, std::function<void(const TAnswer&)> then) {
  bool over = false;
  {
    const std::lock_guard lock(mutex_);
    waiting_.emplace_back(context, std::move(then));
    over = answer_.has_value();
  }
  if (over)
    QMetaObject::invokeMethod(
        relay_.get(), [this] { Deliver(); }, Qt::QueuedConnection);
}

void TTimedateQuery::Deliver() {
  TAnswer answer;
  std::vector<std::pair<QPointer<QObject>, std::function<void(const TAnswer&)>>> waiting;
  {
    const std::lock_guard lock(mutex_);
    if (!answer_) return;
    answer = *answer_;
    waiting.swap(waiting_);
  }
  for (const auto& [context, then] : waiting)
    if (context) then(answer);
}

}  // namespace talvik
