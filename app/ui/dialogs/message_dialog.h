#pragma once
// Message and question dialog of the dialog kit: a toned badge, a title, a text, OK and an
// optional cancel button.
#include <QList>
#include <QString>
#include <initializer_list>
#include <optional>

#include "app/ui/dialogs/base_dialog.h"
#include "app/ui/dialogs/dialog_rows.h"

class QLabel;
class IconView;
class OutlineButton;
class PrimaryButton;

class MessageDialog : public BaseDialog {
    Q_OBJECT
  public:
    // kind: "info", "warn" or "question"; any other kind looks like "info".
    MessageDialog(QWidget* parent, const QString& title, const QString& text,
                  const QString& kind = QStringLiteral("info"),
                  const QString& ok_text = QString::fromUtf8("确定"),
                  const std::optional<QString>& cancel_text = std::nullopt);

    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    // Modal runs. info and warning always answer true; question is true only when the OK
    // button accepted it (false on cancel and on Escape).
    static bool info(QWidget* parent, const QString& title, const QString& text,
                     const QString& ok_text = QString::fromUtf8("确定"));
    static bool warning(QWidget* parent, const QString& title, const QString& text,
                        const QString& ok_text = QString::fromUtf8("知道了"));
    static bool question(QWidget* parent, const QString& title, const QString& text,
                         const QString& ok_text = QString::fromUtf8("确定"),
                         const QString& cancel_text = QString::fromUtf8("取消"));

    QString kind() const { return kind_; }
    QLabel* title_label() const { return head_.title; }
    QLabel* text_label() const { return text_; }
    QWidget* badge() const { return head_.badge; }
    IconView* badge_icon() const { return head_.icon; }
    PrimaryButton* ok_button() const { return buttons_.ok; }
    OutlineButton* cancel_button() const { return buttons_.cancel; }  // null without cancel_text

    // Test hook. After script(), info/warning/question never block: each takes the next
    // queued answer (true = the OK button, false = Escape) or, with the queue empty, the
    // answer of closing the dialog (info/warning true, question false). Every such run is
    // recorded in shown(). end_script() switches back to real modal runs and forgets both.
    struct Shown {
        QString kind;
        QString title;
        QString text;
        bool result;
    };
    static void script(std::initializer_list<bool> answers = {});
    static void end_script();
    static bool scripted();
    static int pending_answers();
    static QList<Shown> shown();

  private:
    static bool run(MessageDialog& dlg);

    QString kind_;
    dialog_rows::Head head_;
    QLabel* text_ = nullptr;
    dialog_rows::Buttons buttons_;
};
