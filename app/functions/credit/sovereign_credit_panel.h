#pragma once
// SOVR and CSDR: the annual sovereign-risk edition as the server re-serves it, one panel class
// in two modes. SOVR shows each country's agency ratings; CSDR its CDS spreads, adjusted
// default spread and country and equity risk premia. The board is dated by its edition, not a
// live monitor; a filter box narrows it by country name or ISO3 code without a new request.
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "functions/credit/sovereign_payload.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace functions::credit {

class SovereignCreditModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SovereignCreditModel(const QString& mode, QObject* parent = nullptr);

    void set_rows(QList<SovereignCountryRow> rows, std::optional<QString> edition);
    const QList<SovereignCountryRow>& rows() const { return rows_; }
    const QStringList& headers() const { return headers_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QString mode_;
    QStringList headers_;
    QList<SovereignCountryRow> rows_;
    std::optional<QString> edition_;
};

class SovereignCreditPanel : public Panel {
    Q_OBJECT
public:
    struct Options {
        QString mnemonic;
        QString mode;  // "sovr" or "csdr"
    };
    static const std::vector<Options>& FUNCTIONS();

    explicit SovereignCreditPanel(ApiClient& api, const Options& options, QWidget* parent = nullptr);
    explicit SovereignCreditPanel(ApiClient& api, const QString& mode = QStringLiteral("sovr"), QWidget* parent = nullptr);
    ~SovereignCreditPanel() override;

    void refresh() override;
    QLabel* status_label() const override;
    QAbstractItemModel* main_model() const override;

private:
    void on_answer(const Json& answer);
    void render();

    QString mode_;
    ElidedLabel* status_ = nullptr;
    QLabel* title_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QLabel* edition_ = nullptr;
    QPushButton* reload_ = nullptr;
    QTableView* board_ = nullptr;
    QLabel* hint_ = nullptr;
    SovereignCreditModel* model_ = nullptr;
    SovereignCreditPayload payload_;
    bool load_failed_ = false;  // the current load failed: its error keeps the status line
};

}  // namespace functions::credit
