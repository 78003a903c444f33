#include "widgets/submit_dialog.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QLabel>

#include "widgets/look.h"

SubmitDialog::SubmitDialog(QWidget* parent) : QDialog(parent) {}

void SubmitDialog::add_submit_row(QBoxLayout* layout)
{
    // Built here rather than in the constructor: widgets join the dialog's tab order as they
    // are placed, so the buttons come after every field.
    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("status"));
    error_->setWordWrap(true);
    set_tone(error_, TONE_DOWN);
    error_->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &SubmitDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(error_);
    layout->addWidget(buttons);
}

void SubmitDialog::accept()
{
    if (!complete()) return;
    if (error_) error_->hide();
    emit submitted(body());
}

void SubmitDialog::show_error(const QString& text)
{
    if (!error_) return;
    error_->setText(text);
    error_->show();
}
