#include "widgets/plot/plot_layout.h"

#include "widgets/plot/layer_draw.h"
#include "widgets/plot/plot.h"
#include "widgets/plot/view_box.h"

#include <qcustomplot.h>

#include <QElapsedTimer>
#include <QMenu>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <typeinfo>

namespace plot {

namespace {

// The surface's bottom paint buffer: an image rather than a pixmap, so that the dense
// drawing paths can blend into it directly (see PixelCanvas), and, while the surface's
// background is opaque, an opaque one filled with that colour, which reaches the screen as
// a plain copy instead of a blend of every pixel over a background filled first.
class ImageBuffer : public QCPAbstractPaintBuffer {
public:
    // `background` answers the surface's background colour when the buffer is cleared, and
    // `covered` the rectangles the drawing will fill with opaque colour first thing anyway
    // (those are left as they are).
    ImageBuffer(const QSize& size, double ratio, std::function<QColor()> background,
                std::function<QList<QRect>()> covered)
        : QCPAbstractPaintBuffer(size, ratio), background_(std::move(background)), covered_(std::move(covered)) {
        reallocateBuffer();
    }
    QCPPainter* startPainting() override { return new QCPPainter(&image_); }
    void draw(QCPPainter* painter) const override {
        if (painter && painter->isActive())
            painter->drawImage(0, 0, image_);
    }
    void clear(const QColor&) override {
        const QColor bg = background_();
        if (image_.format() != format_for(bg))
            reallocateBuffer();
        const QColor fill = bg.alpha() == 255 ? bg : QColor(Qt::transparent);
        const QList<QRect> covered = covered_();
        const int ratio = int(mDevicePixelRatio);
        if (covered.isEmpty() || ratio != mDevicePixelRatio) {
            image_.fill(fill);
            return;
        }
        QRegion rest(image_.rect());
        for (const QRect& r : covered)
            rest -= QRect(r.topLeft() * ratio, r.size() * ratio);
        // Filled as the image fills itself (whole rows of device pixels, no blending).
        QImage pixels(image_.bits(), image_.width(), image_.height(), image_.bytesPerLine(), image_.format());
        QPainter painter(&pixels);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : rest)
            painter.fillRect(r, fill);
    }
    bool opaque() const { return image_.format() == QImage::Format_RGB32; }
    QImage& image() { return image_; }

protected:
    void reallocateBuffer() override {
        setInvalidated();
        image_ = QImage(mSize * mDevicePixelRatio, format_for(background_()));
        image_.setDevicePixelRatio(mDevicePixelRatio);
    }

private:
    static QImage::Format format_for(const QColor& background) {
        return background.alpha() == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    }
    std::function<QColor()> background_;
    std::function<QList<QRect>()> covered_;
    QImage image_;
};

// The rectangle a text row draws in: its document is drawn on the GUI thread only.
std::optional<QRect> caller_only_place(QCPLayerable* item);

// The drawing surface: marks the user's drags and wheel turns so that view boxes can tell
// a manual pan or zoom from a programmatic range change, and paints into an ImageBuffer.
//
// It never draws into a buffer of no size (a dock collapsed to nothing, a tab not laid out
// yet, a row squeezed to no height): the library would then paint on a null image, which Qt
// refuses with a warning for every layer. While the surface has no size its replots are
// held, the library's own queued ones included, and it replots when it gets a size.
class Surface : public QCustomPlot {
public:
    explicit Surface(QWidget* parent) : QCustomPlot(parent) {
        // The library has queued a first replot; it runs only once the surface is drawable.
        hold();
        // The library creates its first buffer only when it has none.
        mPaintBuffers.clear();
        mPaintBuffers.append(QSharedPointer<QCPAbstractPaintBuffer>(
            new ImageBuffer(
                viewport().size(), bufferDevicePixelRatio(),
                [this] {
                    return mBackgroundBrush.style() == Qt::SolidPattern ? mBackgroundBrush.color()
                                                                        : QColor(Qt::transparent);
                },
                [this] { return opaque_backgrounds(); })));
    }

