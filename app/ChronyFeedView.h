#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chronyfeed/ChronyFeed.h"

class QProcess;

namespace talvik {

// What chronyc told of chronyd.
enum class TChronydAnswer {
  Unknown,     // not asked yet, or no chronyc to ask
  Running,     // chronyd answered
  NotRunning,  // nobody answered on chronyd's command port
};

// chronyd's GPS source as `chronyc -c -n sources` lists it.
struct TChronySource {
  char State = '?';       // '*' selected, '+' combined, '-', 'x', '~', '?'
  double LastOffset = 0;  // seconds, as chronyc shows it
};

// The line of the source named `name` in `chronyc -c -n sources`' output.
std::optional<TChronySource> FindChronySource(std::string_view csv, std::string_view name = "GPS");

// What the GPS button tells of chronyd while the link is open: whether
// chronyd takes the receiver's time, what it makes of it, or why not.
QString ChronyFeedHint(TChronyFeedState feed, TChronydAnswer chronyd,
                       const std::optional<TChronySource>& source);

// The receiver's time handed to chronyd while the link is open, and what
// chronyd makes of it: chronyc asked when the link opens and then every 16 s
// until it closes (never twice within 16 s), without ever waiting for it. With no socket
// named, it does nothing.
class TChronyFeedView : public QObject {
 public:
  // `chronyc` and its arguments before "-c -n sources"; the program's:
  // ChronycProgram() and none.
  TChronyFeedView(QString chronyc, QStringList hostArguments, std::string socketPath,
                  QObject* parent = nullptr);
  ~TChronyFeedView() override;

  void LinkOpened(std::uint32_t bauds);
  // The open link's receiver found again, at `bauds` (TChronyFeed::Restart).
  void ReceiverFound(std::uint32_t bauds) { feed_.Restart(bauds); }
  void LinkClosed();
  // A sentence of the open link, as the link raised it.
  void Sentence(const TNmeaFrame& frame) { feed_.Sentence(frame); }

  // Empty while the link is closed.
  QString Hint() const;
  // Called when Hint changes.
  std::function<void(const QString&)> OnHintChanged;

  // chronyc's pace; tests shorten it.
  void SetInterval(std::chrono::milliseconds interval) { timer_.setInterval(interval); }
  const TChronyFeed& Feed() const { return feed_; }

 private:
  void Ask();
  void Answered(int exitCode, const QByteArray& output);
  void Tell();

  QString chronyc_;
  QStringList arguments_;
  TChronyFeed feed_;
  QTimer timer_;
  std::unique_ptr<QProcess> chronycRun_;
  // When chronyc was last asked: a link opened again soon after asks no
  // sooner than the pace allows, and keeps the last answer meanwhile.
  std::optional<std::chrono::steady_clock::time_point> lastAsked_;
  TChronydAnswer chronyd_ = TChronydAnswer::Unknown;
  std::optional<TChronySource> source_;
  QString told_;
};

// chronyc as the program runs it: TALVIK_CHRONYC when set, else Debian's.
QString ChronycProgram();

// How often chronyc is asked while the link is open: chronyd's GPS source
// polls every 16 s.
inline constexpr std::chrono::milliseconds kChronycInterval{16'000};

}  // namespace talvik
