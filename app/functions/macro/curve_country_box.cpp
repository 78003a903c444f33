/*
 * Builds choice combos and later refills or reselects them with their signals blocked, so code
 * connected to a box does not react to the changes made here.
 */
#include "functions/macro/curve_country_box.h"

#include <QComboBox>
#include <QAbstractItemModel>
#include <QLabel>
#include <QSignalBlocker>

#include "payloads/curve_payloads.h"
#include "widgets/combo_sizing.h"
#include "widgets/look.h"

namespace functions::macro {

QComboBox* make_choice_box(const QStringList& items, const QString& current, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setCurrentText(current);
    adjust_to_contents(box);
    box->setMinimumContentsLength(4);  // never narrower than "none" or "MAX" under the padding
    return box;
}

QComboBox* make_country_box(QWidget* parent)
{
    QComboBox* box = make_choice_box({DEFAULT_CURVE_COUNTRY}, DEFAULT_CURVE_COUNTRY, parent);
    box->setMinimumContentsLength(6);  // "US-HQM" whole
    return box;
}

void populate_countries(QComboBox* box, const Json* meta)
{
    QStringList items = meta_curve_countries(meta);
    if (items.isEmpty()) items << DEFAULT_CURVE_COUNTRY;
    // Read before clear(), which would lose the shown country.
    QString current = box->currentText();
    if (current.isEmpty()) current = DEFAULT_CURVE_COUNTRY;
    // With a list of US and DE and GB on show, the combo ends up as US, DE, GB with GB still
    // selected.
    if (!items.contains(current)) items << current;
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    box->setCurrentText(current);
}

void select_country(QComboBox* box, const QString& country)
{
    const QSignalBlocker block(box);
    // On a combo that is not editable, setCurrentText ignores a text the list lacks, so the item
    // has to be added first.
    if (box->findText(country) < 0) box->addItem(country);
    box->setCurrentText(country);
}


}  // namespace functions::macro