    bool drawable() const { return width() > 0 && height() > 0; }

    // Replots now when the surface has a size; otherwise holds every replot until it has.
    void replot_if_drawable(QCustomPlot::RefreshPriority priority) {
        if (!drawable()) {
            hold();
            return;
        }
        // A hidden surface resized meanwhile has its resize event still to come.
        if (viewport() != rect())
            setViewport(rect());
        release();
        replot_shared(priority);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        if (event->size().isEmpty()) {
            setViewport(rect());
            hold();
            return;
        }
        release();
        // Drawn again at the new size when it is next painted: a panel's layout can resize
        // a plot several times in one pass (each block shown, each row filled), and each
        // resize would otherwise draw every layer.
        QWidget::resizeEvent(event);
        setViewport(rect());
        replot_on_paint_ = true;
        update();
    }
    // The library makes every axis's ticks before it lays the plots out, so against the
    // axis lengths of the previous layout: after a resize (or the first layout) the ticks
    // would be spaced for a different width. When a plot's rectangle changed (or a text row
    // wrapped to another height), lay out again with ticks made for the lengths they are
    // drawn on.
    void updateLayout() override {
        for (int pass = 0; pass < 3; ++pass) {
            const QList<QRect> before = rects();
            QCustomPlot::updateLayout();
            if (rects() == before)
                break;
        }
    }
    void paintEvent(QPaintEvent*) override {
        if (replot_on_paint_) {
            replot_on_paint_ = false;
            replot_shared(rpQueuedRefresh, false);
        }
        QCPPainter painter(this);
        if (!painter.isActive())
            return;
        // An opaque bottom buffer covers the background that would be filled first.
        const auto* bottom = mPaintBuffers.isEmpty() ? nullptr : dynamic_cast<const ImageBuffer*>(mPaintBuffers.first().data());
        if (!(bottom && bottom->opaque()) && mBackgroundBrush.style() != Qt::NoBrush)
            painter.fillRect(mViewport, mBackgroundBrush);
        drawBackground(&painter);
        for (const QSharedPointer<QCPAbstractPaintBuffer>& buffer : mPaintBuffers)
            buffer->draw(&painter);
    }
    void wheelEvent(QWheelEvent* event) override {
        ViewBox::set_user_gesture(true);
        QCustomPlot::wheelEvent(event);
        ViewBox::set_user_gesture(false);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        ViewBox::set_user_gesture(event->buttons() != Qt::NoButton);
        QCustomPlot::mouseMoveEvent(event);
        ViewBox::set_user_gesture(false);
    }

private:
    // The rectangles plots fill with an opaque view colour before anything else is drawn
    // there (while every layer draws into the one buffer): the buffer need not clear them.
    QList<QRect> opaque_backgrounds() const {
        QList<QRect> out;
        if (mPaintBuffers.size() != 1)
            return out;
        for (const QCPLayer* layer : mLayers)
            if (layer->mode() != QCPLayer::lmLogical)
                return out;
        // Drawn through the clip its layer gives it: the viewport, shifted up a pixel.
        const QRect clip = mViewport & mViewport.translated(0, -1);
        for (QCPLayoutElement* e : plotLayout()->elements(true)) {
            auto* rect = e && typeid(*e) == typeid(QCPAxisRect) ? static_cast<QCPAxisRect*>(e) : nullptr;
            if (!rect || !rect->realVisibility() || !rect->background().isNull())
                continue;
            const QBrush brush = rect->backgroundBrush();
            if (brush.style() == Qt::SolidPattern && brush.color().alpha() == 255)
                out << (rect->rect() & clip);
        }
        return out;
    }

