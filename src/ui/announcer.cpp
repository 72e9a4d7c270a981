/*
 * Makes screen readers speak short texts through invisible widgets. Announcer is a zero-size child
 * that creates one Notice per text, shows it, and deletes it kKeepMilliseconds later. The first
 * Notice built installs an accessibility factory, which presents every Notice widget to assistive
 * technology with the Notification role and its text as its name.
 */
#include "ui/announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>

namespace tomeferry::ui {
namespace {

QAccessibleInterface* notificationFor(const QString& className, QObject* object) {
  // The factory is asked for every class name and declines everything except Notice widgets, so
  // other widgets keep their usual interfaces.
  if (className == QLatin1String(Notice::staticMetaObject.className()) && object->isWidgetType())
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
  return nullptr;
}

// Nothing to see, nothing to click or focus.
void makeInvisible(QWidget& widget) {
  widget.setAttribute(Qt::WA_TransparentForMouseEvents);
  widget.setFocusPolicy(Qt::NoFocus);
  widget.setGeometry(0, 0, 0, 0);
}

}  // namespace

Notice::Notice(const QString& text, QWidget* parent) : QWidget(parent) {
  // A static local is initialised once, even across threads, so the factory is installed once,
  // before the first Notice can be shown.
  static const bool installed = (QAccessible::installFactory(notificationFor), true);
  Q_UNUSED(installed);
  setObjectName(QStringLiteral("通知"));
  makeInvisible(*this);
  setAccessibleName(text);
}

Announcer::Announcer(QWidget* parent) : QWidget(parent) { makeInvisible(*this); }

void Announcer::announce(const QString& text) {
  if (!parentWidget() || !parentWidget()->isVisible()) return;
  auto* notice = new Notice(text, this);
  notice->show();
  // The notice is the timer's context, so the deletion is dropped if the notice has already gone
  // with its Announcer.
  QTimer::singleShot(kKeepMilliseconds, notice, &QObject::deleteLater);
}

}  // namespace tomeferry::ui
