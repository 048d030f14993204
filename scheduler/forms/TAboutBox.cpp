/*
 * Fills the dialog with its pictures and maker texts once, at construction; afterwards the OK
 * button closes it through accept.
 */
#include "TAboutBox.h"

#include "DesktopFit.h"
#include "Maker.h"
#include "Pictures.h"
#include "ui_AboutBox.h"

namespace zeptora {

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_ui(std::make_unique<Ui::AboutBox>()) {
    m_ui->setupUi(this);
    setFixedSize(size());
    fitTextsToFont(this);
    m_ui->ProgramIcon->setPixmap(Pictures::smallIcon());
    m_ui->Image1->setPixmap(Pictures::makerLogo());
    m_ui->EmailLbl->setText(QString::fromLatin1(Maker::Email));
    const QString updates = QStringLiteral("For an updated version, visit %1").arg(QString::fromLatin1(Maker::WebSite));
    m_ui->Image1->setToolTip(updates);
    m_ui->OKButton->setToolTip(updates);
    m_ui->OKButton->setFocus();
    connect(m_ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here, where ui_AboutBox.h makes Ui::AboutBox complete: unique_ptr cannot delete the type
// that the header only forward declares.
TAboutBox::~TAboutBox() = default;

} // namespace zeptora
