// Macedonian texts for what Qt draws by itself: the menus of a right click on
// a text field or a scroll bar, and the parts of Qt's own file dialog that
// the program's labels do not cover. Qt has no Macedonian translation.
#pragma once

#include <QTranslator>

class QObject;

namespace fakturi {

// A translator over a fixed table of Qt's English texts; an empty result for
// any other text, so that Qt keeps its own.
class QtTexts final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                    int n = -1) const override;
};

// Installs QtTexts into the application for as long as `owner` lives.
void install_qt_texts(QObject* owner);

}  // namespace fakturi
