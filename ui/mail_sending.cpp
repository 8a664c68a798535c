#include "ui/mail_sending.h"

#include "platform/desktop.h"
#include "ui/failure_boxes.h"
#include "ui/message_boxes.h"
#include "ui/string_conversions.h"

namespace fakturi {

void send_by_mail(const TabContext& context, const MailMessage& message) {
  MessageBoxes& boxes = context.boxes();
  try {
    if (context.services.mailer == nullptr) {
      throw MailUnavailable("На овој компјутер не е поставена програма за е-пошта.");
    }
    context.services.mailer->compose(message);
  } catch (const MailUnavailable& e) {
    const std::filesystem::path folder = message.attachment.parent_path();
    const QString text = failure_text(e) + QStringLiteral("\n\nPDF-от е зачуван во папката „") +
                         qpath(folder) +
                         QStringLiteral("“. Да се отвори папката, за да го приложите рачно?");
    if (!boxes.ask_yes_no(QStringLiteral("Нема програма за е-пошта"), text)) return;
    try {
      context.services.desktop->open(folder);
    } catch (const OpenError& open_error) {
      boxes.error(QStringLiteral("Папката не може да се отвори"), failure_text(open_error));
    }
  } catch (const MailFailed& e) {
    boxes.error(QStringLiteral("Пораката не е отворена"), failure_text(e));
  }
}

}  // namespace fakturi
