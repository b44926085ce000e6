#pragma once
// A combo box that paints its own down chevron: once the style sheet restyles the drop-down
// area, the platform no longer draws an arrow, and a box without one does not read as a choice.
#include <QComboBox>

class ArrowComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit ArrowComboBox(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
