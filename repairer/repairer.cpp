/*
 * Builds the repair notice window from its designer form.
 */
#include "repairer.h"

repairer::repairer(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
}
