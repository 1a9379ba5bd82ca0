/*
 * Builds an algorithm's panel and carries values both ways between its editor and the algorithm.
 * An edit is stored into a Properties object, goes to the algorithm through configure(), and comes
 * back through configuration() into the editor; a change signalled by the algorithm takes only the
 * way back. Compute and the action buttons run the algorithm and report in the status line. The
 * child widgets exist only after init(), which needs an algorithm.
 */
#include "platform/ui/DefaultAlgorithmController.h"

#include "platform/algo/Algorithm.h"
#include "platform/core/Properties.h"
#include "platform/ui/PropertiesWidget.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Revududu
{
DefaultAlgorithmController::DefaultAlgorithmController(Algorithm* algorithm, std::string title, bool resizable,
                                                       bool closesAfterCompute, QWidget* parent)
    : QWidget(parent)
    , AlgorithmController(algorithm)
    , m_layout(new QVBoxLayout(this))
    , m_resizable(resizable)
    , m_closesAfterCompute(closesAfterCompute)
{
    setTitle(std::move(title));
    if (m_resizable)
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

DefaultAlgorithmController::~DefaultAlgorithmController()
{
    // The editor goes with the widget base, after the algorithm side of this object: no edit
    // may reach the algorithm on the way.
    if (m_editor)
        m_editor->disconnect(this);
}

void DefaultAlgorithmController::init()
{
    // Without an algorithm nothing is built and the flag stays false, so a later call tries again.
    if (m_initialised || !algorithm())
        return;
    m_initialised = true;
    if (!title().empty())
        m_layout->addWidget(new QLabel(QString::fromStdString(title()), this));

    m_editor = new PropertiesWidget(nullptr, this);
    m_layout->addWidget(m_editor);
    // Filled before the edit signal is connected, so this first load cannot come back as an edit.
    showConfiguration();
    connect(m_editor, &PropertiesWidget::parameterChanged, this, [this] { applyParameter(); });
    algorithm()->signalParametersChanged.connect(this, [this] { showConfiguration(); });

    if (m_computeButtonShown)
    {
        auto* compute = new QPushButton(tr("Compute"), this);
        compute->setObjectName("compute");
        connect(compute, &QPushButton::clicked, this, [this] { onCompute(); });
        m_layout->addWidget(compute);
    }

    for (const Algorithm::Action& action : algorithm()->actions())
    {
        auto* button = new QPushButton(QString::fromStdString(action.displayName), this);
        button->setObjectName(QString::fromStdString(action.identifier));
        // The identifier is captured by value, because the loop variable is gone by the time the
        // button is clicked.
        connect(button, &QPushButton::clicked, this, [this, identifier = action.identifier] {
            showStatus(QString::fromStdString(identifier), algorithm()->runAction(identifier));
        });
        m_layout->addWidget(button);
    }

    m_status = new QLabel(this);
    m_status->setObjectName("status");
    m_layout->addWidget(m_status);
}

void DefaultAlgorithmController::onCompute()
{
    if (!algorithm())
        return;
    algorithm()->compute();
    // Read before the output is handed on, so that nothing the receiver does can change the result
    // reported below.
    const int status = algorithm()->status();
    deliverOutput(postprocessOutput(algorithm()->takeOutput()));
    showStatus(tr("Compute"), status);
    // Closing comes last, so that no step here uses the panel after the request.
    if (m_closesAfterCompute && status == Algorithm::Success)
        closeAlgorithm();
}

void DefaultAlgorithmController::applyParameter()
{
    Properties edited;
    m_editor->store(edited);
    algorithm()->configure(&edited);
    // The algorithm may have refused the value; show what it holds.
    showConfiguration();
}

void DefaultAlgorithmController::showConfiguration()
{
    Properties configuration;
    algorithm()->configuration(&configuration);
    m_editor->load(&configuration);
}

void DefaultAlgorithmController::showStatus(const QString& what, int status)
{
    // Null until init() has run, so a compute before that runs but shows no status.
    if (!m_status)
        return;
    m_status->setText(status == Algorithm::Success ? tr("%1: done").arg(what)
                                                   : tr("%1: failed (status %2)").arg(what).arg(status));
}
}    // namespace Revududu