    // What the library's replot does, with the layers drawn by a few threads (see
    // draw_layers) when every layer draws into the one image buffer.
    // `refresh` false: the caller paints next (a replot from the paint event).
    void replot_shared(QCustomPlot::RefreshPriority priority, bool refresh = true) {
        auto* buffer = mPaintBuffers.size() == 1 ? dynamic_cast<ImageBuffer*>(mPaintBuffers.first().data()) : nullptr;
        const bool logical = std::all_of(mLayers.cbegin(), mLayers.cend(),
                                         [](const QCPLayer* l) { return l->mode() == QCPLayer::lmLogical; });
        if (!buffer || !logical || priority == rpQueuedReplot) {
            replot(priority);
            return;
        }
        if (mReplotting)  // a replot in progress (or held)
            return;
        mReplotting = true;
        mReplotQueued = false;
        replot_on_paint_ = false;  // drawn at the current size
        Q_EMIT beforeReplot();
        QElapsedTimer timer;
        timer.start();
        updateLayout();
        setupPaintBuffers();
        draw_layers(mLayers, buffer->image(), caller_only_place, drawing_threads());
        for (const QSharedPointer<QCPAbstractPaintBuffer>& b : mPaintBuffers)
            b->setInvalidated(false);
        if (refresh) {
            if ((priority == rpRefreshHint && mPlottingHints.testFlag(QCP::phImmediateRefresh)) ||
                priority == rpImmediateRefresh)
                repaint();
            else
                update();
        }
        mReplotTime = double(timer.nsecsElapsed()) * 1e-6;
        mReplotTimeAverage = qFuzzyIsNull(mReplotTimeAverage) ? mReplotTime : mReplotTimeAverage * 0.9 + mReplotTime * 0.1;
        Q_EMIT afterReplot();
        mReplotting = false;
    }

    // The library skips a replot while it believes one is running: that flag holds them.
    void hold() {
        if (!held_ && !mReplotting) {
            held_ = true;
            mReplotting = true;
        }
    }
    void release() {
        if (held_) {
            held_ = false;
            mReplotting = false;
        }
    }
    // Every element's rectangle and height floor: a text row that wrapped to a new height
    // in a pass asks for one more.
    QList<QRect> rects() const {
        QList<QRect> out;
        for (QCPLayoutElement* e : plotLayout()->elements(true))
            if (e)
                out << e->rect() << QRect(QPoint(), e->minimumSize());
        return out;
    }
    bool held_ = false;
    bool replot_on_paint_ = false;
};

// A left-justified rich-text row. A text wider than the row wraps where its markup lets it
// (the row grows a line), so nothing is cut at the plot's right edge.
class RichLabel : public QCPLayoutElement {
public:
    explicit RichLabel(QCustomPlot* cp) : QCPLayoutElement(cp) {
        doc_.setDocumentMargin(2);
        doc_.setDefaultFont(cp->font());
        set_html(QString());
    }
    void set_html(const QString& html) {
        doc_.setHtml(html.isEmpty() ? QStringLiteral("&nbsp;") : html);
        fit();
    }
    QString plain() const { return doc_.toPlainText().trimmed(); }
    // Whether the whole text shows within the row's width.
    bool fits() const { return mRect.width() <= 0 || doc_.size().width() <= mRect.width() + 0.5; }

    void update(UpdatePhase phase) override {
        QCPLayoutElement::update(phase);
        // The row has its width now: its height follows the lines the text wraps to, laid
        // out by the surface's next pass.
        if (phase == upLayout)
            fit();
    }

protected:
    void draw(QCPPainter* painter) override {
        painter->save();
        painter->translate(mRect.topLeft());
        doc_.drawContents(painter, QRectF(0, 0, mRect.width(), mRect.height()));
        painter->restore();
    }

private:
    void fit() {
        // Setting a width lays the whole document out again, even the same width.
        const double width = mRect.width() > 0 ? double(mRect.width()) : -1.0;
        if (doc_.textWidth() != width)
            doc_.setTextWidth(width);
        const int h = static_cast<int>(std::ceil(doc_.size().height()));
        if (minimumSize().height() != h || maximumSize().height() != h) {
            setMinimumSize(0, h);
            setMaximumSize(QWIDGETSIZE_MAX, h);
        }
    }
    QTextDocument doc_;
};

std::optional<QRect> caller_only_place(QCPLayerable* item) {
    if (auto* label = dynamic_cast<RichLabel*>(item))
        return label->rect();
    return std::nullopt;
}

}  // namespace

