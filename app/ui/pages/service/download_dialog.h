#pragma once
// The mobile download dialog: copy the download page's link or open it, both the same page.
#include <QString>

#include "app/ui/dialogs/base_dialog.h"
#include "app/ui/dialogs/dialog_rows.h"

class OptionRow;
class OutlineButton;
class QLabel;
class QrCodeView;

class DownloadDialog : public BaseDialog {
    Q_OBJECT
  public:
    static constexpr int COPIED_MS = 1500;
    static constexpr int QR_SIZE = 128;

    explicit DownloadDialog(QWidget* parent = nullptr);

    void copy_link();
    void open_page();
    void apply_theme(const theme::OptPalette& c = std::nullopt) override;

    QString url() const { return url_; }
    OptionRow* copy_row() const { return copy_row_; }
    OptionRow* open_row() const { return open_row_; }
    QLabel* url_label() const { return url_label_; }
    OutlineButton* close_button() const { return close_; }
    QrCodeView* qr_code() const { return qr_; }

  private:
    QString url_;
    dialog_rows::IconHead head_;
    OptionRow* copy_row_ = nullptr;
    OptionRow* open_row_ = nullptr;
    QLabel* url_label_ = nullptr;
    QrCodeView* qr_ = nullptr;
    OutlineButton* close_ = nullptr;
};
