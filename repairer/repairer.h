#pragma once

#include "ui_repairer.h"

#include <QWidget>

// The notice window: tells the user the installation is being repaired.
class repairer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(repairer)

public:
    explicit repairer(QWidget *parent = nullptr);
    ~repairer() override = default;

    const Ui::repairerClass &form() const { return ui; }

private:
    Ui::repairerClass ui;
};
