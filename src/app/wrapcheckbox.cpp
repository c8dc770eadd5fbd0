#include "app/wrapcheckbox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <limits>

namespace app {

WrapCheckBox::WrapCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    // Not the plain box's fixed height: a line more where the text breaks
    // (its minimum height follows its width).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

QSize WrapCheckBox::around(QSize text) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_CheckBox, &option, text, this);
}

int WrapCheckBox::textHeight(int width) const
{
    return fontMetrics()
        .boundingRect(QRect(0, 0, std::max(1, width), std::numeric_limits<int>::max() / 2),
                      Qt::TextWordWrap | Qt::AlignLeft, text())
        .height();
}

QSize WrapCheckBox::sizeHint() const
{
    // One line where there is room for it, as a plain check box.
    return QCheckBox::sizeHint();
}

QSize WrapCheckBox::minimumSizeHint() const
{
    // As narrow as its longest word; the lines the width gives are the
    // height for that width.
    int widest = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    return around(QSize(widest, fontMetrics().height()));
}

int WrapCheckBox::heightForWidth(int width) const
{
    const int frame = around(QSize(0, 0)).width();
    const int textWidth = std::max(1, width - frame);
    return around(QSize(textWidth, textHeight(textWidth))).height();
}

void WrapCheckBox::resizeEvent(QResizeEvent* event)
{
    QCheckBox::resizeEvent(event);
    const int needed = heightForWidth(width());
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
}

bool WrapCheckBox::hitButton(const QPoint& pos) const
{
    // The text on every line clicks, as the one line of a plain box does.
    return rect().contains(pos);
}

void WrapCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    const int line = fontMetrics().height();
    // The box beside the first line, not the middle of them all.
    QStyleOptionButton box = option;
    box.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    const int textTop = contents.top() + (contents.height() - textHeight(contents.width())) / 2;
    box.rect.moveTop(textTop + (line - box.rect.height()) / 2);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);
    const QRect text(contents.left(), textTop, contents.width(), contents.bottom() - textTop + 1);
    style()->drawItemText(&painter, text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          option.palette, isEnabled(), this->text(), QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = text.adjusted(-1, -1, 1, 1) & rect();
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace app
