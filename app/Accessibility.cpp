#include "app/Accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFocusFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "ui_FormMain.h"

namespace talvik {

namespace {

// Marks a control carries for the interfaces below; they read them each
// time they are asked.
constexpr char kDecoration[] = "talvikDecoration";
constexpr char kLiveStatus[] = "talvikLiveStatus";

// The interval field sits between "Toutes les" and "Minute(s)": its name
// reads the whole phrase, the value in its place.
constexpr char kIntervalName[] = "Toutes les … Minute(s)";

bool Marked(const QObject* object, const char* mark) {
  return object != nullptr && object->property(mark).toBool();
}

// A box named by its current entry ("ntp.univ-lyon1.fr", "COM1"), its
// caption (its buddy label) the "labelled by" relation, as Qt and GTK do on
// this desktop: the accessibility bus carries no value for a combo box, and
// a screen reader reads its name and that relation. The entry is the one
// the list has selected, which is what a command uses, not a name typed
// into an editable box; a box without any entry is named by its caption.
// The rest is Qt's own combo box: the list and, when the box is editable,
// its line as children; the action that opens and closes the list.
class TEntryNamedComboBox : public QAccessibleWidget {
 public:
  explicit TEntryNamedComboBox(QWidget* widget)
      : QAccessibleWidget(widget, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        if (Entry().isEmpty()) return Caption();
        return Entry();
      case QAccessible::Value:
        return Entry();
      default:
        return QAccessibleWidget::text(t);
    }
  }

  int childCount() const override { return Box()->isEditable() ? 2 : 1; }

  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(Box()->view());
    if (index == 1 && Box()->isEditable())
      return QAccessible::queryAccessibleInterface(Box()->lineEdit());
    return nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    if (child->object() == Box()->view()) return 0;
    if (Box()->isEditable() && child->object() == Box()->lineEdit()) return 1;
    return -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    if (!Box()->isEditable()) return nullptr;
    QLineEdit* line = Box()->lineEdit();
    const QRect area(line->mapToGlobal(QPoint(0, 0)), line->size());
    return area.contains(x, y) ? child(1) : nullptr;
  }

  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) return;
    if (Box()->view()->isVisible())
      Box()->hidePopup();
    else
      Box()->showPopup();
  }

 private:
  QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
  QString Entry() const { return Box()->itemText(Box()->currentIndex()).trimmed(); }
  // The buddy label's text, without the blanks round it, or the name given
  // to the box.
  QString Caption() const { return QAccessibleWidget::text(QAccessible::Name).trimmed(); }
};

// A status label: a status bar for assistive technology, named by what it
// shows, its text readable through the text interface, so that each change
// can be told as text that went and text that came.
class TLiveStatus : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TLiveStatus(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StatusBar) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return Shown();
    return QAccessibleWidget::text(t);
  }

  QString text(int startOffset, int endOffset) const override {
    return Shown().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Shown().size()); }

  // Nothing to select nor any caret in a status.
  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

 private:
  QString Shown() const { return WholeText(static_cast<const QLabel*>(widget())); }
};

// The children assistive technology sees of a widget, as Qt lists them,
// less the decorations.
QList<QWidget*> ChildrenShown(const QWidget* parent) {
  QList<QWidget*> shown;
  for (QObject* object : parent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child == nullptr || child->isWindow() || qobject_cast<QMenu*>(child) != nullptr ||
        qobject_cast<QFocusFrame*>(child) != nullptr)
      continue;
    if (child->objectName() == QLatin1String("qt_rubberband") ||
        child->objectName() == QLatin1String("qt_spinbox_lineedit"))
      continue;
    if (Marked(child, kDecoration)) continue;
    shown << child;
  }
  return shown;
}

