#pragma once
// The operator console's system status view (OPS SS, also bare OPS): the metered vendor's
// call quota and the other providers' call counts, the ingest task queue per dataset, the
// most recent ingest jobs, the data sources gone stale, the server's disk and database, the
// host and every temperature sensor. Four reads at once on each reload (quota, jobs,
// freshness, system); each renders its blocks as it lands and fails alone: a failed part keeps
// its last rows and its error stays on the status line until its next answer. Above the
// blocks a ribbon of fifteen figures; in the console header a one-line summary naming each
// raised alarm (quota, disk, temperature). Seven blocks stacked in one column, or on a grid
// once the page is wide enough.
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "functions/shell/console_kit.h"
#include "widgets/stat_ribbon.h"

class BoardModel;
class ElidedLabel;
class HBarChart;
class QGridLayout;
class QScrollArea;
class QTableView;
class SectionBox;
struct SectionBoxOptions;
class TotalsModel;

namespace functions::shell {

class OpsPanel;

class StatusView : public QWidget, public ConsoleView {
    Q_OBJECT
public:
    static constexpr double DISK_ALARM_PCT = 85.0;
    static constexpr double QUOTA_ALARM_FRACTION = 0.8;
    static constexpr int STALE_FX_LIMIT_DAYS = 7;
    static constexpr int WIDE_PX = 1560;
    static constexpr int WIDE_EXIT_PX = 1500;

    explicit StatusView(OpsPanel& panel, QWidget* parent = nullptr);

    QString subtitle() const override { return QStringLiteral("System status"); }
    QString endpoint() const override { return QStringLiteral("/v1/admin — quota · jobs · freshness · system"); }
    void refresh() override;

    // "stack" or "grid".
    const QString& rung() const { return rung_; }
    // The rung for a viewport width, given the rung on screen.
    static QString rung_for(int width, const QString& current);
    // The header's summary and whether an alarm is raised, from the quota and system answers
    // landed so far (none before the first).
    static QPair<QString, bool> summary_of(const std::optional<Json>& quota, const std::optional<Json>& system);
    StatItems ribbon_items() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A block named `name` + "Block" made in the page, its content made in it by `make`.
    SectionBox* block(const QString& name, const QString& title, const SectionBoxOptions& options,
                      const std::function<QWidget*(QWidget* box)>& make);
    void apply_rung(const QString& rung);
    void failed(const QString& part, const QString& error);
    void arrived(const std::optional<QString>& part);
    void render_quota(const Json& payload);
    void render_jobs(const Json& payload);
    void render_freshness(const Json& payload);
    void render_system(const Json& payload);
    void render_storage(const Json& disk, const Json& database);
    void render_host(const Json& disk, const Json& database, const Json& sensors);
    void render_temps(const Json& sensors);
    std::optional<int> stale_count() const;

    OpsPanel& panel_;
    std::optional<Json> quota_, jobs_, freshness_, system_;
    QList<QPair<QString, QString>> errors_;
    QString rung_;
    StatRibbon* ribbon_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QList<SectionBox*> blocks_;
    BoardModel* quota_board_ = nullptr;
    BoardModel* tasks_board_ = nullptr;
    TotalsModel* totals_ = nullptr;
    BoardModel* jobs_board_ = nullptr;
    BoardModel* fresh_board_ = nullptr;
    BoardModel* host_board_ = nullptr;
    BoardModel* temps_board_ = nullptr;
    QTableView* temps_table_ = nullptr;
    HBarChart* storage_ = nullptr;
    ElidedLabel* no_disk_ = nullptr;
    ElidedLabel* no_sensors_ = nullptr;
};

}  // namespace functions::shell
