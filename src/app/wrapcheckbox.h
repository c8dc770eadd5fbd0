#pragma once

#include <QCheckBox>

namespace app {

// A check box whose text breaks between words onto more lines where the
// width is short, as a label with word wrap does, instead of being cut at
// the edge. text() stays the whole text; the box sits by the first line.
class WrapCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit WrapCheckBox(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // The size of the whole check box around text of this size.
    QSize around(QSize text) const;
    // The height of the text broken to lines of at most width.
    int textHeight(int width) const;
};

} // namespace app
