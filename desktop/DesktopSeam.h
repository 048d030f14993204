#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zeptora {

// The one way both programs' windows ask the user something or hand something to the desktop: a
// message box that waits for OK, the file-open dialog, a web address for the browser. A test sets
// answers, which then get each question in place of the user and the desktop, and nothing is shown.
class DesktopSeam {
public:
    struct Box {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };
    // Each left empty goes to the desktop.
    struct Answers {
        std::function<void(const Box&)> box;
        // Gets the dialog's name filter; an existing file's full path, or nothing when cancelled.
        std::function<std::optional<QString>(const QString& filter)> openFile;
        std::function<void(const QString& url, const QString& folder)> openUrl;
    };
    // Whether the user can select and copy a box's text (into a report of the fault for one).
    enum class BoxText { Fixed, Selectable };

    // Shows text in a box titled with the application's name over parent and waits for OK.
    // whileOpen, when given, gets the box just before the wait: to close it on another signal.
    static void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                        BoxText selection = BoxText::Fixed, const std::function<void(QMessageBox&)>& whileOpen = {});
    // Shows text in a box titled with the application's name and returns at once: the box is not
    // modal, is left to the running event loop and deletes itself once closed. Null when an answer
    // took the box instead.
    [[nodiscard]] static QMessageBox* openBox(QMessageBox::Icon icon, const QString& text);
    // The file-open dialog over parent, in the current folder, showing the files that filter names.
    [[nodiscard]] static std::optional<QString> openFile(QWidget* parent, const QString& filter);
    // Opens url with the desktop's handler; folder is the program's.
    static void openUrl(const QString& url, const QString& folder);

    // From now on, the questions that answers has an answer for go to it; empty answers show them again.
    static void setAnswers(Answers answers);

private:
    static Answers& answers();
    // Hands box to the answer set for boxes, if there is one.
    static bool answered(const Box& box);
};

} // namespace zeptora
