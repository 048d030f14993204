#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class MailForm;
}

namespace zeptora::mail {

// The mail companion's one window.
class TMailForm : public QWidget {
    Q_OBJECT
public:
    explicit TMailForm(QWidget* parent = nullptr);
    ~TMailForm() override;

private:
    std::unique_ptr<Ui::MailForm> m_ui;
};

} // namespace zeptora::mail
