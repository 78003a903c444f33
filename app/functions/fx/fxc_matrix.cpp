/*
 * Holds an N by N grid of currency rates for a table view and paints a small direction arrow
 * beside rates whose change is known. FxcModel takes a whole matrix at once, squares it to the
 * number of codes and formats the texts up front; the view then pulls text, colour, tooltip and
 * change through data(). SignGlyphDelegate never touches the grids: it reads the change through
 * Qt::UserRole and the text through Qt::DisplayRole, so those two roles are the contract between
 * the classes.
 */
#include "functions/fx/fxc_matrix.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include "core/formatters.h"
#include "core/palette.h"

namespace functions::fx {

void FxcModel::set_matrix(const FxMatrix& matrix)
{
    // currencies_ decides rowCount() and columnCount(), so it may change only inside the reset;
    // otherwise views would keep indexes into a grid of another size.
    beginResetModel();
    currencies_ = matrix.currencies;
    const auto n = static_cast<std::size_t>(currencies_.size());
    // Squares a grid to exactly n by n and drops cells beyond the codes, because the other methods
    // index rates_, changes_ and texts_ by currency position without checking row lengths.
    const auto fit = [n](const Grid& source) {
        Grid g(n, std::vector<Cell>(n));
        for (std::size_t i = 0; i < n && i < source.size(); ++i)
            for (std::size_t j = 0; j < n && j < source[i].size(); ++j) g[i][j] = source[i][j];
        return g;
    };
    rates_ = fit(matrix.rates);
    changes_ = fit(matrix.changes);
    texts_.assign(n, std::vector<QString>(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (i != j) texts_[i][j] = fmt_number(rates_[i][j], 4);
    endResetModel();
}

std::pair<int, int> FxcModel::quoted_legs() const
{
    const int n = static_cast<int>(currencies_.size());
    int quoted = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j && rates_[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]) ++quoted;
    // Both directions of a pair count: 5 currencies give 5 * 4 = 20 legs.
    return {quoted, n * (n - 1)};
}

std::optional<std::pair<QString, QString>> FxcModel::pair_at(int row, int column) const
{
    const int n = static_cast<int>(currencies_.size());
    if (row < 0 || column < 0 || row >= n || column >= n || row == column) return std::nullopt;
    return std::make_pair(currencies_[row], currencies_[column]);
}

// Does no range check, so the caller must pass a row and column inside the grid.
QString FxcModel::cell_text(int row, int column) const
{
    return texts_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

int FxcModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(currencies_.size()); }

int FxcModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(currencies_.size()); }

QVariant FxcModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0 || section >= currencies_.size()) return {};
    return currencies_[section];
}

QVariant FxcModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const int i = index.row();
    const int j = index.column();
    // The diagonal answers only the background role, so it shows as a blank square with no tooltip
    // and no change for the delegate.
    if (i == j) return role == Qt::BackgroundRole ? QVariant(QColor::fromString(PANEL_BG)) : QVariant();
    const Cell rate = rates_[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    const Cell change = changes_[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    switch (role) {
    case Qt::DisplayRole:
        return cell_text(i, j);
    case Qt::UserRole:
        // An invalid variant tells the delegate to draw no glyph; a change of zero is still a
        // number and gets the up glyph.
        return change ? QVariant(*change) : QVariant();
    case Qt::ForegroundRole:
        return QColor::fromString(rate ? WHITE : AMBER_DIM);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ToolTipRole: {
        QString tip = currencies_[i] + QLatin1Char('/') + currencies_[j];
        if (change) tip += QStringLiteral("  ") + fmt_signed(*change, 2) + QStringLiteral("% vs prior day");
        return tip;
    }
    default:
        return {};
    }
}

// Measured on the up glyph for both directions, so the reserved width does not depend on the sign.
int SignGlyphDelegate::glyph_width(const QFont& font) { return QFontMetrics(font).horizontalAdvance(UP_GLYPH) + GAP; }

QSize SignGlyphDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The grid sets no font of its own per cell: the view's font is the cell's.
    QSize hint = BoardDelegate::sizeHint(option, index);
    hint.rwidth() += glyph_width(option.font);
    return hint;
}

void SignGlyphDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The board's striping, hover and text without its column and band rules.
    QStyledItemDelegate::paint(painter, option, index);
    const QAbstractItemModel* model = index.model();
    if (!model) return;
    if (index.column() < model->columnCount(index.parent()) - 1)
        painter->fillRect(QRect(option.rect.right(), option.rect.top(), 1, option.rect.height()), QColor::fromString(RULE));

    const QVariant change = index.data(Qt::UserRole);
    if (!change.isValid() || change.isNull()) return;
    const std::optional<double> read = to_float(change);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!read || text.isEmpty()) return;
    const double v = *read;

    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The option may carry no widget, in which case the application's style stands in.
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    const QFontMetrics metrics(opt.font);
    const QString shown = metrics.elidedText(text, opt.textElideMode, area.width());
    const int glyph = glyph_width(opt.font);
    // Puts the glyph directly before the right-aligned text. With an area from 0 to 99, text 40
    // wide and a glyph width of 12, left is 99 + 1 - 40 - 12 = 48 and the text starts at 60. In a
    // narrow cell the maximum stops the glyph from sliding into the cell to the left.
    const int left = std::max(area.left(), area.right() + 1 - metrics.horizontalAdvance(shown) - glyph);
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(QColor::fromString(v >= 0 ? UP_GREEN : DOWN_RED));
    painter->drawText(QRect(left, area.top(), glyph, area.height()), Qt::AlignLeft | Qt::AlignVCenter, v >= 0 ? UP_GLYPH : DOWN_GLYPH);
    painter->restore();
}

}  // namespace functions::fx