// A page or a frame holding a decoration, which it leaves out of what it
// tells assistive technology; otherwise the page (a client area) or the
// frame (a grouping, named by its title) Qt would show.
class TWithoutDecorations : public QAccessibleWidget {
 public:
  TWithoutDecorations(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      if (auto* group = qobject_cast<QGroupBox*>(widget())) return group->title();
    }
    return QAccessibleWidget::text(t);
  }

  int childCount() const override { return static_cast<int>(ChildrenShown(widget()).size()); }

  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> shown = ChildrenShown(widget());
    if (index < 0 || index >= shown.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(shown.at(index));
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    return static_cast<int>(ChildrenShown(widget()).indexOf(qobject_cast<QWidget*>(child->object())));
  }
};

bool HoldsDecoration(const QWidget* widget) {
  for (const QObject* child : widget->children())
    if (Marked(child, kDecoration)) return true;
  return false;
}

QAccessibleInterface* Interface(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  if (className == QLatin1String("QComboBox")) return new TEntryNamedComboBox(widget);
  if (className == QLatin1String("QLabel") && Marked(widget, kLiveStatus))
    return new TLiveStatus(widget);
  if (className == QLatin1String("QGroupBox") && HoldsDecoration(widget) &&
      !static_cast<QGroupBox*>(widget)->isCheckable())
    return new TWithoutDecorations(widget, QAccessible::Grouping);
  if (className == QLatin1String("QWidget")) {
    // Qt shows a window made of a plain widget as a client area (a
    // "filler"): it is the program's window.
    if (widget->isWindow()) return new QAccessibleWidget(widget, QAccessible::Window);
    if (HoldsDecoration(widget)) return new TWithoutDecorations(widget, QAccessible::Client);
  }
  return nullptr;
}

// An interface Qt made before the widget got its mark goes, and the next
// question makes it anew, with the mark.
template <typename TInterface>
void Remake(QWidget* widget) {
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
  if (made == nullptr || dynamic_cast<TInterface*>(made) != nullptr) return;
  QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void MarkDecoration(QWidget* widget) {
  widget->setProperty(kDecoration, true);
  Remake<TWithoutDecorations>(widget->parentWidget());
}

void MarkLiveStatus(QLabel* label) {
  label->setProperty(kLiveStatus, true);
  Remake<TLiveStatus>(label);
}

}  // namespace

QString WholeText(const QLabel* label) {
  return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
}

void InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(Interface);
    return true;
  }();
  (void)installed;
}

void SetUpAccessibility(Ui::TFormMain& form) {
  // The rule under the coordinates draws a line; read, it would be
  // "underscore" thirty-two times.
  MarkDecoration(form.LabelSepare);
  for (QLabel* status : {form.LabelSntp, form.LabelMiseHeureGPS, form.LabelAuto})
    MarkLiveStatus(status);
  form.EditTimer->setAccessibleName(QString::fromUtf8(kIntervalName));
  // A box's name is its entry: another entry is told as a new name.
  for (QComboBox* box : {form.ComboBoxSntp, static_cast<QComboBox*>(form.ComboBoxGPS)}) {
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box] {
      if (!QAccessible::isActive()) return;
      QAccessibleEvent named(box, QAccessible::NameChanged);
      QAccessible::updateAccessibility(&named);
    });
  }
}

void AnnounceChange(QLabel* label, const QString& before) {
  // A status on a page not shown is not told, as a sighted user does not
  // see it: the automatic page's status repeats the others' results, which
  // would otherwise be heard twice.
  if (!Marked(label, kLiveStatus) || !label->isVisible() || !QAccessible::isActive()) return;
  const QString now = WholeText(label);
  QAccessibleEvent named(label, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&named);
  if (!before.isEmpty()) {
    QAccessibleTextRemoveEvent removed(label, 0, before);
    QAccessible::updateAccessibility(&removed);
  }
  if (!now.isEmpty()) {
    QAccessibleTextInsertEvent inserted(label, 0, now);
    QAccessible::updateAccessibility(&inserted);
  }
}

}  // namespace talvik
