#pragma once
// What a screen reader is to say about something that happens away from the focus: a listing's
// count, a search's outcome, a download's progress. Each text is an invisible notification of
// its own that shows as it is made; a screen reader reads a notification when it shows. (Qt 6.4
// has no announcement event.) One object per text, not one object renamed: a screen reader that
// falls behind reads each object's own text, never the newest text twice.
#include <QString>
#include <QWidget>

namespace tomeferry::ui {

class Announcer final : public QWidget {
  Q_OBJECT
 public:
  explicit Announcer(QWidget* parent);
  // Says `text`; nothing while the window is hidden, where a reader would not be told either.
  void announce(const QString& text);
  // How long a notification stays, for a screen reader that reads it late.
  static constexpr int kKeepMilliseconds = 60000;
};

// One announcement: a screen reader meets it as a notification named by its text.
class Notice final : public QWidget {
  Q_OBJECT
 public:
  Notice(const QString& text, QWidget* parent);
};

}  // namespace tomeferry::ui
