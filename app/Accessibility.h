#pragma once

#include <QString>

class QLabel;
namespace Ui {
class TFormMain;
}

namespace talvik {

// Before the window's controls exist: from then on, Qt asks the program
// first for what assistive technology (a screen reader) is told of a
// control. Once is enough; later calls do nothing.
void InstallAccessibility();

// The window's controls as assistive technology meets them: the window a
// frame; each box named by its current entry, its caption the "labelled
// by" relation, and a change of entry told; the interval field named by its
// captions; the decorative rule left
// out; the status labels (LabelSntp, LabelMiseHeureGPS, LabelAuto) status
// bars whose every change on the page shown is told (AnnounceChange). Once
// the form's controls exist.
void SetUpAccessibility(Ui::TFormMain& form);

// A label's whole text, also when it shows it cut (its accessible name then
// holds the whole): what assistive technology reads of a status.
QString WholeText(const QLabel* label);

// Tells assistive technology that `label` now shows its new text, `before`
// being its WholeText until then, when it is one of the window's status
// labels and on the page shown: the text that went and the text that came,
// and its new name. Sent even when the text is the same: a command that gave the same
// result again has still ended. Nothing for other labels, nor while no
// assistive technology listens.
void AnnounceChange(QLabel* label, const QString& before);

}  // namespace talvik
