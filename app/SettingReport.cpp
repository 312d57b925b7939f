#include "app/SettingReport.h"

#include <QLabel>
#include <QStringList>
#include <cmath>

#include "app/SntpFailure.h"

namespace talvik {

namespace {

constexpr long long kMsecsPerMinute = 60'000;
constexpr long long kMsecsPerHour = 60 * kMsecsPerMinute;
constexpr long long kMsecsPerDay = 24 * kMsecsPerHour;
// Beyond a century an offset says only that the clock was unset.
constexpr double kLargestOffsetSeconds = 100.0 * 366 * 86'400;

// A duration in French: "3,702 s" under a minute; else with its days,
// hours and minutes in front ("1 h 2 min 3,702 s").
QString DurationText(long long msecs) {
  QStringList parts;
  if (const long long days = msecs / kMsecsPerDay) parts << QStringLiteral("%1 j").arg(days);
  if (msecs >= kMsecsPerHour)
    parts << QStringLiteral("%1 h").arg(msecs % kMsecsPerDay / kMsecsPerHour);
  if (msecs >= kMsecsPerMinute)
    parts << QStringLiteral("%1 min").arg(msecs % kMsecsPerHour / kMsecsPerMinute);
  const long long secondsMsecs = msecs % kMsecsPerMinute;
  parts << QStringLiteral("%1,%2 s")
               .arg(secondsMsecs / 1000)
               .arg(secondsMsecs % 1000, 3, 10, QLatin1Char('0'));
  return parts.join(QLatin1Char(' '));
}

}  // namespace

QString ClockOffsetReport(double offsetSeconds, const QString& source) {
  if (!std::isfinite(offsetSeconds) || std::fabs(offsetSeconds) > kLargestOffsetSeconds) return {};
  const long long msecs = std::llround(std::fabs(offsetSeconds) * 1000.0);
  if (msecs == 0)
    return QStringLiteral("L'horloge était déjà à l'heure, à la milliseconde près (%1)")
        .arg(source);
  // The source's time less the clock's: above zero, the clock was behind.
  const QString way = offsetSeconds > 0 ? QStringLiteral("retardait") : QStringLiteral("avançait");
  return QStringLiteral("L'horloge %1 de %2 (%3)").arg(way, DurationText(msecs), source);
}

QString ClockNotCorrectedReport(double offsetSeconds, const QString& source,
                                TClockRefusal refusal) {
  const QString offset = ClockOffsetReport(offsetSeconds, source);
  const QString why = ClockRefusalText(refusal);
  if (offset.isEmpty())
    return QStringLiteral("L'horloge n'a pas été corrigée (%1)\u00a0: %2").arg(source, why);
  return offset + QStringLiteral(" et n'a pas été corrigée\u00a0: ") + why;
}

QString SntpSettingReport(std::optional<double> offsetSeconds, const QString& source,
                          const QString& cause) {
  QStringList lines;
  if (offsetSeconds) lines << ClockOffsetReport(*offsetSeconds, source);
  if (!cause.isEmpty()) lines << cause;
  lines.removeAll(QString());
  return lines.join(QLatin1Char('\n'));
}

QString WithNote(const QString& report, const QString& note) {
  if (report.isEmpty()) return note;
  if (note.isEmpty()) return report;
  return report + QLatin1Char('\n') + note;
}

QString SntpSource(const std::string& host) {
  return QStringLiteral("serveur ") + QString::fromStdString(host);
}

QString GpsSource(std::uint16_t port) { return QStringLiteral("récepteur GPS, COM%1").arg(port); }

// A no-break space (\u00a0) before a colon, as French puts it.
QString GpsWaitReport(TGpsWait wait) {
  switch (wait) {
    case TGpsWait::PortClosed:
      return QStringLiteral("En attente du récepteur GPS\u00a0: son port est fermé");
    case TGpsWait::Searching:
      return QStringLiteral(
          "En attente du récepteur GPS\u00a0: recherche de la vitesse de sa ligne");
    case TGpsWait::Mute:
      return QStringLiteral(
          "En attente du récepteur GPS\u00a0: il est muet, aucune trame valide depuis 3\u00a0s");
    case TGpsWait::Gone:
      return QStringLiteral(
          "En attente du récepteur GPS\u00a0: il est débranché\u00a0; la mise à l'heure se fera "
          "quand il sera rebranché");
    case TGpsWait::Fix:
      return QStringLiteral(
          "En attente d'une position\u00a0: le récepteur n'a pas de point (fix) valide");
    case TGpsWait::FreshDate:
      return QStringLiteral(
          "En attente d'une date récente du récepteur\u00a0: une trame RMC valide (état A) de "
          "moins "
          "d'une minute");
    case TGpsWait::Position:
      break;
  }
  return QStringLiteral("En attente de la prochaine position (trame GGA) du récepteur");
}

QString GpsNoFixReport() {
  return QStringLiteral(
      "Le récepteur n'a pas de point (fix) valide\u00a0: sa dernière trame RMC est à l'état V, ou "
      "aucune n'est encore venue");
}

QString GpsPortGoneReport(std::uint16_t port) {
  return QStringLiteral(
             "Le port COM%1 du récepteur GPS a disparu\u00a0: rebranchez le récepteur, puis "
             "ouvrez son port")
      .arg(port);
}

void ShowReport(QLabel* label, const QString& report) {
  QStringList tip;
  if (!label->accessibleName().isEmpty()) tip << label->accessibleName();
  if (!report.isEmpty()) tip << report;
  label->setToolTip(tip.join(QLatin1Char('\n')));
  label->setAccessibleDescription(report);
}

}  // namespace talvik
