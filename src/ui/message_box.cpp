#include "ui/message_box.h"

#include <QAbstractButton>
#include <QIcon>

#include "ui/frame_centring.h"

namespace tomeferry::ui {

void showMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text, const QString& objectName) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok);
  if (!objectName.isEmpty()) box.setObjectName(objectName);
  // Desktop themes put a pictogram on the OK button of some boxes and not others; none has one.
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon());
  // Qt centres an ownerless box's client area from a guessed frame, which puts it well above
  // the centre; like the main window, it is the frame that is centred.
  new FrameCentring(&box);
  box.exec();
}

}  // namespace tomeferry::ui
