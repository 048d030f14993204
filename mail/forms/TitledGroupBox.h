#pragma once

#include <QColor>
#include <QGroupBox>

namespace zeptora::mail {

// A group box whose title alone has a colour of its own: a palette given to the box would colour
// every text inside it, and a style sheet puts a style sheet style under the box and all inside it.
// The title lies where such a style put it: centred in the style's place for it, grown to the
// common style's size.
class TitledGroupBox : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

    void setTitleColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_titleColor;
};

} // namespace zeptora::mail
