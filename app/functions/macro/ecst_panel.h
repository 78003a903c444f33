#pragma once
// ECST: the macro catalogue browsed by country and category. The catalogue is read whole at
// each load and filtered here; every series the user checks (at most one per line colour)
// is drawn on one date chart, and while one country is selected a strip of that country's
// latest prints stands above the list. Overdue series are marked red in the list and the
// strip. A rates board's "ECST {country} {category}" drill-down lands here.
//
// The fetched observations are kept for the life of the panel, so checking a series again
// draws at once; a reload reads the catalogue again and keeps the checks and the fetches.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "payloads/macro_catalog.h"
#include "payloads/macro_rows.h"
#include "shell/panels/panel.h"

class BoardModel;
class ElidedLabel;
class MultiLineChart;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QTableView;

namespace functions::macro {

class EcstPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "ECST";
    static constexpr int MAX_CHECKED = 8;
    static constexpr int STRIP_MAX_HEIGHT = 160;

    explicit EcstPanel(ApiClient& api, QWidget* parent = nullptr);
    ~EcstPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

    // The checked keys in the order they were checked.
    const QStringList& checked_keys() const { return checked_; }

private:
    void catalog_arrived(const Json& answer);
    void fill_combo(QComboBox* box, const QStringList& values);
    void filter();
    void request_strip();
    void strip_arrived(const QString& country, const Json& answer);
    void strip_clicked(int row);
    void item_changed(QListWidgetItem* item);
    void fetch(const QString& key);
    void redraw();
    QString country() const;
    QString category() const;

    ElidedLabel* status_ = nullptr;
    QComboBox* country_box_ = nullptr;
    QComboBox* category_box_ = nullptr;
    BoardModel* strip_ = nullptr;
    QTableView* strip_view_ = nullptr;
    QListWidget* list_ = nullptr;
    MultiLineChart* chart_ = nullptr;

    QList<MacroCatalogRow> catalog_;
    QList<::macro::MacroLatestRow> dash_rows_;
    QHash<QString, ::macro::MacroObservations> cache_;
    QStringList checked_;
    int strip_token_ = 0;
};

}  // namespace functions::macro
