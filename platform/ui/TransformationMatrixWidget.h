#pragma once

#include "platform/core/TransformationConvention.h"

#include <Eigen/Core>

#include <QWidget>

#include <array>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace Revududu
{
/// An editor of a 4x4 transformation: sixteen spin boxes, row by row, under a caption naming
/// the two frames it maps between.
///
/// matrixChanged announces edits by the user only (a spin box confirmed with Return or left,
/// or the reset button); the program sets the matrix silently with setMatrix, so an owner can
/// show a matrix it was told about without being told back.
class TransformationMatrixWidget : public QWidget
{
    Q_OBJECT

public:
    /// What the widget offers (combinable).
    enum Type : int
    {
        Matrix = 1,
        Translation = 2,
        Rotation = 4,
    };
    /// Extras around the matrix (combinable).
    enum Options : int
    {
        ResetButton = 1,
    };

    /// `convention` AsStored shows the matrix as it maps `fromFrame` into `toFrame`; Inverse
    /// shows its inverse, with the frame names swapped in the caption.
    TransformationMatrixWidget(const Eigen::Matrix4d& matrix, QWidget* parent, Pose::TransformationConvention convention,
                               const QString& toFrame, const QString& fromFrame, int type, int options);
    ~TransformationMatrixWidget() override;

    /// The matrix as stored (not as shown).
    Eigen::Matrix4d matrix() const { return m_matrix; }
    /// Shows the matrix; announces nothing.
    virtual void setMatrix(const Eigen::Matrix4d& matrix);
    /// The matrix the reset button restores; the identity at first.
    void setResetMatrix(const Eigen::Matrix4d& matrix) { m_resetMatrix = matrix; }
    Eigen::Matrix4d resetMatrix() const { return m_resetMatrix; }

    /// The spin box of one element (as shown), row and column 0 to 3.
    QDoubleSpinBox* element(int row, int column) const { return m_elements[std::size_t(row * 4 + column)]; }
    /// The reset button, or null without that option.
    QPushButton* resetButton() const { return m_reset; }

signals:
    /// After the user changed the matrix; carries the matrix as stored.
    void matrixChanged(const Eigen::Matrix4d& matrix);

private:
    /// The matrix as shown: as stored, or its inverse.
    Eigen::Matrix4d shownMatrix() const;
    void showMatrix();
    void userEdited(int row, int column, double value);

    Pose::TransformationConvention m_convention;
    Eigen::Matrix4d m_matrix;
    Eigen::Matrix4d m_resetMatrix = Eigen::Matrix4d::Identity();
    std::array<QDoubleSpinBox*, 16> m_elements{};
    QPushButton* m_reset = nullptr;
    bool m_showing = false;
};
}    // namespace Revududu
