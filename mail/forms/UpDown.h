#pragma once

#include <QWidget>

class QToolButton;

namespace zeptora::mail {

// A pair of arrows that moves a position by one between a minimum and a maximum, without wrapping
// around; the number itself shows in a field beside it. The up arrow counts up.
class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QWidget* parent = nullptr);

    [[nodiscard]] int minimum() const { return m_minimum; }
    [[nodiscard]] int maximum() const { return m_maximum; }
    [[nodiscard]] int position() const { return m_position; }
    // The position is kept within the range.
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setPosition(int position);

    [[nodiscard]] QToolButton* upArrow() const { return m_up; }
    [[nodiscard]] QToolButton* downArrow() const { return m_down; }

signals:
    void positionChanged(int position);
    // An arrow (or the Up or Down key) moved the position; a click at an end of the range does not.
    void clicked(bool up);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(bool up);
    void clampPosition();

    QToolButton* m_up;
    QToolButton* m_down;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_position = 0;
};

} // namespace zeptora::mail
