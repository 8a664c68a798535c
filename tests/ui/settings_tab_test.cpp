#include "core/paths.h"
#include "tests/support/fakes.h"

#include <poppler-document.h>
#include <poppler-page.h>

#include <QApplication>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

using Settings = std::map<std::string, std::string>;

// All the text of the PDF, page after page.
std::string pdf_text(const std::filesystem::path& file) {
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(file.string()));
  if (!document) {
    ADD_FAILURE() << "no readable PDF: " << file;
    return {};
  }
  std::string text;
  for (int i = 0; i < document->pages(); ++i) {
    const std::unique_ptr<poppler::page> page(document->create_page(i));
    const poppler::byte_array bytes = page->text().to_utf8();
    text.append(bytes.begin(), bytes.end());
  }
  return text;
}

class SettingsTabTest : public AppTest {
 protected:
  QLineEdit* field(const std::string& key) const {
    for (const auto& [name, line] : app->setting_vars) {
      if (name == key) return line;
    }
    ADD_FAILURE() << "no field " << key;
    return nullptr;
  }

  std::vector<std::string> field_texts() const {
    std::vector<std::string> texts;
    for (const auto& entry : app->setting_vars) texts.push_back(entry.second->text().toStdString());
    return texts;
  }

  void type_company(const std::vector<QString>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) type(app->setting_vars.at(i).second, values[i]);
  }

  // Exports the newest invoice as "Отвори PDF" does and returns the PDF's text.
  std::string print_newest() {
    app->refresh_list();
    app->invoices->selectionModel()->select(
        app->invoices->model()->index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    click(QStringLiteral("Отвори PDF"));
    if (desktop.opened.empty()) {
      ADD_FAILURE() << "no PDF opened";
      return {};
    }
    return pdf_text(desktop.opened.back());
  }
};

TEST_F(SettingsTabTest, ShowsFourLabelledEmptyFieldsAtTheFirstStart) {
  const auto frames = app->settings_tab->findChildren<QGroupBox*>();
  ASSERT_EQ(frames.size(), 1);
  EXPECT_EQ(frames[0]->title(), QStringLiteral("Податоци што ќе се прикажуваат на фактурата"));

  std::vector<std::string> keys;
  for (const auto& entry : app->setting_vars) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"company_name", "company_address", "company_tax_no",
                                            "company_contact"}));
  EXPECT_EQ(field_texts(), std::vector<std::string>(4, ""));

  std::map<std::string, std::string> label_of;
  for (const QLabel* label : frames[0]->findChildren<QLabel*>()) {
    for (const auto& [key, line] : app->setting_vars) {
      if (label->buddy() == line) label_of[key] = label->text().toStdString();
    }
  }
  EXPECT_EQ(label_of, (std::map<std::string, std::string>{
                          {"company_name", "Назив на фирма"},
                          {"company_address", "Адреса"},
                          {"company_tax_no", "ЕДБ / даночен број"},
                          {"company_contact", "Телефон / е-пошта"},
                      }));
  EXPECT_TRUE(button(QStringLiteral("Зачувај податоци"))->property("accent").toBool());

  // The frame keeps its own height at the top of the tab.
  app->show();
  app->tabs->setCurrentWidget(app->settings_tab);
  QApplication::processEvents();
  EXPECT_LT(frames[0]->height(), app->settings_tab->height() / 2);
  EXPECT_EQ(frames[0]->height(), frames[0]->sizeHint().height());
}

TEST_F(SettingsTabTest, SavesTrimmedValuesAndShowsThemAtTheNextStart) {
  app->db.save_settings({{"theme", "тамно"}});
  type_company({QStringLiteral("  Товел ДООЕЛ  "), QStringLiteral(" ул. Партизанска 3, Скопје"),
                QStringLiteral("   "), QStringLiteral("02/3000000\t")});

  click(QStringLiteral("Зачувај податоци"));
  click(QStringLiteral("Зачувај податоци"));

  const std::string saved = "information|Зачувано|Податоците за фирмата се зачувани.";
  EXPECT_EQ(box_lines(), (std::vector<std::string>{saved, saved}));
  // The fields keep the text as typed.
  EXPECT_EQ(field_texts(),
            (std::vector<std::string>{"  Товел ДООЕЛ  ", " ул. Партизанска 3, Скопје", "   ",
                                      "02/3000000\t"}));
  EXPECT_EQ(app->db.settings(), (Settings{{"company_name", "Товел ДООЕЛ"},
                                          {"company_address", "ул. Партизанска 3, Скопје"},
                                          {"company_tax_no", ""},
                                          {"company_contact", "02/3000000"},
                                          {"theme", "тамно"}}));

  start();
  EXPECT_EQ(field_texts(), (std::vector<std::string>{"Товел ДООЕЛ", "ул. Партизанска 3, Скопје", "",
                                                     "02/3000000"}));
}

TEST_F(SettingsTabTest, TheNextPdfPrintsTheSavedDetails) {
  app->db.save_invoice(
      {"001/2025", "2025-03-05", "2025-04-04", "Купувач", "", "", "", "100.00", "18.00", "118.00"},
      {{"Услуга", "пар.", "1", "100.00", "18", "100.00", "18.00", "118.00"}});
  type_company({QStringLiteral("Стара фирма"), QStringLiteral("Битола"),
                QStringLiteral("4030000000001"), QStringLiteral("стара@фирма.мк")});
  click(QStringLiteral("Зачувај податоци"));
  const std::string before = print_newest();
  EXPECT_NE(before.find("Стара фирма"), std::string::npos) << before;

  type_company({QStringLiteral("Нова фирма"), QStringLiteral("Охрид"),
                QStringLiteral("4030000000002"), QStringLiteral("нова@фирма.мк")});
  click(QStringLiteral("Зачувај податоци"));
  const std::string after = print_newest();
  for (const char* text : {"Нова фирма", "Охрид", "4030000000002", "нова@фирма.мк"}) {
    EXPECT_NE(after.find(text), std::string::npos) << text << " missing in:\n" << after;
  }
  EXPECT_EQ(after.find("Стара фирма"), std::string::npos) << after;
}

TEST_F(SettingsTabTest, AFailedSaveShowsAnErrorAndStoresNothing) {
  app->db.save_settings({{"company_name", "Стара фирма"}});
  // The last of the four writes fails, after the first three have run.
  run_sql(dir / "fakturi.db",
          "CREATE TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.key = 'company_contact' "
          "BEGIN SELECT RAISE(ABORT, 'дискот е полн'); END;");
  type_company({QStringLiteral("Нова фирма"), QStringLiteral("Охрид"), QStringLiteral("1"),
                QStringLiteral("2")});

  click(QStringLiteral("Зачувај податоци"));

  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, FakeMessageBoxes::Kind::error);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Грешка при зачувување"));
  EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("дискот е полн")))
      << boxes.shown[0].text.toStdString();
  EXPECT_EQ(app->db.settings(), (Settings{{"company_name", "Стара фирма"}}));
  EXPECT_EQ(field(std::string("company_name"))->text(), QStringLiteral("Нова фирма"));
}

}  // namespace
}  // namespace fakturi::testing