PlotLayout::PlotLayout(QWidget* parent) : QWidget(parent) {
    cp_ = new Surface(this);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(cp_);
    cp_->plotLayout()->clear();  // drops the default plot and legend
    cp_->plotLayout()->setRowSpacing(0);
    cp_->setAutoAddPlottableToLegend(false);
    cp_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    cp_->setNoAntialiasingOnDrag(false);
    cp_->setNotAntialiasedElements(QCP::aeFills);
    cp_->setPlottingHint(QCP::phCacheLabels, true);
    cp_->setPlottingHint(QCP::phFastPolylines, true);
    // Nothing here draws on the library's separately buffered top layer; drawn into the
    // main buffer it costs no extra full-size clear and blend on every repaint.
    if (QCPLayer* overlay = cp_->layer(QStringLiteral("overlay")))
        overlay->setMode(QCPLayer::lmLogical);
    margins_ = new QCPMarginGroup(cp_);
    z_layers_[0.0] = cp_->layer(QStringLiteral("main"));
    cp_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cp_, &QWidget::customContextMenuRequested, this, &PlotLayout::show_menu);
    connect(cp_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) { Q_EMIT scene_mouse_moved(e->position()); });
    connect(cp_, &QCustomPlot::mousePress, this, [this](QMouseEvent* e) {
        press_pos_ = e->position();
        pressed_ = true;
    });
    connect(cp_, &QCustomPlot::mouseRelease, this, [this](QMouseEvent* e) {
        if (pressed_ && (e->position() - press_pos_).manhattanLength() < 4)
            Q_EMIT scene_mouse_clicked(e->position(), e->button());
        pressed_ = false;
    });
    cp_->installEventFilter(this);
    connect(cp_, &QCustomPlot::afterLayout, this, [this] {
        for (Plot* p : plots_)
            p->after_layout();
        Q_EMIT laid_out();
    });
}

PlotLayout::~PlotLayout() {
    // Plots (and their items) go before the surface that holds them.
    for (Plot* p : plots_) {
        QCPAxisRect* rect = in_layout(p) ? nullptr : p->native();  // taken out: ours to delete
        delete p;
        delete rect;
    }
    plots_.clear();
}

QWidget* PlotLayout::canvas() const { return cp_; }

Plot* PlotLayout::add_plot(int row) {
    auto* rect = new QCPAxisRect(cp_, true);
    // The rectangle paints the view's background: it goes on the bottom layer, under every
    // item layer, or an opaque view colour would hide items placed below depth 0 (fills).
    rect->setLayer(QStringLiteral("background"));
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins_);
    auto* p = new Plot(this, rect);
    plots_.push_back(p);
    rows_[row].plot = p;
    rebuild();
    return p;
}

LabelItem* PlotLayout::add_label(int row) {
    auto label = std::unique_ptr<LabelItem>(new LabelItem(this));
    LabelItem* raw = label.get();
    labels_.push_back(std::move(label));
    rows_[row].label = raw;
    rebuild();
    return raw;
}

void PlotLayout::take(Plot* plot) {
    for (auto& [row, r] : rows_)
        if (r.plot == plot)
            r.plot = nullptr;
    rebuild();
}

void PlotLayout::put(Plot* plot, int row) {
    for (auto& [r, entry] : rows_)
        if (entry.plot == plot)
            entry.plot = nullptr;
    rows_[row].plot = plot;
    rebuild();
}

void PlotLayout::delete_plot(Plot* plot) {
    const bool inside = in_layout(plot);
    take(plot);
    plots_.erase(std::remove(plots_.begin(), plots_.end(), plot), plots_.end());
    QCPAxisRect* rect = plot->native();
    delete plot;
    Q_UNUSED(inside);
    delete rect;
    rebuild();
}

bool PlotLayout::in_layout(const Plot* plot) const { return row_of(plot) >= 0; }

int PlotLayout::row_of(const Plot* plot) const {
    for (const auto& [row, r] : rows_)
        if (r.plot == plot)
            return row;
    return -1;
}

