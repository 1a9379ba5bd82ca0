#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QGroupBox;

namespace Revududu::QtHelpers
{
/// The icon of that resource name ("IconClose.png") at the sizes the user interface draws
/// icons in (16 to 48 pixels), tinted with `color` when one is given and with `activeColor` in
/// the active and selected states.
///
/// The stand-in has no icon resources: it draws a disc in a colour of the name's own, with the
/// name's first letter on it, the same for the same name, so that icons differ visibly (also
/// icons whose names share a first letter, such as "IconDataVisible.png" and
/// "IconDataHidden2.png") and panels can be laid out.
QIcon generateMultiSizeIcon(const QString& name, const QColor* color = nullptr, const QColor* activeColor = nullptr);

/// How many icons generateMultiSizeIcon made in this process (for tests).
int generatedIconCount();

/// The factor the user chose to enlarge the interface by, on top of the screen's pixel ratio;
/// 1 unless set.
double customUiScaling();
/// Sets that factor (a setting of the application; tests change it).
void setCustomUiScaling(double scaling);
/// Device pixels per logical pixel of the application's screens (1 without an application).
double devicePixelRatio();

/// Makes the group box fold: its title gets a check box, and unchecking it hides the box's
/// content (every child widget, also those added later) until it is checked again. The box
/// starts checked (expanded).
void makeExpandable(QGroupBox* box);
}    // namespace Revududu::QtHelpers
