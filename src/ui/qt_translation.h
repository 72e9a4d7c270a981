#pragma once
// Qt's own texts (standard buttons, the edit box's context menu) in Chinese, like every other
// text of the program, whatever language the user's desktop is set to.

class QCoreApplication;

namespace tomeferry::ui {

// Installs Qt's Simplified Chinese translation into `app`. False when it is not installed on
// this system; Qt's texts then stay English and nothing else changes.
bool installChineseQtTranslation(QCoreApplication& app);

}  // namespace tomeferry::ui
