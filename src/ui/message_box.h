#pragma once
// The program's two message boxes, the information message and the fatal error report, built
// alike: no owner, one OK button without a pictogram, the frame centred on the screen.
#include <QMessageBox>
#include <QString>

namespace tomeferry::ui {

// Shows the box and returns once the user has closed it.
void showMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
                    const QString& objectName = {});

}  // namespace tomeferry::ui
