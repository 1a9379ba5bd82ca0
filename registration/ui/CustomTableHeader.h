#pragma once

#include <QHeaderView>
#include <QPointer>

#include <map>

namespace Revududu::detail
{
/// A horizontal header view that shows a widget of the caller's choice inside each section and
/// keeps it there while sections are resized or moved. The header is the Qt parent, and so the
/// owner, of every widget it shows; sections given no widget get an empty one when the header
/// is shown.
///
/// Placement of section L with margins m, relative to the header, in pixels: x = the section's
/// viewport position + m.left, y = m.top, width = section size − m.left − m.right − 1,
/// height = header height − m.top − m.bottom − 1.
class CustomTableHeader : public QHeaderView
{
    Q_OBJECT

public:
    /// Insets of a widget inside its section, in pixels.
    struct Margins
    {
        Margins() = default;
        Margins(int left, int right, int top, int bottom)
            : left(left)
            , right(right)
            , top(top)
            , bottom(bottom)
        {
        }

        int left = 2;
        int right = 2;
        int top = 2;
        int bottom = 2;
    };

    /// One section's widget and margins.
    struct Item
    {
        QPointer<QWidget> widget;
        Margins margins;
    };

    CustomTableHeader(Qt::Orientation orientation, QWidget* parent);
    ~CustomTableHeader() override;

    /// Records the widget of a section, which the header adopts; an earlier widget of that
    /// section is neither deleted nor hidden. It is placed at the section's next placement and
    /// shown at the header's next show event.
    void SetItemWidget(int section, QWidget* widget);
    /// Records the margins of a section; they take effect at its next placement.
    void SetItemMargins(int section, Margins margins);
    /// Places the widget of every section.
    void FixComboPositions();
    /// Places the widgets from the resized section's visual position to the last one.
    void HandleSectionResized(int logicalIndex);
    /// Places the widgets from the smaller of the two visual positions to the last one.
    void HandleSectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);

    /// The widget recorded for a section, or null.
    QWidget* itemWidget(int section) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void placeSection(int logicalIndex);
    void placeFromVisualIndex(int visualIndex);

    std::map<int, Item> m_items;
};
}    // namespace Revududu::detail
