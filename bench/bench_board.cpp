// A standard board under load: BoardModel::set_rows with 5,000 rows of 12 columns followed
// by the first full paint of a 1,100 x 800 px view (target: under 50 ms together), and a
// repaint after scrolling (target: under 8 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include "core/palette.h"
#include "widgets/board_model.h"
#include "widgets/table_view.h"

namespace {

ColumnSpecs board_columns()
{
    ColumnSpecs columns{ColumnSpec{QStringLiteral("c0"), QStringLiteral("Name")}};
    for (int c = 1; c < 12; ++c) {
        ColumnSpec spec{QStringLiteral("c%1").arg(c), QStringLiteral("Col %1").arg(c)};
        spec.align = QStringLiteral("right");
        spec.updown = c % 3 == 0;
        columns.append(spec);
    }
    return columns;
}

BoardEntries board_rows(int count)
{
    BoardEntries rows;
    rows.reserve(count + count / 50);
    for (int r = 0; r < count; ++r) {
        if (r % 50 == 0) rows.append(SectionRow{QStringLiteral("Group %1").arg(r / 50), QStringLiteral("avg +0.42%")});
        BoardRow row;
        row.set(QStringLiteral("c0"), QStringLiteral("Security %1").arg(r));
        for (int c = 1; c < 12; ++c) row.set(QStringLiteral("c%1").arg(c), (r * 37 + c * 101) % 20000 / 100.0 - 50.0);
        row.set(QStringLiteral("command"), QStringLiteral("SEC%1 DES").arg(r));
        rows.append(row);
    }
    return rows;
}

// Paints the whole view, as the window system would on first expose.
void paint(QTableView& view, QImage& target)
{
    QPainter painter(&target);
    view.render(&painter);
}

void BM_SetRowsAndFirstPaint(benchmark::State& state)
{
    const BoardEntries rows = board_rows(5000);
    QImage target(1100, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        BoardModel model(board_columns());
        QTableView* view = make_table_view(&model);
        view->resize(1100, 800);
        model.set_rows(rows);
        QCoreApplication::processEvents();  // the coalesced re-hug
        paint(*view, target);
        benchmark::DoNotOptimize(target.bits());
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SetRowsAndFirstPaint)->Unit(benchmark::kMillisecond);

// A wheel step (three rows) on a shown board: the window scrolls its pixels and paints the
// rows that come into view.
void BM_ScrollRepaint(benchmark::State& state)
{
    BoardModel model(board_columns());
    std::unique_ptr<QTableView> view(make_table_view(&model));
    view->setMaximumWidth(QWIDGETSIZE_MAX);
    view->resize(1100, 800);
    model.set_rows(board_rows(5000));
    view->show();
    QCoreApplication::processEvents();
    QScrollBar* bar = view->verticalScrollBar();
    int position = 0;
    for (auto _ : state) {
        position = position + 3 > bar->maximum() ? 0 : position + 3;
        bar->setValue(position);
        QCoreApplication::processEvents();  // the window's update: scrolled pixels, new rows painted
    }
}
BENCHMARK(BM_ScrollRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    init_theme();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
