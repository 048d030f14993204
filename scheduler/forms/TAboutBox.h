#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class AboutBox;
}

namespace zeptora {

// The About box: the program's name, version and maker.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

private:
    std::unique_ptr<Ui::AboutBox> m_ui;
};

} // namespace zeptora
