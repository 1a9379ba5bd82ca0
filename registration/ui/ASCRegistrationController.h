#pragma once

#include "platform/ui/DefaultAlgorithmController.h"

namespace Revududu
{
class ASCRegistration;
class Data;

/// The panel of a collection registration, below the host's parameter editor: the editor of
/// the method sequence, a Compute button, an "Interpolate Result" slider showing the result
/// anywhere between the initial state (0%) and the full registration (100%), one "Pullback"
/// button per image set grouped with the fixed collection and one "Pushforward" button per
/// image set grouped with the moving collection (each warps its image set by the result), and
/// a "Reset" button.
///
/// While the panel lives, the moving collection and the moving image set share no pose link;
/// a link they shared when the panel was built is restored when it closes. The panel refers to
/// the registration, which must outlive it, and owns its widgets.
class ASCRegistrationController : public DefaultAlgorithmController
{
    Q_OBJECT

public:
    explicit ASCRegistrationController(ASCRegistration* registration);
    /// Restores the pose link dissolved by init().
    ~ASCRegistrationController() override;

    void init() override;

private:
    void dissolvePoseLink(Data& movingImage);
    void addImageButtons(QWidget& row, Data* collection, bool pullback);

    ASCRegistration* m_registration;
    /// Whether the moving collection and image set were pose-linked at init() (and both still
    /// exist).
    bool m_linked = false;
};
}    // namespace Revududu
