#include "app/ui/dialogs/message_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QQueue>
#include <QVBoxLayout>

#include "app/ui/widgets.h"

namespace {

struct Tone {
    const char* bg;
    const char* fg;
    const char* icon;
};

Tone tone_of(const QString& kind) {
    if (kind == QLatin1String("warn")) return {"warn_bg", "warn", "bolt"};
    if (kind == QLatin1String("question")) return {"accent_soft", "accent", "gear"};
    return {"accent_soft", "accent", "shield"};
}

struct Script {
    bool on = false;
    QQueue<bool> answers;
    QList<MessageDialog::Shown> shown;
};

Script& script_state() {
    static Script s;
    return s;
}

}  // namespace

MessageDialog::MessageDialog(QWidget* parent, const QString& title, const QString& text,
                             const QString& kind, const QString& ok_text,
                             const std::optional<QString>& cancel_text)
    : BaseDialog(parent), kind_(kind) {
    const Tone tone = tone_of(kind);

    auto* head = new QHBoxLayout();
    head->setSpacing(12);
    badge_ = new QFrame(box());
    badge_->setFixedSize(38, 38);
    auto* badge_layout = new QHBoxLayout(badge_);
    badge_layout->setContentsMargins(0, 0, 0, 0);
    icon_ = new IconView(QString::fromLatin1(tone.icon), 20, badge_, c.value(tone.fg));
    badge_layout->addWidget(icon_, 0, Qt::AlignCenter);
    head->addWidget(badge_);
    title_ = new QLabel(title, box());
    title_->setFont(theme::font(15, true));
    title_->setWordWrap(true);
    head->addWidget(title_, 1);
    body()->addLayout(head);

    text_ = new QLabel(text, box());
    text_->setWordWrap(true);
    text_->setFont(theme::font(13));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body()->addWidget(text_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    if (cancel_text) {
        cancel_ = new OutlineButton(*cancel_text, box(), 38);
        cancel_->setMinimumWidth(96);
        cancel_->setAutoDefault(false);
        connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel_);
    }
    ok_ = new PrimaryButton(ok_text, box(), 38);
    ok_->setMinimumWidth(104);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok_);
    body()->addLayout(buttons);

    ok_->setFocus();
    MessageDialog::apply_theme(c);
    fit_to_content();
}

void MessageDialog::apply_theme(const theme::OptPalette& pal) {
    BaseDialog::apply_theme(pal);
    const Tone tone = tone_of(kind_);
    badge_->setStyleSheet(
        QStringLiteral("background: %1; border: none; border-radius: 12px;").arg(c.value(tone.bg)));
    icon_->set_color(c.value(tone.fg));
    icon_->apply_theme(c);
    ok_->apply_theme(c);
    if (cancel_) cancel_->apply_theme(c);
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(c.value("text")));
    text_->setStyleSheet(QStringLiteral("color: %1;").arg(c.value("text_sub")));
}

bool MessageDialog::run(MessageDialog& dlg) {
    Script& s = script_state();
    if (!s.on) return dlg.exec() == QDialog::Accepted;
    const bool answer = s.answers.isEmpty() ? dlg.cancel_ == nullptr : s.answers.dequeue();
    if (answer)
        dlg.ok_->click();
    else
        dlg.reject();
    const bool accepted = dlg.result() == QDialog::Accepted;
    // What the class operation returns: only a question can answer false.
    s.shown.append({dlg.kind_, dlg.title_->text(), dlg.text_->text(), accepted || !dlg.cancel_});
    return accepted;
}

bool MessageDialog::info(QWidget* parent, const QString& title, const QString& text,
                         const QString& ok_text) {
    MessageDialog dlg(parent, title, text, QStringLiteral("info"), ok_text);
    run(dlg);
    return true;
}

bool MessageDialog::warning(QWidget* parent, const QString& title, const QString& text,
                            const QString& ok_text) {
    MessageDialog dlg(parent, title, text, QStringLiteral("warn"), ok_text);
    run(dlg);
    return true;
}

bool MessageDialog::question(QWidget* parent, const QString& title, const QString& text,
                             const QString& ok_text, const QString& cancel_text) {
    MessageDialog dlg(parent, title, text, QStringLiteral("question"), ok_text, cancel_text);
    return run(dlg);
}

void MessageDialog::script(std::initializer_list<bool> answers) {
    Script& s = script_state();
    s.on = true;
    for (bool a : answers) s.answers.enqueue(a);
}

void MessageDialog::end_script() {
    script_state() = Script();
}

bool MessageDialog::scripted() {
    return script_state().on;
}

int MessageDialog::pending_answers() {
    return script_state().answers.size();
}

QList<MessageDialog::Shown> MessageDialog::shown() {
    return script_state().shown;
}
