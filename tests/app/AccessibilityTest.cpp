// What assistive technology is told of the window, asked through Qt's own
// accessibility interfaces (the ones its desktop bridge serves): names,
// roles, the decorative rule left out, the status labels. The same over a
// real accessibility bus: AccessibilityBusTest.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "tests/support/qt/AppFakes.h"

namespace talvik::test {
namespace {

QAccessibleInterface* Accessible(QWidget* widget) {
  return QAccessible::queryAccessibleInterface(widget);
}

std::string Name(QWidget* widget) {
  return Accessible(widget)->text(QAccessible::Name).trimmed().toStdString();
}

// Every control a user can reach with Tab, in the window.
std::vector<QWidget*> Focusable(QWidget& window) {
  std::vector<QWidget*> found;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (w->isWindow() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() != nullptr) continue;
    // The tab bar's scroll arrows, hidden while the tabs fit.
    if (w->parentWidget() != nullptr && qobject_cast<QTabBar*>(w->parentWidget()) != nullptr)
      continue;
    // A box's list and its line belong to the box.
    if (qobject_cast<QComboBox*>(w->parentWidget()) != nullptr) continue;
    if (w->parentWidget() != nullptr && w->parentWidget()->isWindow() && w->parentWidget() != &window)
      continue;
    found.push_back(w);
  }
  return found;
}

// The whole tree assistive technology walks, from the window down.
void Walk(QAccessibleInterface* node, const std::function<void(QAccessibleInterface*)>& visit,
          int depth = 0) {
  ASSERT_LT(depth, 20) << "the tree loops";
  visit(node);
  for (int i = 0; i < node->childCount(); ++i) {
    QAccessibleInterface* child = node->child(i);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(node->indexOfChild(child), i);
    EXPECT_EQ(child->parent(), node);
    Walk(child, visit, depth + 1);
  }
}

TEST(AccessibilityTest, EveryControlOnTheTabPathIsNamedByItsCaption) {
  WindowFixture f;
  TFormMain& w = f.Create(std::make_unique<UnknownHostUdp>(
      std::make_shared<std::vector<std::string>>()));
  struct Row {
    const char* Control;
    QAccessible::Role Role;
    const char* Name;
    const char* Value;  // nullptr: not asked
  };
  const Row rows[] = {
      {"qt_tabwidget_tabbar", QAccessible::PageTabList, "SNTP ( Internet )", nullptr},
      {"ComboBoxSntp", QAccessible::ComboBox, "ntp.univ-lyon1.fr", "ntp.univ-lyon1.fr"},
      {"BpMiseHeureSNTP", QAccessible::Button, "Mettre a le PC a l'heure", nullptr},
      // No port at all: the caption alone.
      {"ComboBoxGPS", QAccessible::ComboBox, "Port serie du GPS :", ""},
      // A latching button: a toggle for assistive technology.
      {"BpGPS", QAccessible::CheckBox, "GPS", nullptr},
      {"BpMiseHeureGPS", QAccessible::Button, "Mettre a le PC a l'heure", nullptr},
      {"RadioButtonOff", QAccessible::RadioButton, "Arret", nullptr},
      {"RadioButtonSNTP", QAccessible::RadioButton, "Par Internet", nullptr},
      {"RadioButtonGps", QAccessible::RadioButton, "Par GPS", nullptr},
      {"EditTimer", QAccessible::EditableText, "Toutes les … Minute(s)", "1"},
  };
  std::vector<std::string> named;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Control);
    auto* control = f.Control<QWidget>(r.Control);
    ASSERT_NE(control, nullptr);
    QAccessibleInterface* a = Accessible(control);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), r.Role);
    EXPECT_EQ(Name(control), r.Name);
    if (r.Value != nullptr) {
      EXPECT_EQ(a->text(QAccessible::Value).toStdString(), r.Value);
    }
    named.push_back(r.Control);
  }
  // No control a user reaches goes without its row.
  EXPECT_EQ(Focusable(w).size(), std::size(rows));
  for (QWidget* control : Focusable(w)) {
    SCOPED_TRACE(control->objectName().toStdString() + " " + control->metaObject()->className());
    EXPECT_NE(std::find(named.begin(), named.end(), control->objectName().toStdString()),
              named.end());
  }
  // A box is named by the entry it shows, and labelled by its caption.
  auto* servers = f.Control<QComboBox>("ComboBoxSntp");
  servers->setCurrentIndex(3);
  EXPECT_EQ(Name(servers), servers->itemText(3).trimmed().toStdString());
  EXPECT_EQ(Accessible(servers)->text(QAccessible::Value), servers->itemText(3).trimmed());
  const auto labels = Accessible(servers)->relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0].first->object(), static_cast<QObject*>(f.Control<QLabel>("LabelServeur")));
}

