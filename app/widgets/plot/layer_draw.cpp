#include "widgets/plot/layer_draw.h"

#include <qcustomplot.h>

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <memory>
#include <numeric>
#include <typeinfo>
#include <vector>

namespace plot {

namespace {

// The library's drawing entry points of an item, which its header declares protected.
struct LayerableAccess : QCPLayerable {
    static constexpr auto draw = &LayerableAccess::draw;
    static constexpr auto clip_rect = &LayerableAccess::clipRect;
    static constexpr auto antialiasing = &LayerableAccess::applyDefaultAntialiasingHint;
};

// One item as its layer draws it: in a state of its own, clipped to its clip rectangle
// (the library's layers shift it up by a pixel), with its antialiasing.
void draw_item(QCPPainter* painter, QCPLayerable* item, const QRect& clip) {
    painter->save();
    painter->setClipRect(clip);
    (item->*LayerableAccess::antialiasing)(painter);
    (item->*LayerableAccess::draw)(painter);
    painter->restore();
}

struct Entry {
    QCPLayerable* item;
    QRect clip;
    QRect footprint;  // every pixel the item can touch
    bool caller;      // must be drawn on the calling thread
};

enum class Kind { Nothing, Within, Anywhere };

struct Place {
    Kind kind = Kind::Anywhere;
    QRect rect;
    bool caller = false;
};

// Where a grid's lines can go: across its plot rectangle, between its outermost lines.
Place grid_place(QCPGrid* grid, const QRect& clip) {
    auto* axis = qobject_cast<QCPAxis*>(grid->parentLayerable());
    if (!axis || !axis->axisRect() || grid->subGridVisible())
        return {};
    double lo = INFINITY, hi = -INFINITY;
    auto add = [&](double v) {
        const double px = axis->coordToPixel(v);
        lo = std::min(lo, px);
        hi = std::max(hi, px);
    };
    for (double t : axis->tickVector())
        add(t);
    if (grid->zeroLinePen().style() != Qt::NoPen)
        add(0.0);
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return {};
    const double width = std::max({grid->pen().widthF(), grid->zeroLinePen().widthF(), 1.0});
    const int pad = int(std::ceil(width)) + 2;
    const QRect r = axis->axisRect()->rect();
    const int a = int(std::floor(lo)) - pad, b = int(std::ceil(hi)) + pad;
    const QRect lines = axis->orientation() == Qt::Horizontal
                            ? QRect(QPoint(a, r.top() - pad), QPoint(b, r.bottom() + pad))
                            : QRect(QPoint(r.left() - pad, a), QPoint(r.right() + pad, b));
    return {Kind::Within, lines & clip, false};
}

Place place_of(QCPLayerable* item, const QRect& clip, const CallerOnly& caller_only) {
    Place p;
    if (const auto rect = caller_only(item)) {
        p = {Kind::Within, *rect & clip, true};
    } else if (typeid(*item) == typeid(QCPLayoutGrid) || typeid(*item) == typeid(QCPLayoutInset)) {
        return {Kind::Nothing, QRect(), false};  // a bare layout draws nothing itself
    } else if (typeid(*item) == typeid(QCPAxisRect)) {
        p = {Kind::Within, static_cast<QCPAxisRect*>(item)->rect() & clip, false};  // its background
    } else if (typeid(*item) == typeid(QCPGrid)) {
        p = grid_place(static_cast<QCPGrid*>(item), clip);
    } else if (dynamic_cast<QCPGraph*>(item) || dynamic_cast<QCPBars*>(item)) {
        p = {Kind::Within, clip, false};  // a plottable is clipped to its plot rectangle
    } else if (auto* line = dynamic_cast<QCPAbstractItem*>(item);
               line && (typeid(*item) == typeid(QCPItemStraightLine) || typeid(*item) == typeid(QCPItemRect)) &&
               line->clipToAxisRect() && line->clipAxisRect()) {
        p = {Kind::Within, clip, false};
    }
    // An item whose pixels are not known (or that would draw none, clipped away) is drawn in
    // order on the calling thread.
    if (p.kind == Kind::Within && p.rect.isEmpty())
        return {};
    return p;
}

QThreadPool* pool() {
    static QPointer<QThreadPool> pool;
    if (!pool && QCoreApplication::instance()) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("plot drawing"));
        pool->setMaxThreadCount(drawing_threads() - 1);
        pool->setExpiryTimeout(-1);  // kept: a replot after a quiet spell starts no threads
    }
    return pool;
}

