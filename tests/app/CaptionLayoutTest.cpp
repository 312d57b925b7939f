/*
 * Checks that no caption is cut or painted over another, even with the widest values the labels
 * can be given. Each row of ExtremeRows drives a fresh window into one state, mostly by sending
 * NMEA sentences over the GPS link. The labels' texts are then compared, and
 * ExpectNoCaptionClipped measures the whole form. All rows run twice, first in the standard look
 * and then with the program's style applied to the application.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "app/Style.h"
#include "gps/GpsNmea.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/qt/GpsPageFixture.h"

namespace talvik::test {
namespace {

// What a control shows: a label its text's ink, other controls their box.
QRect Shown(QWidget* c) {
  auto* label = qobject_cast<QLabel*>(c);
  if (label == nullptr) return c->geometry();
  const QFontMetrics metrics = label->fontMetrics();
  if (label->wordWrap()) {
    // Only the width limits the wrapping; the height of 1000 leaves room for the lines. The result
    // is in the label's own coordinates, so it is moved by the label's position to compare with
    // geometry().
    const QRect ink = metrics.boundingRect(QRect(0, 0, c->width(), 1000),
                                           Qt::TextWordWrap | label->alignment(), label->text());
    return ink.translated(c->pos());
  }
  // Labels may be padded with blanks, which paint nothing and must not count as an overlap.
  const QString ink = label->text().trimmed();
  const int width = metrics.horizontalAdvance(ink);
  // Centred ink has half the spare width on its left: a label at x 10, 100 wide with 60 of ink,
  // starts at 30. Otherwise the ink starts after the advance of the leading blanks.
  const int left =
      label->alignment() & Qt::AlignHCenter
          ? c->x() + (c->width() - width) / 2
          : c->x() + metrics.horizontalAdvance(label->text().left(label->text().indexOf(ink)));
  return QRect(left, c->y(), width, c->height());
}

// Names that begin with qt_ are those Qt gives to its own inner widgets, which are not part of the
// form.
bool Ignored(const QWidget* c) {
  // The underline is drawn under the coordinates by design.
  return c->objectName() == "LabelSepare" || c->objectName().startsWith("qt_");
}

// Every caption shows whole and in its place: no text runs into a
// neighbour or out of its page, the three tabs fit side by side, and no
// button's caption is cut.
void ExpectNoCaptionClipped(TFormMain& w) {
  // QFontInfo tells the family really in use, which may differ from the one asked for. The widths
  // measured below hold for that family only.
  const QString family = QFontInfo(w.font()).family();
  if (family != "Tahoma" && family != "Liberation Sans")
    TALVIK_PREREQUISITE_MISSING()
        << "neither Tahoma nor Liberation Sans installed (package fonts-liberation2)";
  w.show();
  auto* pages = w.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    // Lets the page just chosen be laid out before its geometry is read, here and in the loops
    // further down.
    QApplication::processEvents();
    EXPECT_TRUE(pages->tabBar()->rect().contains(pages->tabBar()->tabRect(i)))
        << pages->tabText(i).toStdString();
  }
  // The loop looks at each tab while it is the current one; this asks for room for all of them
  // together.
  EXPECT_LE(pages->tabBar()->sizeHint().width(), pages->width());

  // A tool button's size hint adds the width of two blanks as a comfort
  // margin, which it may do without.
  for (QAbstractButton* button : w.findChildren<QAbstractButton*>()) {
    if (button->text().isEmpty()) continue;
    SCOPED_TRACE(button->objectName().toStdString());
    // With a blank 3 pixels wide, a tool button that hints 80 passes if it is at least 74 wide.
    const int comfort = qobject_cast<QToolButton*>(button) != nullptr
                            ? 2 * button->fontMetrics().horizontalAdvance(QLatin1Char(' '))
                            : 0;
    EXPECT_LE(button->sizeHint().width() - comfort, button->width());
  }

  // Only direct children are compared below, so the group box is listed as a parent of its own;
  // otherwise its contents would go unchecked.
  const QList<QWidget*> parents = {pages->widget(0), pages->widget(1), pages->widget(2),
                                   w.findChild<QWidget*>(QStringLiteral("GroupBoxCalc"))};
  for (QWidget* parent : parents) {
    const auto children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* a : children) {
      if (Ignored(a)) continue;
      SCOPED_TRACE(a->objectName().toStdString());
      // Shown gives the parent's coordinates, the same as parent->rect(), so the two can be
      // compared directly.
      EXPECT_TRUE(parent->rect().contains(Shown(a)));
      for (QWidget* b : children) {
        if (b == a || Ignored(b)) continue;
        EXPECT_FALSE(Shown(a).intersects(Shown(b))) << "overlaps " << b->objectName().toStdString();
      }
    }
  }
}

// Status is A for a valid fix and V for none; the date is written day, month, year, two digits
// each.
std::string Rmc(const char* time, const char* status, const char* date) {
  return std::string("$GPRMC,") + time + "," + status + ",4807.038,N,01131.000,E,022.4,084.4," +
         date + ",003.1,W";
}

// `latitude` and `longitude` each fill two fields of the sentence, the figure and its hemisphere,
// so they must carry the comma between them.
std::string Gga(const char* time, const char* latitude, const char* longitude, const char* inUse,
                const char* dilution) {
  return std::string("$GPGGA,") + time + "," + latitude + "," + longitude + ",1," + inUse + "," +
         dilution + ",545.4,M,46.9,M,,";
}

// Degrees and minutes run together: 48 degrees and 07.038 minutes, which is 48.1173 degrees.
const char kLatitude[] = "4807.038,N";
const char kLongitude[] = "01131.000,E";

// A value a label must show, whole or, when no form of the font fits it,
// cut with its whole text in the tool tip and the accessible name.
struct Expected {
  const char* Label;
  // Left empty when the exact text is not checked; the test for the ellipsis still applies.
  QString Text;
  bool Whole = true;
};

// A row with nothing in Shows still has the layout of its window checked.
struct ExtremeRow {
  const char* Name;
  std::function<void(GpsPageFixture&)> Drive;
  std::vector<Expected> Shows;
};

void Receive(GpsPageFixture& f, const std::vector<std::string>& bodies) {
  // The button latches, so a click with the link already open would close it. Some rows call this
  // twice.
  if (!GpsNmea->Actif()) f.Control<QToolButton>("BpGPS")->click();
  ASSERT_TRUE(GpsNmea->Actif());
  ASSERT_TRUE(f.Handle(bodies));
}

// The satellites in view, last: the fixture's own marker sentence shows a
// count there too.
void ReceiveInView(GpsPageFixture& f, const char* inView) {
  // Written to the port directly instead of through Handle, whose marker sentence would replace
  // the count. Nothing then tells when it has been read, so the next line waits for the label
  // itself.
  ASSERT_TRUE(f.Rx.Pty.Write(NmeaSentence(std::string("$GPGSV,1,1,") + inView + ",01,40,083,46")));
  ASSERT_TRUE(GpsPageFixture::WaitUntil([&] { return f.Text("LabelGpsSatVisibles") == inView; }));
}

// As the automatic timer does: the command runs while its button is
// disabled.
void RequestSetting(GpsPageFixture& f) { f.Window().BpMiseHeureGPSClick(); }

const QString kWidestDilution = QString::fromUtf8("≈ ± 699 M");
const QString kNoFix = QStringLiteral("Pas de Reception..(Fix)");

// Built when a test runs: the rows read the program's link, which exists
// only then.
std::vector<ExtremeRow> ExtremeRows() {
  return {
      {"as the window opens", [](GpsPageFixture&) {}, {}},
      {"no fix: the receiver's largest dilution",
       [](GpsPageFixture& f) {
         Receive(
             f, {Rmc("120000", "V", "150626"), Gga("120000", kLatitude, kLongitude, "00", "99.9")});
         ReceiveInView(f, "0");
       },
       {{"LabelGpsDOP", kWidestDilution},
        {"LabelGpsQualite", "Inutilisable"},
        {"LabelGpsSatInUse", "0"},
        {"LabelGpsSatVisibles", "0"}}},
      {"a dilution no receiver sends",
       [](GpsPageFixture& f) { Receive(f, {Gga("120000", kLatitude, kLongitude, "08", "1e300")}); },
       {{"LabelGpsDOP", QString::fromStdString(GpsNmea->Precision(1e300)), false},
        {"LabelGpsQualite", "Inutilisable"}}},
      {"two-digit satellite counts",
       [](GpsPageFixture& f) {
         Receive(f, {Gga("120000", kLatitude, kLongitude, "88", "0.9")});
         ReceiveInView(f, "99");
       },
       {{"LabelGpsSatInUse", "88"}, {"LabelGpsSatVisibles", "99"}}},
      {"the largest satellite counts a field holds",
       [](GpsPageFixture& f) {
         Receive(f, {Gga("120000", kLatitude, kLongitude, "255", "0.9")});
         ReceiveInView(f, "255");
       },
       {{"LabelGpsSatInUse", "255"}, {"LabelGpsSatVisibles", "255"}}},
      {"the widest coordinates",
       [](GpsPageFixture& f) {
         // Minutes just under 60 give the longest decimals: 89 + 59.99988 / 60 = 89.999998 and 179
         // + 59.99994 / 60 = 179.999999.
         Receive(f, {Gga("120000", "8959.99988,S", "17959.99994,W", "08", "0.9")});
       },
       {{"LabelLatGA", QString::fromUtf8("89.999998° S")},
        {"LabelLonGA", QString::fromUtf8("179.999999° W")}}},
      {"coordinates out of range",
       [](GpsPageFixture& f) {
         // The figures are shown as they come, with no limit to 90 or 180 degrees: 255 + 59.999 /
         // 60 = 255.999983.
         Receive(f, {Gga("120000", "25559.999,N", "25559.999,E", "08", "0.9")});
       },
       {{"LabelLatGA", QString::fromUtf8("255.999983° N")},
        {"LabelLonGA", QString::fromUtf8("255.999983° E")}}},
      {"coordinates no receiver sends",
       [](GpsPageFixture& f) { Receive(f, {Gga("120000", "1e300,S", "1e300,W", "08", "0.9")}); },
       {{"LabelLatGA", {}, false}, {"LabelLonGA", {}, false}}},
      {"the last second of a late date",
       [](GpsPageFixture& f) {
         Receive(f, {Rmc("235959.500", "A", "281227"),
                     Gga("235959.500", kLatitude, kLongitude, "08", "0.9")});
       },
       {{"LabelHeureUTCCGA", {}}, {"LabelGpsDate", {}}}},
      {"the clock set",
       [](GpsPageFixture& f) {
         Receive(f, {Rmc("235959", "A", "281227")});
         // The order matters: the fix comes first, then the request, and the position that follows
         // completes the setting.
         RequestSetting(f);
         Receive(f, {Gga("235959.500", kLatitude, kLongitude, "08", "0.9")});
       },
       {{"LabelMiseHeureGPS", {}}, {"LabelAuto", "en cours...."}}},
      {"the clock refused",
       [](GpsPageFixture& f) {
         // Makes the clock refuse the setting, so it has to come before the request.
         f.W.Limited.Accepted = 0;
         Receive(f, {Rmc("235959", "A", "281227")});
         RequestSetting(f);
         Receive(f, {Gga("235959.500", kLatitude, kLongitude, "08", "0.9")});
       },
       {{"LabelMiseHeureGPS", "ECHEC de la mise a l'heure "}}},
      {"no fix for a setting",
       [](GpsPageFixture& f) {
         Receive(f, {Rmc("120000", "V", "150626")});
         RequestSetting(f);
       },
       {{"LabelMiseHeureGPS", kNoFix}, {"LabelAuto", kNoFix}}},
      {"no answer from the time server",
       [](GpsPageFixture& f) {
         f.Control<QPushButton>("BpMiseHeureSNTP")->click();
         // The labels are compared right after Drive, so the command's result must be on show by
         // then.
         ASSERT_TRUE(f.W.FinishInternetCommand());
       },
       {{"LabelSntp", "ECHEC acces au serveur SNTP"},
        {"LabelAuto", "ECHEC acces au serveur SNTP"}}},
  };
}

// Whatever the values, no caption paints over another: each stays within
// the room the form gives it, condensed or, failing that, cut.
void ExpectExtremeValuesInTheirRoom() {
  for (const ExtremeRow& row : ExtremeRows()) {
    SCOPED_TRACE(row.Name);
    GpsPageFixture f;
    TFormMain& w = f.Create();
    // Stops at a row that could not be driven into its state, whose labels would mean nothing.
    ASSERT_NO_FATAL_FAILURE(row.Drive(f));
    for (const Expected& e : row.Shows) {
      SCOPED_TRACE(e.Label);
      auto* label = f.Control<QLabel>(e.Label);
      if (e.Whole) {
        if (!e.Text.isEmpty()) {
          EXPECT_EQ(label->text(), e.Text);
        }
        // U+2026 is the ellipsis that marks a cut text. A whole value must not contain it, even
        // where the row gives no exact text.
        EXPECT_FALSE(label->text().contains(QChar(0x2026))) << label->text().toStdString();
      } else {
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
        if (!e.Text.isEmpty()) {
          EXPECT_EQ(label->accessibleName(), e.Text);
          EXPECT_EQ(label->toolTip(), e.Text);
        }
      }
    }
    // Runs after each row, since a value that fits its own label could still reach a neighbour.
    ExpectNoCaptionClipped(w);
  }
}

TEST(CaptionLayoutTest, NoCaptionPaintsOverAnotherWhateverTheValues) {
  {
    SCOPED_TRACE("standard look");
    ExpectExtremeValuesInTheirRoom();
  }
  SCOPED_TRACE("Smokey Quartz Kamri");
  FakeDialogs dialogs;
  // The style applies to the whole application, so the standard look has to be measured first.
  ASSERT_TRUE(ApplyStyle(*qApp, QString::fromLatin1(kStyleName), dialogs));
  ExpectExtremeValuesInTheirRoom();
  // Takes the style sheet off again, so that tests run later in the same process do not inherit
  // it. A failed ASSERT in the call above returns from that function only, so this line is still
  // reached.
  qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace talvik::test