// The box's own actions stay: assistive technology opens its list.
TEST(AccessibilityTest, TheServerBoxsListOpensThroughItsAction) {
  WindowFixture f;
  TFormMain& w = f.Create(std::make_unique<UnknownHostUdp>(
      std::make_shared<std::vector<std::string>>()));
  w.show();
  auto* box = f.Control<QComboBox>("ComboBoxSntp");
  QAccessibleActionInterface* actions = Accessible(box)->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
  actions->doAction(QAccessibleActionInterface::showMenuAction());
  EXPECT_TRUE(box->view()->isVisible());
  actions->doAction(QAccessibleActionInterface::showMenuAction());
  EXPECT_FALSE(box->view()->isVisible());
  // Its list is its first child; the editable port box's line its second.
  EXPECT_EQ(Accessible(box)->child(0)->object(), static_cast<QObject*>(box->view()));
  auto* ports = f.Control<QComboBox>("ComboBoxGPS");
  ASSERT_EQ(Accessible(ports)->childCount(), 2);
  EXPECT_EQ(Accessible(ports)->child(1)->object(), static_cast<QObject*>(ports->lineEdit()));
}

TEST(AccessibilityTest, TheWindowIsAFrameAndTheRuleIsLeftOut) {
  WindowFixture f;
  TFormMain& w = f.Create(std::make_unique<UnknownHostUdp>(
      std::make_shared<std::vector<std::string>>()));
  w.show();
  QAccessibleInterface* window = Accessible(&w);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), " Talvik Time");

  auto* rule = f.Control<QLabel>("LabelSepare");
  std::vector<QObject*> seen;
  Walk(window, [&](QAccessibleInterface* node) { seen.push_back(node->object()); });
  EXPECT_EQ(std::count(seen.begin(), seen.end(), rule), 0) << "the rule is read";
  // Every other caption of its frame is there.
  for (QLabel* label : f.Control<QGroupBox>("GroupBoxCalc")->findChildren<QLabel*>()) {
    if (label == rule) continue;
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), label), 1);
  }
  QAccessibleInterface* frame = Accessible(f.Control<QWidget>("GroupBoxCalc"));
  EXPECT_EQ(frame->role(), QAccessible::Grouping);
  EXPECT_EQ(frame->indexOfChild(Accessible(rule)), -1);
}

// The status labels are status bars, read whole: their text is their name
// and their text.
TEST(AccessibilityTest, TheStatusLabelsAreStatusBarsReadWhole) {
  WindowFixture f;
  TFormMain& w = f.Create(std::make_unique<UnknownHostUdp>(
      std::make_shared<std::vector<std::string>>()));
  w.BpMiseHeureGPSClick();  // no fix yet
  for (const char* name : {"LabelSntp", "LabelMiseHeureGPS", "LabelAuto"}) {
    SCOPED_TRACE(name);
    auto* label = f.Control<QLabel>(name);
    QAccessibleInterface* status = Accessible(label);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->text(QAccessible::Name), label->text());
    QAccessibleTextInterface* text = status->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), label->text());
  }
  EXPECT_EQ(f.Control<QLabel>("LabelAuto")->text(), "Pas de Reception..(Fix)");
  // Other captions stay plain labels.
  EXPECT_NE(Accessible(f.Control<QWidget>("LabelServeur"))->role(), QAccessible::StatusBar);
}

}  // namespace
}  // namespace talvik::test
