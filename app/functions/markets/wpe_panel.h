#pragma once
// WPE: one card for an index: its trailing P/E as the server computes it over the members
// (market-cap-weighted, harmonic), the median member P/E, the index market cap in US
// dollars, the members that entered the figure and the day of the snapshot. One request;
// the panel computes nothing itself.
#include <QHash>
#include <QString>

#include "functions/markets/wpe_payload.h"
#include "shell/panels/panel.h"

class ElidedLabel;
class QLabel;

namespace functions::markets {

// The card's texts of an answer: the large figure, then the form's values by key.
struct WpeCard {
    QString figure;
    QString median;
    QString market_cap;
    QString coverage;
    QString asof;
};
WpeCard wpe_card(const IndexPePayload& answer);
// The status line of an answer: empty unless the index has no members.
QString wpe_status(const IndexPePayload& answer);

class WpePanel : public Panel {
    Q_OBJECT
public:
    static constexpr const char* FUNCTION = "WPE";
    // The form's keys, in order.
    static const QStringList& KEYS();

    explicit WpePanel(ApiClient& api, QWidget* parent = nullptr);

    void refresh() override;
    QLabel* status_label() const override;

private:
    void on_pe(const Json& answer);

    QLabel* title_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QLabel* figure_ = nullptr;
    QHash<QString, QLabel*> values_;
};

}  // namespace functions::markets
