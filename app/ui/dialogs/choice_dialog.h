#pragma once
// Single-choice dialog of the dialog kit: a question badge, a title, a text and one radio
// button per option.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/ui/dialogs/base_dialog.h"
#include "app/ui/dialogs/dialog_rows.h"

class QButtonGroup;
class QLabel;
class QRadioButton;
class IconView;
class OutlineButton;
class PrimaryButton;

class ChoiceDialog : public BaseDialog {
    Q_OBJECT
  public:
    ChoiceDialog(QWidget* parent, const QString& title, const QString& text,
                 const QStringList& options, const QString& checked = QString(),
                 const QString& ok_text = QString::fromUtf8("确定"),
                 const QString& cancel_text = QString::fromUtf8("取消"));

    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    // Runs the dialog modally: the chosen option when accepted, absent when cancelled.
    // Accepting without touching the radio buttons returns checked unchanged.
    static std::optional<QString> choose(QWidget* parent, const QString& title, const QString& text,
                                         const QStringList& options,
                                         const QString& checked = QString());

    QString value() const { return value_; }
    QLabel* title_label() const { return head_.title; }
    QLabel* text_label() const { return text_; }
    const QList<QRadioButton*>& radio_buttons() const { return radios_; }
    // The radio button labelled text, or null.
    QRadioButton* radio_for(const QString& text) const;
    PrimaryButton* ok_button() const { return buttons_.ok; }
    OutlineButton* cancel_button() const { return buttons_.cancel; }

    // Test hook. After script_*(), choose() never blocks: each run takes the next queued
    // answer (pick = check that option's radio button and press OK; accept = press OK as
    // opened; cancel = Escape) or cancels when the queue is empty. Picking a label that is not
    // among the options warns and cancels. Every such run is recorded in shown().
    // end_script() switches back to real modal runs and forgets queue and record.
    struct Shown {
        QString title;
        QString text;
        QStringList options;
        QString checked;  // label of the radio button checked when the dialog opened
        std::optional<QString> result;
    };
    static void script_pick(const QString& option);
    static void script_accept();
    static void script_cancel();
    static void end_script();
    static bool scripted();
    static int pending_answers();
    static QList<Shown> shown();

  private:
    static std::optional<QString> run(ChoiceDialog& dlg);

    QString value_;
    dialog_rows::Head head_;
    QLabel* text_ = nullptr;
    QButtonGroup* group_ = nullptr;
    QList<QRadioButton*> radios_;
    dialog_rows::Buttons buttons_;
};
