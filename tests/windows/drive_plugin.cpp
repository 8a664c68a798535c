// A Qt generic plugin that drives the real fakturi.exe under Wine, as a user
// would: it finds the fields and buttons by the names a screen reader reads,
// types a buyer and an item, saves with "Зачувај и отвори PDF", answers the
// message boxes and closes the window once the PDF is written. The program
// itself is unchanged: the test loads this plugin through Qt's own
// QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS=fakturi_drive (which Wine passes
// on when they are set as WINEQT_PLUGIN_PATH and WINEQT_QPA_GENERIC_PLUGINS).
//
// It writes what it saw, one "key<TAB>value" line each, to the file named by
// FAKTURI_DRIVE_REPORT; with FAKTURI_DRIVE_SCREENSHOT set, it saves a picture
// of the screen there while the form is filled in; with FAKTURI_DRIVE_HOLD
// set, it types nothing and keeps the window open until the file that names
// exists; with FAKTURI_DRIVE_PASSWORD set, it types that into the password
// question of a book on a server. With FAKTURI_DRIVE_EFAKTURA_GATEWAY set, it
// first types the company (its ЕДБ from FAKTURI_DRIVE_EFAKTURA_EDB) on the
// company tab and turns e-Faktura on in its frame with the e-УЈП ID of
// FAKTURI_DRIVE_EFAKTURA_ID, the certificate of
// FAKTURI_DRIVE_EFAKTURA_CERTIFICATE and that gateway; once the invoice is
// saved, it selects it in the list, sends it with "Испрати во е-Фактура"
// (FAKTURI_DRIVE_PASSWORD answers the certificate's password), asks
// "Статус е-Фактура" and opens its PDF again. scripts/windows/test.sh checks the report, the
// database and the PDF.
#include "platform/keyboard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGenericPlugin>
#include <QGroupBox>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace fakturi::testing {
namespace {

QString accessible_name(QWidget* widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible ? accessible->text(QAccessible::Name) : QString();
}

class Driver : public QObject {
 public:
  Driver() : report_(qEnvironmentVariable("FAKTURI_DRIVE_REPORT")) {
    report_.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Message boxes run their own event loop; this answers them from inside it.
    connect(&box_watch_, &QTimer::timeout, this, [this] { answer_box(); });
    box_watch_.start(100);
    QTimer::singleShot(0, this, [this] { run(); });
  }

 private:
  void note(const QString& key, const QString& value) {
    report_.write((key + u'\t' + QString(value).replace(u'\n', u' ') + u'\n').toUtf8());
    report_.flush();
  }

  // Keeps the window working until `done` holds or `seconds` pass.
  bool wait_for(const std::function<bool()>& done, int seconds) {
    const QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
      if (deadline.hasExpired()) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
  }

