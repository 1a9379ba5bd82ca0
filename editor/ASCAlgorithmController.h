#pragma once

#include "platform/ui/AlgorithmController.h"

#include <QWidget>

namespace Revududu
{
class ASCAlgorithm;

/// The collection editor: a widget over the editor algorithm it was made for, which it refers
/// to and does not own.
///
/// The structure table, the store tables and the matrix editors arrive with the collection
/// editor subsystem; until then init() builds nothing.
class ASCAlgorithmController : public QWidget, public AlgorithmController
{
    Q_OBJECT

public:
    explicit ASCAlgorithmController(ASCAlgorithm* algorithm);
    ~ASCAlgorithmController() override;

    void init() override;
};
}    // namespace Revududu
