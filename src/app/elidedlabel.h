#pragma once

#include <QLabel>

namespace app {

// A one-line label that never breaks its text: where the text does not fit,
// it ends in "…" and the whole text is in the tooltip. text() stays the
// whole text, and the label does not hold the window wider than it is.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // Hides QLabel's: the tooltip follows the text.
    void setText(const QString& text);
    void clear() { setText(QString()); }
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateToolTip();
    QString shown() const;
};

} // namespace app
