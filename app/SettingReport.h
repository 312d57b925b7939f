#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "clock/SystemClock.h"

class QLabel;

namespace talvik {

// What a clock setting changed, and what a GPS request waits for, in the
// status labels' tool tips: how far the clock was off and by which source,
// so the user learns the one figure every time tool shows.

// "L'horloge retardait de 3,702 s (serveur ntp.univ-lyon1.fr)": the clock
// was `offsetSeconds` behind `source` (ahead when negative). Empty when the
// figure is no number.
QString ClockOffsetReport(double offsetSeconds, const QString& source);

// The clock was `offsetSeconds` off `source` and was not corrected: "…
// n'a pas été corrigée : ce compte n'a pas le droit de mettre l'horloge à
// l'heure".
QString ClockNotCorrectedReport(double offsetSeconds, const QString& source, TClockRefusal refusal);

// An Internet setting's report, one line each: how far the clock was off
// (when an exchange set it), then why the command failed (when it did).
QString SntpSettingReport(std::optional<double> offsetSeconds, const QString& source,
                          const QString& cause);

// `report` with `note` on a line of its own, either of them empty.
QString WithNote(const QString& report, const QString& note);

// The sources, as the reports name them.
QString SntpSource(const std::string& host);  // "serveur <host>"
QString GpsSource(std::uint16_t port);        // "récepteur GPS, COM<port>"

// What a pending GPS setting waits for.
enum class TGpsWait {
  PortClosed,  // the receiver's port is closed
  Searching,   // the link is searching for the receiver's line speed
  Mute,        // the receiver sends no right sentence any more
  Gone,        // the receiver was unplugged: its line hung up
  Fix,         // the receiver has no fix: its last RMC said "V"
  FreshDate,   // no RMC "A" of this opening within the last minute to date a position with
  Position,    // the next position (GGA) of a receiver that has a fix and a fresh date
};
QString GpsWaitReport(TGpsWait wait);

// Why a GPS setting was not even asked for: the receiver has no fix.
QString GpsNoFixReport();
// Why a GPS setting was not asked for with the link closed: the device of
// port `port` is gone.
QString GpsPortGoneReport(std::uint16_t port);

// Puts `report` in `label`'s tool tip and accessible description (none when
// empty). A text cut to fit its label keeps its whole in the tool tip, as
// ShowFitted put it there, before the report.
void ShowReport(QLabel* label, const QString& report);

}  // namespace talvik
