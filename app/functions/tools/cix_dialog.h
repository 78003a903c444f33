#pragma once
// The composite editor: code, name, kind, base currency, price adjustment and its legs, each a
// symbol resolved to a security with a weight. It checks only that the definition is complete
// and sends nothing itself: OK hands the body to the panel, which writes it. The editor stays
// open while the write is under way; a refusal shows the server's detail in the editor and
// keeps everything typed, and only a successful write closes it. A stored value the choices do
// not offer is added and selected, every stored leg gets a row, and an untouched weight goes
// back as it was stored.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "shell/command/security_summary.h"
#include "functions/tools/cix_payload.h"
#include "core/json.h"
#include "core/requester.h"
#include "widgets/submit_dialog.h"

class ApiClient;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SymbolResolver;

namespace functions::tools {

// One leg of the editor: its symbol, its weight and what the symbol resolved to. Resolutions
// run under the row's own requester identity, so a reload of the panel never strands the row.
class CixLegRow : public QWidget {
    Q_OBJECT
public:
    CixLegRow(ApiClient& api, SymbolResolver& resolver, QWidget* parent = nullptr);
    ~CixLegRow() override;

    // Fills the row from a stored leg, without a request.
    void prefill(const CixLeg& leg);
    // Resolves the symbol field (Return, or leaving it after a change).
    void resolve();
    // Whether the symbol field holds more than blanks.
    bool filled() const;
    // The weight as the body sends it: the stored text while the field shows it unchanged,
    // else the field's trimmed text.
    QString weight_text() const;

    const std::optional<SecuritySummary>& resolution() const { return resolution_; }
    QLineEdit* symbol_field() const { return symbol_; }
    QLineEdit* weight_field() const { return weight_; }
    QLabel* resolution_label() const { return label_; }

private:
    ApiClient& api_;
    SymbolResolver& resolver_;
    RequesterId own_{QStringLiteral("cix-leg:")};
    std::optional<SecuritySummary> resolution_;
    QString prefilled_symbol_;  // the symbol text a stored leg put in the field
    QString shown_weight_;      // the weight text a stored leg put in the field
    QString stored_weight_;     // and the weight as it was stored
    QLineEdit* symbol_ = nullptr;
    QLineEdit* weight_ = nullptr;
    QLabel* label_ = nullptr;
};

class CixDialog : public SubmitDialog {
    Q_OBJECT
public:
    static constexpr int MAX_LEGS = 20;
    static constexpr int MIN_LEGS = 2;

    // Edits `definition` when given, else a new composite. `currencies` are the offered base
    // currencies (the server's list, or the fallback).
    CixDialog(ApiClient& api, SymbolResolver& resolver, const QStringList& currencies, QWidget* parent,
              const std::optional<CixDefinition>& definition = std::nullopt);

    // Adds a row at the end (prefilled from `leg`); a new empty row only below MAX_LEGS rows.
    void add_leg_row(const std::optional<CixLeg>& leg = std::nullopt);
    // Removes the last row while more than MIN_LEGS remain.
    void remove_leg_row();
    QList<CixLegRow*> filled_rows() const;
    // Whether the definition is complete: code and name, at least two filled rows, each
    // resolved with a weight that reads as a number.
    bool complete() const override;
    // {code, name, kind, base_currency, adjusted, legs:[{security_id, weight (text)}]}.
    Json body() const override;

    const QList<CixLegRow*>& rows() const { return rows_; }
    QLineEdit* code_field() const { return code_; }
    QLineEdit* name_field() const { return name_; }
    QComboBox* kind_box() const { return kind_; }
    QComboBox* currency_box() const { return currency_; }
    QComboBox* adjustment_box() const { return adjusted_; }
    QPushButton* add_button() const { return add_; }
    QPushButton* remove_button() const { return remove_; }

private:
    void fit_rows();

    ApiClient& api_;
    SymbolResolver& resolver_;
    QLineEdit* code_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* kind_ = nullptr;
    QComboBox* currency_ = nullptr;
    QComboBox* adjusted_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QVBoxLayout* legs_layout_ = nullptr;
    QWidget* legs_scroll_ = nullptr;
    QList<CixLegRow*> rows_;
};

}  // namespace functions::tools
