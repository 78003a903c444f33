#pragma once
// ECSU: the standardized surprises of economic releases as the server scores them. One line
// of the daily surprise composite per checked country on a shared chart, and the releases of
// one selected country with each release's score. Every country is fetched once per load over
// the widest range; the range only moves the chart's window and filters the table.
// Country codes follow the event feed: "UK" is Great Britain and "EU" the euro area.
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "functions/macro/ecsu_payload.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QTableView;

namespace functions::macro {

// The releases of one country, newest first, as display texts.
class EcsuReleasesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int MIN_PRIOR = 8;
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces every row at once; the releases come oldest first.
    void set_releases(const QList<EcsuRelease>& releases);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QStringList texts;
        std::optional<double> score;
        QString tooltip;
    };
    QList<Row> rows_;
};

class EcsuPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "ECSU";
    static constexpr int FETCH_DAYS = 731;

    // The countries listed, in order (code, label), and the ranges (label, days).
    static const QList<QPair<QString, QString>>& COUNTRIES();
    static const QList<QPair<QString, int>>& RANGES();

    explicit EcsuPanel(ApiClient& api, QWidget* parent = nullptr);
    ~EcsuPanel() override;

    void set_context(const std::optional<SecuritySummary>& security, const QStringList& args = {}) override;
    void refresh() override;
    QString display_title() const override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    const QStringList& checked_codes() const { return checked_; }

private:
    QString label_of(const QString& code) const;
    void rebuild_list();
    void resync_releases_box();
    void fetch(const QString& code);
    void arrived(const QString& code, const EcsuAnswer& answer);
    void redraw();
    void apply_window();
    void render_table();
    void write_status();
    void item_changed(QListWidgetItem* item);
    int range_days() const;

    ElidedLabel* status_ = nullptr;
    QComboBox* range_box_ = nullptr;
    QListWidget* list_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    QComboBox* releases_box_ = nullptr;
    EcsuReleasesModel* model_ = nullptr;
    QTableView* table_ = nullptr;

    QHash<QString, EcsuAnswer> cache_;
    QStringList checked_;
    QStringList extra_codes_;  // codes outside the list, added by an argument
    QString range_ = QStringLiteral("1Y");
    std::optional<double> x_low_, x_high_;
    int shown_releases_ = 0;
};

}  // namespace functions::macro
