#include "app/ui/pages/mine/preferences_card.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "app/base/logger.h"
#include "app/base/storage.h"
#include "app/ui/style/qt_text.h"
#include "app/ui/widgets/arrow_combo_box.h"

PreferencesCard::PreferencesCard(QWidget* parent) : Card(parent, 16) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    theme_label_ = new QLabel(u8("主题"), this);
    theme_label_->setFont(theme::font(13, true));
    theme_choice_ = new ArrowComboBox(this);
    // Item data: the Mode, in the order the user reads them.
    theme_choice_->addItem(u8("浅色"), static_cast<int>(desktop_theme::Mode::Light));
    theme_choice_->addItem(u8("深色"), static_cast<int>(desktop_theme::Mode::Dark));
    theme_choice_->addItem(u8("跟随系统"), static_cast<int>(desktop_theme::Mode::System));
    theme_choice_->setAccessibleName(u8("主题"));
    theme_label_->setBuddy(theme_choice_);
    tray_choice_ = new QCheckBox(u8("关闭窗口时最小化到托盘"), this);
    tray_choice_->setFont(theme::font(13));
    row->addWidget(theme_label_);
    row->addWidget(theme_choice_);
    row->addStretch(1);
    row->addWidget(tray_choice_);

    reload();
    connect(theme_choice_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        emit theme_mode_chosen(
            static_cast<desktop_theme::Mode>(theme_choice_->itemData(i).toInt()));
    });
    connect(tray_choice_, &QCheckBox::toggled, this, [](bool on) {
        storage::set(storage::Key::MinimizeToTray, on);
        logger::i("mine", on ? "关闭窗口时最小化到托盘：开" : "关闭窗口时最小化到托盘：关");
    });
    PreferencesCard::apply_theme();
}

void PreferencesCard::reload() {
    const QSignalBlocker quiet_theme(theme_choice_);
    const QSignalBlocker quiet_tray(tray_choice_);
    theme_choice_->setCurrentIndex(
        theme_choice_->findData(static_cast<int>(desktop_theme::stored_mode())));
    tray_choice_->setChecked(storage::get_bool(storage::Key::MinimizeToTray));
}

void PreferencesCard::apply_theme(const theme::OptPalette& pal) {
    Card::apply_theme(pal);
    theme_label_->setStyleSheet(QStringLiteral("color: %1;").arg(c_.value("text")));
    tray_choice_->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(c_.value("text")));
}
