#pragma once
// A form dialog whose OK hands what was typed on instead of closing. Its owner writes the
// body and closes the dialog (done(Accepted), not accept(): that would hand it on again) once
// the write has landed; a refused write shows its text in the dialog's refusal line and the
// dialog stays open with everything typed, so the user corrects it and presses OK again.
// OK on an incomplete form does nothing.
//
// A subclass answers complete() and body() and ends its layout with add_submit_row.
#include <QDialog>
#include <QString>

#include <nlohmann/json.hpp>

#include "core/json.h"

class QBoxLayout;
class QDialogButtonBox;
class QLabel;

class SubmitDialog : public QDialog {
    Q_OBJECT
public:
    explicit SubmitDialog(QWidget* parent = nullptr);

    // Whether OK would hand the form on.
    virtual bool complete() const = 0;
    // What OK hands on.
    virtual Json body() const = 0;

    // OK: a complete form hides the refusal line and is handed on through `submitted`;
    // otherwise nothing happens. The dialog stays open either way.
    void accept() override;
    // Shows a refused write's text in the refusal line; the fields keep what was typed.
    void show_error(const QString& text);

    // The refusal line ("status", in the down tone, hidden until a refusal); none before
    // add_submit_row.
    QLabel* error_label() const { return error_; }

signals:
    void submitted(const Json& body);

protected:
    // Adds the refusal line and the OK / Cancel row at the end of `layout`.
    void add_submit_row(QBoxLayout* layout);

private:
    QLabel* error_ = nullptr;
};
