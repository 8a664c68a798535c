// The real modal boxes: their Macedonian buttons, and which answer a bare
// Enter or Escape gives to a question.
#include "ui/message_boxes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace fakturi::testing {
namespace {

// Runs `show` and, once its box is up, records the box's button texts and
// presses `key` on it. Returns the texts, with the default button's marked "*".
QStringList answer_with_key(const std::function<void()>& show, int key) {
  QStringList buttons;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    poll.stop();
    for (QAbstractButton* button : box->buttons()) {
      buttons << (button == box->defaultButton() ? QStringLiteral("*") : QString()) +
                     button->text();
    }
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
  });
  poll.start();
  show();
  buttons.sort();
  return buttons;
}

TEST(QtMessageBoxes, QuestionAnswersNoToEnterAndEscape) {
  QtMessageBoxes boxes;
  for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)}) {
    bool answer = true;
    const QStringList buttons = answer_with_key(
        [&] {
          answer = boxes.ask_yes_no(QStringLiteral("Потврда"), QStringLiteral("Да се избрише?"));
        },
        key);
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("*Не"), QStringLiteral("Да")})) << key;
    EXPECT_FALSE(answer) << key;
  }
}

TEST(QtMessageBoxes, NoticesHaveOneMacedonianButton) {
  QtMessageBoxes boxes;
  const std::function<void(QtMessageBoxes&)> shows[] = {
      [](QtMessageBoxes& b) { b.error(QStringLiteral("Грешка"), QStringLiteral("Текст")); },
      [](QtMessageBoxes& b) { b.information(QStringLiteral("Зачувано"), QStringLiteral("Текст")); },
      [](QtMessageBoxes& b) { b.warning(QStringLiteral("Внимание"), QStringLiteral("Текст")); },
  };
  for (const auto& show : shows) {
    const QStringList buttons = answer_with_key([&] { show(boxes); }, Qt::Key_Return);
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(QString(buttons.front()).remove(QLatin1Char('*')), QStringLiteral("Во ред"));
  }
}

}  // namespace
}  // namespace fakturi::testing