  QWidget* window() const {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isVisible() && widget->findChild<QTabWidget*>()) return widget;
    }
    return nullptr;
  }

  template <typename T>
  T* named(const QString& name) {
    QWidget* top = window();
    if (!top) return nullptr;
    for (T* widget : top->findChildren<T*>()) {
      if (widget->isVisible() && accessible_name(widget) == name) return widget;
    }
    note(QStringLiteral("missing"), name);
    return nullptr;
  }

  // Gives `field` the focus and types `text` into it, key by key.
  bool type_into(const QString& name, const QString& text) {
    QLineEdit* field = named<QLineEdit>(name);
    if (!field) return false;
    field->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    field->selectAll();
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &press);
      QApplication::sendEvent(field, &release);
    }
    return field->text() == text;
  }

  // Makes the tab that reads `name` (its padding aside) the current one.
  bool show_tab(const QString& name) {
    auto* tabs = window() ? window()->findChild<QTabWidget*>() : nullptr;
    for (int i = 0; tabs && i < tabs->count(); ++i) {
      if (tabs->tabText(i).trimmed() == name) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        return true;
      }
    }
    note(QStringLiteral("missing"), QStringLiteral("tab ") + name);
    return false;
  }

  bool click(const QString& name) {
    auto* button = named<QAbstractButton>(name);
    if (button) button->click();
    return button != nullptr;
  }

  // The company's details and the frame "е-Фактура", typed and saved on the
  // company tab as a user turns e-Faktura on.
  bool turn_on_efaktura() {
    if (!show_tab(QStringLiteral("Моја фирма"))) return false;
    const bool company =
        type_into(QStringLiteral("Назив на фирма"), QStringLiteral("Товел ДООЕЛ")) &&
        type_into(QStringLiteral("Адреса"), QStringLiteral("ул. Илинденска 45, 1200 Тетово")) &&
        type_into(QStringLiteral("ЕДБ / даночен број"), qEnvironmentVariable("FAKTURI_DRIVE_EFAKTURA_EDB")) &&
        click(QStringLiteral("Зачувај податоци"));
    QGroupBox* frame = nullptr;
    for (QGroupBox* box : window()->findChildren<QGroupBox*>()) {
      if (box->isCheckable() && box->title() == QStringLiteral("е-Фактура")) frame = box;
    }
    if (!frame) {
      note(QStringLiteral("missing"), QStringLiteral("frame е-Фактура"));
      return false;
    }
    frame->setChecked(true);
    const bool on =
        type_into(QStringLiteral("е-УЈП ID"), qEnvironmentVariable("FAKTURI_DRIVE_EFAKTURA_ID")) &&
        type_into(QStringLiteral("Сертификат (.p12, .pfx)"),
                  qEnvironmentVariable("FAKTURI_DRIVE_EFAKTURA_CERTIFICATE")) &&
        type_into(QStringLiteral("Адреса на е-Фактура"), qEnvironmentVariable("FAKTURI_DRIVE_EFAKTURA_GATEWAY")) &&
        click(QStringLiteral("Зачувај е-Фактура"));
    return company && on && show_tab(QStringLiteral("Нова фактура"));
  }

  // Selects the newest invoice in the list, sends it and asks its status.
  void send_by_efaktura() {
    if (!show_tab(QStringLiteral("Издадени фактури"))) return;
    auto* list = named<QAbstractItemView>(QStringLiteral("Издадени фактури"));
    if (!list || !wait_for([list] { return list->model()->rowCount() > 0; }, 10)) {
      note(QStringLiteral("error"), QStringLiteral("no invoice in the list"));
      return;
    }
    const QModelIndex first = list->model()->index(0, 0);
    list->setCurrentIndex(first);
    list->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    note(QStringLiteral("efaktura.selected"), first.data().toString());
    click(QStringLiteral("Испрати во е-Фактура"));
    // The gateway takes one request a second from a user.
    wait_for([] { return false; }, 2);
    click(QStringLiteral("Статус е-Фактура"));
    // Drawn again, the page of an invoice the gateway took carries its EUID and QR code.
    click(QStringLiteral("Отвори PDF"));
  }

  // The handle of the keyboard layout active now, in hexadecimal.
  QString active_layout() { return QString::number(keyboard_->get_keyboard_layout(0), 16); }

  void answer_box() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* question = qobject_cast<QInputDialog*>(modal);
        question && question != answered_question_ &&
        question->textEchoMode() == QLineEdit::Password) {
      answered_question_ = question;
      ++questions_;
      note(QStringLiteral("password"),
           question->windowTitle() + QStringLiteral(": ") + question->labelText());
      question->setTextValue(qEnvironmentVariable("FAKTURI_DRIVE_PASSWORD"));
      question->accept();
      return;
    }
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box || box == answered_) return;
    answered_ = box;
    ++boxes_;
    note(QStringLiteral("box"), box->windowTitle() + QStringLiteral(": ") + box->text());
    QStringList buttons;
    for (QAbstractButton* button : box->buttons()) buttons << button->text();
    note(QStringLiteral("buttons"), buttons.join(u','));
    QAbstractButton* answer = box->defaultButton();
    if (!answer) answer = box->buttons().value(0);
    // The same box a third time (a server that stays away, retried): "Затвори".
    repeated_ = box->text() == last_text_ ? repeated_ + 1 : 0;
    last_text_ = box->text();
    if (repeated_ >= 2) {
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QStringLiteral("Затвори")) answer = button;
      }
    }
    if (answer) answer->click();
  }

  void run() {
    // A start-up error box comes before any window; once it is answered the
    // program ends by itself.
    wait_for(
        [this] {
          return window() != nullptr || ((boxes_ > 0 || questions_ > questions_seen_) &&
                                         !QApplication::activeModalWidget());
        },
        60);
    if (!window() && questions_ > questions_seen_) {
      // The password question is answered, but this runs inside its event
      // loop: the program connects and opens the window only once this
      // returns. Look again from the loop that runs next.
      questions_seen_ = questions_;
      QTimer::singleShot(100, this, [this] { run(); });
      return;
    }
    if (!window()) {
      note(QStringLiteral("window"), QStringLiteral("none"));
      return;
    }
    QWidget* top = window();
    top->activateWindow();
    wait_for([top] { return top->isActiveWindow(); }, 10);
    note(QStringLiteral("title"), top->windowTitle());
    // The font the entries are drawn with, as the system resolved it.
    note(QStringLiteral("font"), QFontInfo(QApplication::font("QLineEdit")).family());
    note(QStringLiteral("layout.start"), active_layout());
    // With FAKTURI_DRIVE_HOLD set, the window only stays open, untouched,
    // until the file it names exists; the test meanwhile runs the installer.
    const QString hold = qEnvironmentVariable("FAKTURI_DRIVE_HOLD");
    if (!hold.isEmpty()) {
      note(QStringLiteral("held"), QStringLiteral("yes"));
      wait_for([&hold] { return QFile::exists(hold); }, 200);
      top->close();
      return;
    }

    const bool efaktura = !qEnvironmentVariable("FAKTURI_DRIVE_EFAKTURA_GATEWAY").isEmpty();
    if (efaktura && !turn_on_efaktura()) {
      note(QStringLiteral("error"), QStringLiteral("could not turn e-Faktura on"));
      top->close();
      return;
    }
    const bool typed = type_into(QStringLiteral("Купувач"), QStringLiteral("Трговија Јужна ДООЕЛ"));
    note(QStringLiteral("layout.buyer"), active_layout());
    const bool rest =
        typed && type_into(QStringLiteral("Адреса"), QStringLiteral("ул. Илинденска 5, 7000 Битола")) &&
        type_into(QStringLiteral("ЕДБ"), QStringLiteral("4002012345678")) &&
        type_into(QStringLiteral("Опис"), QStringLiteral("Чевли, кожни")) &&
        type_into(QStringLiteral("Количина"), QStringLiteral("3")) &&
        type_into(QStringLiteral("Цена"), QStringLiteral("1250.50")) &&
        type_into(QStringLiteral("ДДВ %"), QStringLiteral("18"));
    note(QStringLiteral("layout.price"), active_layout());
    if (!rest) {
      note(QStringLiteral("error"), QStringLiteral("could not type the invoice"));
      QApplication::exit(4);
      return;
    }
    if (auto* add = named<QAbstractButton>(QStringLiteral("+ Додај ставка"))) add->click();
    if (auto* items =
            named<QAbstractItemView>(QStringLiteral("Артикли и услуги (цената е без ДДВ)"))) {
      note(QStringLiteral("items"), QString::number(items->model()->rowCount()));
    }
    wait_for([] { return false; }, 1);  // let the window paint the new row
    const QString shot = qEnvironmentVariable("FAKTURI_DRIVE_SCREENSHOT");
    if (!shot.isEmpty()) {
      // The window with the frame the system draws around it.
      const QRect frame = top->frameGeometry();
      const bool saved = top->screen()
                             ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                             .save(shot, "PNG");
      note(QStringLiteral("screenshot"), saved ? shot : QStringLiteral("failed"));
    }

    const QDir pdfs(QApplication::applicationDirPath() + QStringLiteral("/PDF фактури"));
    auto* save = named<QAbstractButton>(QStringLiteral("Зачувај и отвори PDF"));
    if (save) save->click();
    const bool written = wait_for([&pdfs] { return !pdfs.entryList(QDir::Files).isEmpty(); }, 30);
    note(QStringLiteral("pdf"), written ? pdfs.entryList(QDir::Files).join(u',') : QString());
    if (efaktura && written) send_by_efaktura();
    top->close();
  }

  QFile report_;
  QTimer box_watch_;
  QPointer<QMessageBox> answered_;
  QPointer<QInputDialog> answered_question_;
  QString last_text_;
  int repeated_ = 0;
  int questions_ = 0;       // password questions answered
  int questions_seen_ = 0;  // of those, the ones run() has waited past
  int boxes_ = 0;
  std::unique_ptr<KeyboardLayouts> keyboard_ = make_system_keyboard();
};

}  // namespace

class DrivePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "drive_plugin.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    return key == QStringLiteral("fakturi_drive") ? new Driver : nullptr;
  }
};

}  // namespace fakturi::testing

#include "drive_plugin.moc"
