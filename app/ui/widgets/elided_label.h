#pragma once
#include <QLabel>
#include <QString>

// A one-line label that elides at the right instead of widening its container; the full text
// is its tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    // color: a fixed text colour string; empty for the normal foreground colour.
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr,
                         const QString& color = QString());

    void setText(const QString& text);
    QString text() const { return full_; }
    void set_color(const QString& color);
    // What is painted at the current width.
    QString displayed_text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QString full_;
    QString color_;
};
