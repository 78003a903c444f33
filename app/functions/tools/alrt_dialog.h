#pragma once
// The alert rule editor: a name, the kind with one page of target fields per kind (price,
// metric, macro, news, earnings, econ), the trigger, the threshold and the flags. OK checks
// only that the rule is complete and sends nothing itself: it hands the body to the board,
// which writes it. The editor stays open while the write is under way; a refusal shows the
// server's detail here and keeps everything typed, and only a successful write closes it. A
// stored value the choices do not offer (a field, a series) is added and selected, and an
// untouched threshold goes back as it was stored.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

#include "shell/command/security_summary.h"
#include <nlohmann/json.hpp>

#include "core/json.h"
#include "core/requester.h"
#include "widgets/submit_dialog.h"

class ApiClient;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class SymbolResolver;

namespace functions::tools {

class AlertDialog : public SubmitDialog {
    Q_OBJECT
public:
    static const QStringList& KINDS();
    static constexpr int DEFAULT_NEWS_WINDOW = 24;
    // The hint under the threshold for a kind; empty for an unknown one.
    static QString kind_hint(const QString& kind);

    // Edits `rule` (an alert rule as the server sent it) when given, else a new rule prefilled
    // with `prefill`. `metrics` are the metric choices; `series` the (key, title) catalogue pairs.
    AlertDialog(ApiClient& api, SymbolResolver& resolver, const QStringList& metrics,
                const QList<QPair<QString, QString>>& series, QWidget* parent,
                const std::optional<Json>& rule = std::nullopt,
                const std::optional<SecuritySummary>& prefill = std::nullopt);
    ~AlertDialog() override;

    // Whether OK would pass: a name, a number, the kind's target.
    bool complete() const override;
    // The body the board writes: all fourteen keys, a key the kind does not use null.
    Json body() const override;
    // Resolves the symbol field of a page (0 price, 1 metric, 3 news, 4 earnings).
    void resolve_symbol(int page);

    QString kind() const;
    const std::optional<SecuritySummary>& resolved() const { return resolved_; }
    QLineEdit* name_field() const { return name_; }
    QComboBox* kind_box() const { return kind_; }
    QStackedWidget* pages() const { return pages_; }
    QLineEdit* symbol_field(int page) const;
    QLabel* resolution_label(int page) const;
    QComboBox* price_field_box() const { return price_field_; }
    QComboBox* metric_box() const { return metric_; }
    QComboBox* series_box() const { return series_; }
    QLineEdit* news_text_field() const { return news_text_; }
    QSpinBox* window_box() const { return window_; }
    QLineEdit* country_field() const { return country_; }
    QLineEdit* release_field() const { return release_; }
    QComboBox* measure_box() const { return measure_; }
    QComboBox* op_box() const { return op_; }
    QLineEdit* threshold_field() const { return threshold_; }
    QLabel* hint_label() const { return hint_; }
    QCheckBox* one_shot_box() const { return one_shot_; }
    QCheckBox* enabled_box() const { return enabled_; }
    QLineEdit* note_field() const { return note_; }

private:
    void kind_changed(int index);
    void prefill_security(const SecuritySummary& security);
    void prefill_rule(const Json& rule);
    // The threshold the body sends: the stored text while the field shows it unchanged.
    QString threshold_text() const;

    ApiClient& api_;
    SymbolResolver& resolver_;
    // Resolutions run under the dialog's own identity, so a reload of the board never
    // strands a field at "resolving…"; a newer resolution drops an older one's answer.
    RequesterId own_{QStringLiteral("alert-editor:")};
    std::optional<SecuritySummary> resolved_;
    QString shown_threshold_, stored_threshold_;

    QLineEdit* name_ = nullptr;
    QComboBox* kind_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLineEdit* symbols_[5] = {};
    QLabel* labels_[5] = {};
    QComboBox* price_field_ = nullptr;
    QComboBox* metric_ = nullptr;
    QComboBox* series_ = nullptr;
    QLineEdit* news_text_ = nullptr;
    QSpinBox* window_ = nullptr;
    QLineEdit* country_ = nullptr;
    QLineEdit* release_ = nullptr;
    QComboBox* measure_ = nullptr;
    QComboBox* op_ = nullptr;
    QLineEdit* threshold_ = nullptr;
    QLabel* hint_ = nullptr;
    QCheckBox* one_shot_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    QLineEdit* note_ = nullptr;
};

// A stored threshold as the editor shows it: plain decimal notation, at most six decimals,
// trailing zeros and point dropped ("250.000" → 250, 1250000.5, 0.00001); empty when it does
// not read as a number.
QString threshold_shown(const Json& value);

}  // namespace functions::tools
