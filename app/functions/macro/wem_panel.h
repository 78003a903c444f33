#pragma once
// WEM: the monitored geographies (rows, in sections) against seven macro indicators
// (columns) in one grid, each cell tinted by where it sits in its own column's cross-section
// of today's values: who is highest and lowest, never whether a number is good. Under the
// grid, one selected indicator for every geography with its one-year change, five-year
// sparkline, date, age and basis; a rail counts the coverage and names the extremes.
// Everything comes from one server answer, loaded when opened and on "reload"; the data is
// monthly and quarterly, so the panel runs no timer. A detail row drills to "ECWB {series}".
#include <QColor>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "shell/panels/panel.h"
#include "widgets/blocks.h"

class BoardModel;
class ElidedLabel;
class QComboBox;
class QTableView;
class StatRibbon;

namespace functions::macro {

// One column's cross-section of today's values.
struct WemScale {
    double low = 0;
    double high = 0;
    QString direction = QStringLiteral("neutral");
    std::optional<double> anchor;

    // Where a value sits between low and high (0 … 1); none when high − low ≤ 0.
    std::optional<double> position(double value) const;
    // The cell's ground for a value (PANEL_BG when the scale says nothing about it).
    QColor colour(double value) const;
};

struct WemIndicator {
    QString key;
    QString title;
    int decimals;
};

class WemPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "WEM";
    static const QList<WemIndicator>& INDICATORS();
    static const QString FOOTNOTE;

    explicit WemPanel(ApiClient& api, QWidget* parent = nullptr);
    ~WemPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    // The answer's metric list; the entry for one key (an empty object when absent); the key
    // of the indicator selected in the combo; the served metrics outside the seven.
    const Json& metrics() const;
    const Json& metric(const QString& key) const;
    QString selected_metric() const;
    QStringList unplotted_metrics() const;

private:
    void arrived(const Json& answer);
    void failed(const ApiError& error);
    void render();
    void build_scales();
    void render_grid();
    void render_detail();
    void render_rail();
    void render_ribbon();
    void render_status();
    const Json* cell(const QString& country, const QString& metric) const;
    QVariant tint(const QString& metric, const QVariant& raw) const;

    ElidedLabel* status_ = nullptr;
    QComboBox* indicator_box_ = nullptr;
    StatRibbon* ribbon_ = nullptr;
    BoardModel* grid_ = nullptr;
    QTableView* grid_view_ = nullptr;
    BoardModel* detail_ = nullptr;
    QTableView* detail_view_ = nullptr;
    SectionBox* detail_box_ = nullptr;
    KvPairs coverage_rows_;
    KvPairs basis_rows_;
    KvPairs extremes_rows_;

    std::unique_ptr<Json> payload_;  // the last answer; an empty object before one and after a failure
    QHash<QPair<QString, QString>, const Json*> cells_;
    QHash<QString, WemScale> scales_;
};

}  // namespace functions::macro
