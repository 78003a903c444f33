#pragma once
// RRG: the relative rotation of up to 20 securities against a benchmark (the panel's own
// security): for each, the last ten weeks of its weekly relative strength normalised into a
// ratio (x) and its momentum (y), both around 100, so that the plane splits into leading,
// weakening, lagging and improving quadrants. Total-return closes (dividends reinvested).
// "GSPC:INDX RRG AAPL MSFT"; "world indices" takes the index board as the set.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "analytics/rotation.h"
#include "core/json.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class MultiLineChart;
class QLabel;
class QLineEdit;
class QPushButton;
class SymbolResolver;

namespace functions::charting {

class RrgPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "RRG";
    static constexpr int MAX_SYMBOLS = 20;
    // The fixed notice on the status line.
    static const QString NOTICE;

    struct Quadrant {
        int x_side;
        int y_side;
        QString label;
    };
    static const QList<Quadrant>& QUADRANTS();

    explicit RrgPanel(ApiClient& api, QWidget* parent = nullptr);
    ~RrgPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    std::optional<QString> export_content() const override;

    // Adds the box's text as a leg ("add", Return).
    void add_typed();
    // Replaces the legs by the index board's indices.
    void load_world_indices();
    // Empties the legs and reloads.
    void reset();

    // The benchmark's and a leg's closes (the leg as typed and as labelled); public so that a
    // test can hand them over.
    void on_benchmark(const Json& answer);
    void on_leg(const QString& text, const QString& label, const Json& answer);

    const std::optional<std::vector<rotation::Point>>& benchmark_points() const { return bench_; }
    const QList<QPair<QString, std::vector<rotation::TrailPoint>>>& trails() const { return trails_; }
    const QStringList& no_data() const { return no_data_; }
    const QStringList& insufficient() const { return insufficient_; }

private:
    void decorate();
    void load_leg(const QString& text);
    void leg_failed(const QString& label, int gen);
    void recompute();
    void write_status();

    std::unique_ptr<SymbolResolver> resolver_;
    int load_gen_ = 0;  // raised by every load; an answer of an older one is dropped
    int pending_ = 0;
    std::optional<std::vector<rotation::Point>> bench_;
    std::optional<QString> bench_error_;
    struct Leg {
        qsizetype order;  // the leg's place among the typed legs
        QString label;
        std::vector<rotation::Point> points;
    };
    QList<Leg> legs_;
    QStringList no_data_;
    QList<QPair<QString, std::vector<rotation::TrailPoint>>> trails_;
    QStringList insufficient_;

    QLabel* title_ = nullptr;
    QLineEdit* box_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* world_ = nullptr;
    QPushButton* reset_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    ElidedLabel* status_ = nullptr;
};

// The CSV cell of an RRG figure: rounded to four decimals, without trailing zeros.
QString rrg_figure(double value);

}  // namespace functions::charting
