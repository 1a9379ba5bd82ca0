/*
 * Drives a matrix editor through its spin boxes as a user would and records each matrixChanged
 * signal. Matrices set by code must change the shown elements silently, while typing and the reset
 * button must announce the new matrix once. The convention decides whether the boxes show the
 * stored matrix or its inverse, while the signal carries the stored form.
 */
#include "platform/ui/TransformationMatrixWidget.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <Eigen/Geometry>

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
Eigen::Matrix4d translation(double x, double y, double z)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topRightCorner<3, 1>() = Eigen::Vector3d(x, y, z);
    return m;
}

void type(QDoubleSpinBox& box, const QString& text)
{
    // Selecting the old text makes the keys replace it, and Return commits the entry.
    box.selectAll();
    QTest::keyClicks(&box, text);
    QTest::keyClick(&box, Qt::Key_Return);
}
}    // namespace

TEST(TransformationMatrixWidgetTest, OnlyTheUsersEditsAreAnnounced)
{
    TransformationMatrixWidget widget(translation(1, 2, 3), nullptr, Pose::TransformationConvention::AsStored,
                                      "World", "Data", 7, 0xff);
    std::vector<Eigen::Matrix4d> announced;
    QObject::connect(&widget, &TransformationMatrixWidget::matrixChanged,
                     [&](const Eigen::Matrix4d& m) { announced.push_back(m); });
    EXPECT_EQ(widget.element(1, 3)->value(), 2.0);

    widget.setMatrix(translation(4, 5, 6));
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(widget.element(2, 3)->value(), 6.0);

    // The other elements keep their precision beyond the digits shown.
    Eigen::Matrix4d turned = translation(4, 5, 6);
    turned.topLeftCorner<3, 3>() = Eigen::AngleAxisd(0.123456789, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    widget.setMatrix(turned);
    type(*widget.element(0, 3), "-7.5");
    ASSERT_EQ(announced.size(), 1u);
    Eigen::Matrix4d expected = turned;
    expected(0, 3) = -7.5;
    // Exact equality: rebuilding the matrix from rounded box values would lose digits of the
    // rotation and fail here.
    EXPECT_EQ(announced[0], expected);

    widget.setResetMatrix(translation(0, 0, 1));
    widget.resetButton()->click();
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[1], translation(0, 0, 1));
    EXPECT_EQ(widget.matrix(), translation(0, 0, 1));
}

TEST(TransformationMatrixWidgetTest, TheInverseConventionShowsAndEditsTheInverse)
{
    TransformationMatrixWidget widget(translation(1, 2, 3), nullptr, Pose::TransformationConvention::Inverse, "World",
                                      "Data", 7, 0);
    EXPECT_EQ(widget.resetButton(), nullptr);
    EXPECT_EQ(widget.element(0, 3)->value(), -1.0);
    std::vector<Eigen::Matrix4d> announced;
    QObject::connect(&widget, &TransformationMatrixWidget::matrixChanged,
                     [&](const Eigen::Matrix4d& m) { announced.push_back(m); });
    type(*widget.element(2, 3), "-10");
    ASSERT_EQ(announced.size(), 1u);
    // The boxes show (-1, -2, -3) for the stored (1, 2, 3); typing -10 gives (-1, -2, -10), whose
    // inverse is (1, 2, 10). The comparison allows for rounding in the inversion.
    EXPECT_TRUE(announced[0].isApprox(translation(1, 2, 10)));
}
