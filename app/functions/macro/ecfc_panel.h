#pragma once
// ECFC: every stored forecast edition of one country's indicator, one line per edition over
// the target years (the newest of each source solid, older ones dashed and darker), the
// realized series drawn over them where the catalogue holds a clean twin, and a table of
// target years against editions. An indicator without such a twin is charted as forecasts
// only: nothing is made up to stand in for it.
#include <QColor>
#include <QList>
#include <QString>

#include <optional>

#include "functions/macro/ecfc_payload.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class MultiLineChart;
class QComboBox;
class BoardModel;
class QTableView;

namespace functions::macro {

// The colour of an edition: its source's base colour darkened by its age within the source.
QColor vintage_colour(const QString& source, int age);

class EcfcPanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "ECFC";

    explicit EcfcPanel(ApiClient& api, QWidget* parent = nullptr);
    ~EcfcPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

private:
    void forecast_catalog_arrived(const Json& answer);
    void request_forecasts();
    void forecasts_arrived(int token, const ForecastVintages& answer);
    void realized_arrived(int token, const Json& answer);
    void build_table(const ForecastVintages& answer);

    ElidedLabel* status_ = nullptr;
    QComboBox* country_box_ = nullptr;
    QComboBox* indicator_box_ = nullptr;
    QComboBox* source_box_ = nullptr;
    MultiLineChart* chart_ = nullptr;
    BoardModel* table_ = nullptr;
    QTableView* table_view_ = nullptr;

    QList<MacroCatalogRow> catalog_;
    bool catalog_held_ = false;
    QList<ForecastVintage> fans_;
    int token_ = 0;
};

}  // namespace functions::macro
