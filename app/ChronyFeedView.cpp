#include "app/ChronyFeedView.h"

#include <QProcess>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace talvik {

namespace {

constexpr char kNotTaken[] = "chronyd ne reçoit pas l'heure du GPS";

// French style, as the other reports write durations: "+0,120 s".
QString Offset(double seconds) {
  return QString::asprintf("%+.3f s", seconds).replace(QLatin1Char('.'), QLatin1Char(','));
}

}  // namespace

std::optional<TChronySource> FindChronySource(std::string_view csv, std::string_view name) {
  std::istringstream in{std::string(csv)};
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    // mode, state, name, stratum, poll, reach, last reception, offset,
    // measured offset, error
    if (f.size() < 8 || f[2] != name || f[1].size() != 1) continue;
    char* end = nullptr;
    const double offset = std::strtod(f[7].c_str(), &end);
    if (end == f[7].c_str()) continue;
    return TChronySource{f[1][0], offset};
  }
  return std::nullopt;
}

QString ChronyFeedHint(TChronyFeedState feed, TChronydAnswer chronyd,
                       const std::optional<TChronySource>& source) {
  const QString notTaken = QString::fromUtf8(kNotTaken) +
                           QStringLiteral("\u00a0: ");  // a no-break space before the colon
  switch (feed) {
    case TChronyFeedState::Sent:
      if (!source) return QStringLiteral("chronyd reçoit l'heure du GPS.");
      if (source->State == '*' || source->State == '+') {
        return QStringLiteral(
                   "chronyd reçoit l'heure du GPS et la suit (source choisie), "
                   "dernier écart ") +
               Offset(source->LastOffset) + '.';
      }
      return QStringLiteral(
                 "chronyd reçoit l'heure du GPS sans la suivre (source non choisie), "
                 "dernier écart ") +
             Offset(source->LastOffset) + '.';
    case TChronyFeedState::Refused:
      return notTaken + QStringLiteral(
                            "ce compte n'a pas le droit de la lui envoyer "
                            "(groupe talvik-time).");
    case TChronyFeedState::Failed:
      return notTaken + QStringLiteral("l'envoi a échoué.");
    case TChronyFeedState::NoSocket:
    case TChronyFeedState::Idle:
      break;
  }
  if (chronyd == TChronydAnswer::NotRunning)
    return notTaken + QStringLiteral("chronyd n'est pas en marche.");
  if (feed == TChronyFeedState::NoSocket || (chronyd == TChronydAnswer::Running && !source)) {
    return notTaken + QStringLiteral(
                          "chronyd n'est pas réglé pour la recevoir "
                          "(talvik-time-chrony enable).");
  }
  return notTaken + QStringLiteral("pas encore de position valide.");
}

TChronyFeedView::TChronyFeedView(QString chronyc, QStringList hostArguments, std::string socketPath,
                                 QObject* parent)
    : QObject(parent),
      chronyc_(std::move(chronyc)),
      arguments_(std::move(hostArguments)),
      feed_(std::move(socketPath)) {
  arguments_ << QStringLiteral("-c") << QStringLiteral("-n") << QStringLiteral("sources");
  timer_.setInterval(kChronycInterval);
  connect(&timer_, &QTimer::timeout, this, [this] { Ask(); });
  feed_.OnStateChanged = [this](TChronyFeedState) { Tell(); };
}

TChronyFeedView::~TChronyFeedView() {
  if (chronycRun_) {
    chronycRun_->disconnect();
    chronycRun_->kill();
    chronycRun_->waitForFinished(1000);
  }
}

void TChronyFeedView::LinkOpened(std::uint32_t bauds) {
  // No socket named: nothing goes to chronyd, and nothing is told of it.
  if (feed_.Path().empty()) return;
  feed_.Open(bauds);
  timer_.start();
  Ask();
  Tell();
}

void TChronyFeedView::LinkClosed() {
  feed_.Close();
  timer_.stop();
  Tell();
}

void TChronyFeedView::Ask() {
  // One question at a time: a chronyc still running is waited for.
  if (!feed_.IsOpen() || chronycRun_ || chronyc_.isEmpty()) return;
  const auto now = std::chrono::steady_clock::now();
  // The timer's own ticks come a little early or late; only a reopening
  // may come much sooner.
  if (lastAsked_ && now - *lastAsked_ < timer_.intervalAsDuration() / 2) return;
  lastAsked_ = now;
  chronycRun_ = std::make_unique<QProcess>();
  QProcess* run = chronycRun_.get();
  run->setProcessChannelMode(QProcess::MergedChannels);
  connect(run, &QProcess::finished, this, [this, run](int exitCode, QProcess::ExitStatus status) {
    const QByteArray output = run->readAll();
    // Destroyed once this signal is over.
    chronycRun_.release()->deleteLater();
    Answered(status == QProcess::NormalExit ? exitCode : -1, output);
  });
  connect(run, &QProcess::errorOccurred, this, [this, run](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    // No chronyc here: chrony is not installed.
    chronycRun_.release()->deleteLater();
    run->disconnect(this);
    Answered(-1, {});
  });
  run->start(chronyc_, arguments_, QIODevice::ReadOnly);
}

void TChronyFeedView::Answered(int exitCode, const QByteArray& output) {
  // The answer of an opening that has ended tells nothing of this one.
  if (!feed_.IsOpen()) return;
  if (exitCode == 0) {
    chronyd_ = TChronydAnswer::Running;
    source_ = FindChronySource(output.toStdString());
  } else {
    // chronyc says "506 Cannot talk to daemon" when nobody answers; a
    // chronyc that cannot run at all tells nothing either way.
    chronyd_ = output.contains("Cannot talk to daemon") ? TChronydAnswer::NotRunning
                                                        : TChronydAnswer::Unknown;
    source_.reset();
  }
  Tell();
}

QString TChronyFeedView::Hint() const {
  if (!feed_.IsOpen()) return {};
  return ChronyFeedHint(feed_.State(), chronyd_, source_);
}

void TChronyFeedView::Tell() {
  const QString hint = Hint();
  if (hint == told_) return;
  told_ = hint;
  if (OnHintChanged) OnHintChanged(hint);
}

QString ChronycProgram() {
  const QString named = qEnvironmentVariable("TALVIK_CHRONYC");
  return named.isEmpty() ? QStringLiteral("/usr/bin/chronyc") : named;
}

}  // namespace talvik
