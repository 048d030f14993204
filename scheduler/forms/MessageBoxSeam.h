#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace zeptora {

// The one way the windows show a message box that waits for OK. A test sets an answerer, which then
// gets each box in place of the user, and no box is shown.
class MessageBoxSeam {
public:
    struct Box {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };
    using Answerer = std::function<void(const Box&)>;

    // Shows text in a box titled with the application's name over parent and waits for OK.
    static void show(QWidget* parent, QMessageBox::Icon icon, const QString& text);
    // From now on, boxes go to answerer; an empty one shows them again.
    static void setAnswerer(Answerer answerer);

private:
    static Answerer& answerer();
};

} // namespace zeptora
