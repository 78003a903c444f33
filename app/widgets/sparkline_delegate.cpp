#include "widgets/sparkline_delegate.h"

#include <QAbstractItemView>
#include <QHashFunctions>
#include <QApplication>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPixmapCache>
#include <QPolygonF>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "core/palette.h"
#include "widgets/column_spec.h"
#include "core/formatters.h"

namespace {

// The line alone, on a transparent ground the size of the cell, drawn 1.2 px wide and
// antialiased. Such a stroke is costly to rasterise (a few milliseconds for a year of daily
// values), and a board repaints its cells on every hover, so each drawn line is kept in the
// process's pixmap cache (Qt's, bounded at its 10 MB default) under its values, cell size,
// pixel ratio and colour. Laid over the cell's ground, it gives the pixels drawing it there
// would.
QPixmap drawn_line(const std::vector<double>& values, QSize cell, qreal dpr)
{
    if (cell.isEmpty()) return {};
    const QString key = QStringLiteral("sparkline:%1:%2:%3x%4@%5:%6")
                            .arg(qHashBits(values.data(), values.size() * sizeof(double)))
                            .arg(values.size())
                            .arg(cell.width())
                            .arg(cell.height())
                            .arg(dpr)
                            .arg(SPARK);
    QPixmap kept;
    if (QPixmapCache::find(key, &kept)) return kept;

    const QRectF inner = QRectF(QRect(QPoint(), cell).adjusted(SparklineDelegate::PAD, SparklineDelegate::PAD,
                                                                -SparklineDelegate::PAD, -SparklineDelegate::PAD));
    const double bottom = inner.top() + inner.height() - 1.0;  // the bottom pixel row
    const auto [lo_it, hi_it] = std::minmax_element(values.begin(), values.end());
    const double lo = *lo_it, hi = *hi_it;
    const std::size_t n = values.size();
    const auto point = [&](std::size_t i) {
        const double x = inner.left() + inner.width() * static_cast<double>(i) / static_cast<double>(n - 1);
        const double y = hi > lo ? bottom - inner.height() * (values[i] - lo) / (hi - lo) : inner.center().y();
        return QPointF(x, y);
    };
    QPolygonF line;
    const auto columns = static_cast<std::size_t>(std::max(1.0, std::ceil(inner.width())));
    if (n <= 4 * columns) {
        line.reserve(static_cast<qsizetype>(n));
        for (std::size_t i = 0; i < n; ++i) line.append(point(i));
    } else {
        // Years of daily values in a cell a hundred pixels wide: each pixel column keeps its
        // first, lowest, highest and last value in their order, which draws the same line
        // as every value would.
        line.reserve(static_cast<qsizetype>(4 * columns));
        std::size_t begin = 0;
        for (std::size_t c = 0; c < columns && begin < n; ++c) {
            const std::size_t end = c + 1 == columns ? n : std::max(begin + 1, (c + 1) * n / columns);
            const auto [mn, mx] = std::minmax_element(values.begin() + std::ptrdiff_t(begin), values.begin() + std::ptrdiff_t(end));
            std::size_t keep[4] = {begin, std::size_t(mn - values.begin()), std::size_t(mx - values.begin()), end - 1};
            std::sort(std::begin(keep), std::end(keep));
            for (std::size_t k = 0; k < 4; ++k)
                if (k == 0 || keep[k] != keep[k - 1]) line.append(point(keep[k]));
            begin = end;
        }
    }

    QPixmap drawn(cell * dpr);
    drawn.setDevicePixelRatio(dpr);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(QColor::fromString(SPARK));
        pen.setWidthF(1.2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
    }
    QPixmapCache::insert(key, drawn);
    return drawn;
}

}  // namespace

QString fmt_spark(const QVariant& value)
{
    const auto items = as_list(value);
    return items && items->size() >= 2 ? QString() : QStringLiteral("\u2014");
}

QSize SparklineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize hint = BoardDelegate::sizeHint(option, index);
    hint.setWidth(WIDTH);
    return hint;
}

void SparklineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Readable finite numbers in order; what does not read is dropped and leaves no gap.
    std::vector<double> values;
    if (const auto items = as_list(index.data(Qt::UserRole))) {
        values.reserve(static_cast<std::size_t>(items->size()));
        for (const QVariant& item : *items) {
            const auto v = to_float(item);
            if (v && std::isfinite(*v)) values.push_back(*v);
        }
    }
    if (values.size() < 2) {
        BoardDelegate::paint(painter, option, index);
        return;
    }

    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap line = drawn_line(values, option.rect.size(), dpr);
    if (!line.isNull()) painter->drawPixmap(option.rect.topLeft(), line);

    _paint_rules(painter, option, index);
}
