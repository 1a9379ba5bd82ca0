#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace Revududu::QtHelpers
{
/// The icon of that resource name ("IconClose.png") at the sizes the user interface draws
/// icons in (16 to 48 pixels), tinted with `color` when one is given and with `activeColor` in
/// the active and selected states.
///
/// The stand-in has no icon resources: it draws a plain glyph of the name's first letter, the
/// same for the same name, so that icons differ visibly and panels can be laid out.
QIcon generateMultiSizeIcon(const QString& name, const QColor* color = nullptr, const QColor* activeColor = nullptr);

/// How many icons generateMultiSizeIcon made in this process (for tests).
int generatedIconCount();
}    // namespace Revududu::QtHelpers
