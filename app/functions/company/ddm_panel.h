#pragma once
// DDM: values a stock per share by discounting its projected dividends: a stage of flat
// growth, a linear fade to a terminal rate, a discount at the cost of equity and a Gordon
// terminal value, against the market price. Seven editable fields, four prefilled from stored
// data (the dividend history, the stored cost of equity and the newest split-adjusted close)
// and three with fixed defaults; every edit recomputes locally and requests nothing. No value
// is printed while the terminal growth is not below the discount rate.
//
// A reload re-requests the prefills and keeps the stage values the user typed; "reset"
// brings back the defaults and the prefills of the last load.
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

#include "analytics/dividends.h"
#include "shell/panels/panel.h"
#include "widgets/blocks.h"

class BoardModel;
class ElidedLabel;
class FieldGrid;
class QLabel;
class QPushButton;
class QTableView;
class SectionBox;

namespace functions::company {

class DdmPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "DDM";
    // Terminal growth at or above this (percent) is flagged.
    static constexpr double TERMINAL_WARN_PCT = 4.0;

    struct Field {
        QString key;
        QString caption;
        int decimals;
        std::optional<double> default_;  // written at build and by "reset"
    };
    static const QList<Field>& FIELDS();
    static const QStringList& VALUE_ROWS();

    explicit DdmPanel(ApiClient& api, QWidget* parent = nullptr);
    // A focused field finishes its edit when the panel goes away; that edit must not reach
    // a half-destroyed panel.
    ~DdmPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;
    QString display_title() const override;

    // The model of the current fields.
    dividends::DdmResult result() const;

    // The arrivals of the load's answers; public so that a test can hand them over.
    void prefill_dividends(const Json& answer);
    void prefill_discount(const Json& answer);
    void prefill_price(const Json& answer);

private:
    void note(const QString& key, const QString& text);
    void write_prefill(const QString& key, double value);
    void write_defaults();
    void reset();
    void recompute();
    void render_valuation(const dividends::DdmResult& r, const std::optional<double>& price);
    void render_status(const dividends::DdmResult& r);
    std::optional<double> num(const QString& key) const;
    int years(const QString& key) const;

    ElidedLabel* status_ = nullptr;
    QPushButton* reload_button_ = nullptr;
    QPushButton* reset_button_ = nullptr;
    FieldGrid* fields_ = nullptr;
    QLabel* value_label_ = nullptr;
    QLabel* split_label_ = nullptr;
    BoardModel* schedule_ = nullptr;
    QTableView* schedule_view_ = nullptr;
    KvPairs valuation_;

    QMap<QString, QString> notes_;
    // Notes that report a failed prefill of the current load: the status line shows them in
    // the error colour until the next load.
    QSet<QString> failed_;
    QString currency_;
    // The values the current load prefilled, for "reset".
    QMap<QString, double> prefilled_;
};

}  // namespace functions::company
