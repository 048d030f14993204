/*
 * Paints the group box in two passes when a valid title colour and a title are set: the style
 * draws everything but the title, then the title is drawn over it in that colour. Otherwise
 * QGroupBox paints as usual.
 */
#include "TitledGroupBox.h"

#include <QStyleOptionGroupBox>
#include <QStylePainter>

namespace zeptora::mail {

void TitledGroupBox::setTitleColor(const QColor& color) {
    m_titleColor = color;
    update();
}

void TitledGroupBox::paintEvent(QPaintEvent* event) {
    if (!m_titleColor.isValid() || title().isEmpty()) {
        QGroupBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    QRect place = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    // The common style's title: the text and a blank wide, a line high.
    place.setSize(
        place.size().expandedTo(QSize(option.fontMetrics.size(Qt::TextShowMnemonic, title() + QLatin1Char(' ')).width(),
                                      option.fontMetrics.height())));
    // Cleared only after the title's place was computed; left set, the style would draw the title
    // too, in its own colour.
    option.subControls &= ~QStyle::SC_GroupBoxLabel;
    painter.drawComplexControl(QStyle::CC_GroupBox, option);
    int alignment = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
        alignment |= Qt::TextHideMnemonic;
    // The colour goes into a copy, so the box's children don't inherit it.
    QPalette palette = option.palette;
    palette.setColor(QPalette::WindowText, m_titleColor);
    style()->drawItemText(&painter, place, alignment, palette, isEnabled(), title(), QPalette::WindowText);
}

} // namespace zeptora::mail