bool PlotLayout::row_occupied(int row) const {
    auto it = rows_.find(row);
    return it != rows_.end() && (it->second.plot || it->second.label);
}

void PlotLayout::set_row_stretch(int row, double factor) {
    rows_[row].stretch = factor;
    rebuild();
}

double PlotLayout::row_stretch(int row) const {
    auto it = rows_.find(row);
    return it == rows_.end() ? 1.0 : it->second.stretch;
}

void PlotLayout::set_background(const QColor& colour) {
    cp_->setBackground(QBrush(colour));
    request_replot();
}

void PlotLayout::rebuild() {
    QCPLayoutGrid* grid = cp_->plotLayout();
    // Take every element out without deleting it, then lay the occupied rows in order.
    for (int i = grid->elementCount() - 1; i >= 0; --i)
        if (grid->elementAt(i))
            grid->takeAt(i);
    grid->simplify();
    int k = 0;
    QList<double> stretch;
    for (auto& [row, r] : rows_) {
        QCPLayoutElement* el = r.plot ? static_cast<QCPLayoutElement*>(r.plot->native())
                                      : (r.label ? r.label->native() : nullptr);
        if (!el)
            continue;
        grid->addElement(k, 0, el);
        stretch << std::max(r.stretch, 0.001);
        ++k;
    }
    if (k > 0)
        grid->setRowStretchFactors(stretch);
    request_replot();
}

void PlotLayout::replot() {
    replot_queued_ = false;
    // Without a size the surface replots when it gets one (its resize does).
    static_cast<Surface*>(cp_)->replot_if_drawable(QCustomPlot::rpImmediateRefresh);
}

void PlotLayout::request_replot() {
    // Queued here rather than in the library, so that the surface's size is looked at when
    // the replot runs, not when it was asked for.
    if (replot_queued_)
        return;
    replot_queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!replot_queued_)
                return;
            replot_queued_ = false;
            static_cast<Surface*>(cp_)->replot_if_drawable(QCustomPlot::rpRefreshHint);
        },
        Qt::QueuedConnection);
}

bool PlotLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cp_ && event->type() == QEvent::Leave)
        Q_EMIT scene_mouse_left();
    return QWidget::eventFilter(watched, event);
}

void PlotLayout::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

QCPLayer* PlotLayout::layer_for_z(double z) {
    auto found = z_layers_.find(z);
    if (found != z_layers_.end())
        return found->second;
    const QString name = QStringLiteral("z%1").arg(z);
    auto above = z_layers_.upper_bound(z);
    if (above != z_layers_.end())
        cp_->addLayer(name, above->second, QCustomPlot::limBelow);
    else
        cp_->addLayer(name, std::prev(above)->second, QCustomPlot::limAbove);
    QCPLayer* layer = cp_->layer(name);
    z_layers_[z] = layer;
    return layer;
}

void PlotLayout::show_menu(const QPoint& pos) {
    for (Plot* p : plots_) {
        if (!p->contains_scene_pos(pos))
            continue;
        ViewBox* vb = p->view_box();
        // Over the right axis the right view box answers.
        if (p->right_view_box() && pos.x() > p->native()->rect().right())
            vb = p->right_view_box();
        if (!vb->menu_enabled())
            return;
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("View all"), this, [vb] { vb->fit_all(); });
        ++menus_shown_;
        menu->popup(cp_->mapToGlobal(pos));
        return;
    }
}

LabelItem::LabelItem(PlotLayout* layout) : layout_(layout), element_(new RichLabel(layout->native())) {}

LabelItem::~LabelItem() = default;  // the surface owns the element while it is laid out

void LabelItem::set_html(const QString& html) {
    html_ = html;
    static_cast<RichLabel*>(element_)->set_html(html);
    layout_->request_replot();
}

QString LabelItem::plain_text() const { return static_cast<RichLabel*>(element_)->plain(); }

bool LabelItem::fits() const { return static_cast<RichLabel*>(element_)->fits(); }

QCPLayoutElement* LabelItem::native() const { return element_; }

}  // namespace plot
