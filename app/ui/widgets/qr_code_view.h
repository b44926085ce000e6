#pragma once
// A QR code of one text, painted module by module so it stays sharp at any scale.
#include <QString>
#include <QWidget>
#include <vector>

class QrCodeView : public QWidget {
    Q_OBJECT
  public:
    // Modules of white space around the code, as scanners expect.
    static constexpr int QUIET_ZONE = 2;

    explicit QrCodeView(int size = 132, QWidget* parent = nullptr);

    // An empty text, or one the encoder refuses, paints nothing.
    void set_text(const QString& text);
    void set_colors(const QString& dark, const QString& light);

    QString text() const { return text_; }
    // Modules per side; 0 when nothing is encoded.
    int modules() const { return side_; }
    bool dark_at(int x, int y) const;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QString text_;
    QString dark_ = QStringLiteral("#000000");
    QString light_ = QStringLiteral("#ffffff");
    int side_ = 0;
    std::vector<bool> cells_;
};
