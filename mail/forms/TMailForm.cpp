#include "TMailForm.h"

#include "ui_MailForm.h"

namespace zeptora::mail {

TMailForm::TMailForm(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::MailForm>()) {
    m_ui->setupUi(this);
}

TMailForm::~TMailForm() = default;

} // namespace zeptora::mail