// Draws the gathered entries: groups of meeting footprints, each on one thread.
void flush(std::vector<Entry>& entries, QImage& image, int threads) {
    if (entries.empty())
        return;
    // Groups: footprints joined while any two of different groups meet.
    const int n = int(entries.size());
    std::vector<int> group(static_cast<std::size_t>(n));
    std::iota(group.begin(), group.end(), 0);
    auto root = [&group](int i) {
        while (group[std::size_t(i)] != i)
            i = group[std::size_t(i)];
        return i;
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            if (root(i) != root(j) && entries[std::size_t(i)].footprint.intersects(entries[std::size_t(j)].footprint))
                group[std::size_t(root(i))] = root(j);
    struct Job {
        std::vector<const Entry*> entries;
        bool caller = false;
    };
    std::vector<Job> jobs;
    std::vector<int> job_of(static_cast<std::size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        const int r = root(i);
        if (job_of[std::size_t(r)] < 0) {
            job_of[std::size_t(r)] = int(jobs.size());
            jobs.emplace_back();
        }
        Job& job = jobs[std::size_t(job_of[std::size_t(r)])];
        job.entries.push_back(&entries[std::size_t(i)]);
        job.caller = job.caller || entries[std::size_t(i)].caller;
    }
    auto run = [&image](const Job& job) {
        // A painter of its own on the same pixels: the jobs' footprints never meet.
        QImage view(image.bits(), image.width(), image.height(), image.bytesPerLine(), image.format());
        view.setDevicePixelRatio(image.devicePixelRatio());
        QCPPainter painter(&view);
        for (const Entry* e : job.entries)
            draw_item(&painter, e->item, e->clip);
    };
    QThreadPool* workers = threads > 1 && jobs.size() > 1 ? pool() : nullptr;
    if (!workers) {
        for (const Job& job : jobs)
            run(job);
        entries.clear();
        return;
    }
    // The calling thread keeps the jobs that must stay on it and the largest of the others,
    // and then takes over every job no worker has started yet: on a busy machine a worker
    // may wake late, and the replot never waits for one that has not begun.
    int largest = -1;
    for (int j = 0; j < int(jobs.size()); ++j)
        if (!jobs[std::size_t(j)].caller &&
            (largest < 0 || jobs[std::size_t(j)].entries.size() > jobs[std::size_t(largest)].entries.size()))
            largest = j;
    // A worker that wakes after its job was taken over touches nothing but its ticket.
    struct Ticket {
        std::atomic<bool> taken{false};
        const Job* job = nullptr;
        std::atomic<int>* left = nullptr;
        const std::function<void(const Job&)>* run = nullptr;
    };
    const std::function<void(const Job&)> draw_job = run;
    std::atomic<int> left{0};
    std::vector<const Job*> mine;
    std::vector<std::shared_ptr<Ticket>> theirs;
    for (int j = 0; j < int(jobs.size()); ++j) {
        if (jobs[std::size_t(j)].caller || j == largest) {
            mine.push_back(&jobs[std::size_t(j)]);
            continue;
        }
        auto ticket = std::make_shared<Ticket>();
        ticket->job = &jobs[std::size_t(j)];
        ticket->left = &left;
        ticket->run = &draw_job;
        theirs.push_back(std::move(ticket));
    }
    left = int(theirs.size());
    auto finish = [](std::atomic<int>* counter) {
        if (counter->fetch_sub(1) == 1)
            counter->notify_all();
    };
    for (const auto& ticket : theirs)
        workers->start([ticket, finish] {
            if (ticket->taken.exchange(true))
                return;
            (*ticket->run)(*ticket->job);
            finish(ticket->left);
        });
    for (const Job* job : mine)
        run(*job);
    for (const auto& ticket : theirs)
        if (!ticket->taken.exchange(true)) {
            run(*ticket->job);
            finish(&left);
        }
    // What is left to wait for is being drawn right now.
    for (int now = left.load(); now != 0; now = left.load())
        left.wait(now);
    entries.clear();
}

}  // namespace

int drawing_threads() { return std::clamp(QThread::idealThreadCount(), 1, 4); }

void draw_layers(const QList<QCPLayer*>& layers, QImage& image, const CallerOnly& caller_only, int threads) {
    std::vector<Entry> pending;
    for (QCPLayer* layer : layers) {
        // The layer's painter for items drawn in order on this thread; it ends before any
        // gathered drawing runs.
        std::unique_ptr<QCPPainter> painter;
        for (QCPLayerable* item : layer->children()) {
            if (!item->realVisibility())
                continue;
            const QRect clip = (item->*LayerableAccess::clip_rect)().translated(0, -1);
            const Place place = place_of(item, clip, caller_only);
            if (place.kind == Kind::Nothing)
                continue;
            if (place.kind == Kind::Within) {
                pending.push_back({item, clip, place.rect, place.caller});
                continue;
            }
            if (!pending.empty()) {
                painter.reset();
                flush(pending, image, threads);
            }
            if (!painter)
                painter = std::make_unique<QCPPainter>(&image);
            draw_item(painter.get(), item, clip);
        }
    }
    flush(pending, image, threads);
}

}  // namespace plot
