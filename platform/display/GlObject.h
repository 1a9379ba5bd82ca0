#pragma once

#include "platform/core/AlignedBox.h"
#include "platform/core/Configurable.h"
#include "platform/core/Sphere.h"

#include <Eigen/Core>

#include <optional>
#include <string>

namespace Revududu
{
class GlView;
class ProjectionCanvas;

/// The host's base of everything a view draws.
///
/// The stand-in draws no pixels: a GL object records the state a host would draw from, so that
/// what a user would see can be read back. Every setter of a GL object stores its value and
/// counts one write (writeCount()), whether or not the value changed; draw() counts its calls.
///
/// A new object is visible, not always visible, with the identity matrix (object to world),
/// no name and no clip plane. GL objects are owned by whoever made them; views only point to
/// them. Not copyable.
class GlObject : public Configurable
{
public:
    GlObject();
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;
    ~GlObject() override;

    /// Draws the object into the view; counted.
    virtual void draw(const GlView& view);
    /// Draws the object as a projective view shows it, over an X-ray frame, with its own
    /// colour, opacity, widths and point size: a mesh by the path lengths of the rays through
    /// it, curves and edges as lines, points as discs. Nothing by default, and nothing while the
    /// object is invisible. Not counted as a draw.
    virtual void drawProjected(ProjectionCanvas& canvas) const;
    /// The world box (mm) of what the object draws; empty when it draws nothing bounded.
    virtual Geometry::AlignedBox bounds() const;
    /// The sphere around bounds().
    virtual Geometry::Sphere boundsSpherical() const;
    virtual void setMatrix(const Eigen::Matrix4d& matrix);
    virtual Eigen::Matrix4d matrix() const;
    virtual void setVisible(bool visible);
    virtual bool visible() const;
    /// Drawn even where the view would cull it (outside the view's clipping, for instance).
    virtual void setAlwaysVisible(bool alwaysVisible);
    virtual bool alwaysVisible() const;
    /// The type's name, for display factories and logs: "GlObject" here.
    virtual std::string typeName() const;
    /// The plane (a, b, c, d), a x + b y + c z + d = 0, at which the object is cut, if any.
    virtual std::optional<Eigen::Vector4d> clipPlane() const;
    /// Whether the user can pick and drag the object in a view; none of the host's plain
    /// objects can.
    virtual bool isInteractive() const;

    /// The second display flag: an object that normally draws only in some kinds of view draws
    /// in every view while it is set. Off after construction.
    bool drawInAllViews() const { return m_drawInAllViews; }
    void setDrawInAllViews(bool drawInAllViews);

    /// The name annotations show and users edit.
    const std::string& name() const { return m_name; }
    void setName(std::string name);

    /// How many setter calls the object received since construction.
    int writeCount() const { return m_writeCount; }
    /// How many times it was drawn.
    int drawCount() const { return m_drawCount; }

protected:
    /// Every setter calls this once.
    void recordWrite() { ++m_writeCount; }

private:
    Eigen::Matrix4d m_matrix = Eigen::Matrix4d::Identity();
    std::string m_name;
    int m_writeCount = 0;
    int m_drawCount = 0;
    bool m_visible = true;
    bool m_alwaysVisible = false;
    bool m_drawInAllViews = false;
};
}    // namespace Revududu
