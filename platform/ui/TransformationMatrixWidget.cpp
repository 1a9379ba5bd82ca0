/*
 * Edits a 4x4 matrix through a grid of spin boxes that show either m_matrix itself or its inverse,
 * depending on the convention. showMatrix() carries values from the matrix to the boxes with
 * m_showing raised, so that the boxes' signals are ignored meanwhile. userEdited() carries a
 * single value back into m_matrix and emits matrixChanged.
 */
#include "platform/ui/TransformationMatrixWidget.h"

#include <Eigen/LU>

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>


namespace Revududu
{
TransformationMatrixWidget::TransformationMatrixWidget(const Eigen::Matrix4d& matrix, QWidget* parent,
                                                       Pose::TransformationConvention convention,
                                                       const QString& toFrame, const QString& fromFrame, int,
                                                       int options)
    : QWidget(parent)
    , m_convention(convention)
    , m_matrix(matrix)
{
    auto* layout = new QVBoxLayout(this);
    const bool asStored = convention == Pose::TransformationConvention::AsStored;
    layout->addWidget(new QLabel(asStored ? fromFrame + " to " + toFrame : toFrame + " to " + fromFrame, this));
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            auto* box = new QDoubleSpinBox(this);
            box->setRange(-1e9, 1e9);
            box->setDecimals(6);
            // One announcement per confirmed value, not one per key stroke.
            box->setKeyboardTracking(false);
            grid->addWidget(box, row, column);
            m_elements[std::size_t(row * 4 + column)] = box;
            connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                    [this, row, column](double value) { userEdited(row, column, value); });
        }
    if (options & ResetButton)
    {
        m_reset = new QPushButton("Reset", this);
        layout->addWidget(m_reset);
        connect(m_reset, &QPushButton::clicked, this, [this] {
            // setMatrix() is silent, so a reset, being a user's action, has to be announced
            // separately.
            setMatrix(m_resetMatrix);
            emit matrixChanged(m_matrix);
        });
    }
    showMatrix();
}

TransformationMatrixWidget::~TransformationMatrixWidget() = default;

void TransformationMatrixWidget::setMatrix(const Eigen::Matrix4d& matrix)
{
    m_matrix = matrix;
    showMatrix();
}

Eigen::Matrix4d TransformationMatrixWidget::shownMatrix() const
{
    // inverse() yields an expression object; the explicit Matrix4d evaluates it and gives both
    // branches the same type.
    return m_convention == Pose::TransformationConvention::AsStored ? m_matrix : Eigen::Matrix4d(m_matrix.inverse());
}

void TransformationMatrixWidget::showMatrix()
{
    const Eigen::Matrix4d shown = shownMatrix();
    // setValue() emits valueChanged, and the boxes round to six decimals. Without the flag,
    // 0.1234567 would come back as 0.123457 and overwrite the stored element.
    m_showing = true;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            element(row, column)->setValue(shown(row, column));
    m_showing = false;
}

void TransformationMatrixWidget::userEdited(int row, int column, double value)
{
    if (m_showing)
        return;
    // Only the edited element changes: the others keep their full precision, not the rounded
    // digits their boxes show.
    Eigen::Matrix4d shown = shownMatrix();
    shown(row, column) = value;
    // The edit applies to the matrix as shown, so the inverse convention converts it back: a
    // stored x shift of 5 without rotation shows as -5, and typing -7 there stores 7.
    m_matrix = m_convention == Pose::TransformationConvention::AsStored ? shown : Eigen::Matrix4d(shown.inverse());
    emit matrixChanged(m_matrix);
}
}    // namespace Revududu
