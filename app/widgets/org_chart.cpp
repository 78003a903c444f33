/*
 * Paints a board of linked boxes that the user can pan, zoom, fold, select and open, and renders
 * the same board to an image. set_board stores the nodes and drops the layout; board() computes it
 * on the next read, in world units, and paint_box caches the texts of each box per tier beside it.
 * pan_ and zoom_ are the camera: a world point is scaled by zoom_ and then moved by pan_, and hit
 * testing goes the other way. Input handlers stop a running camera animation before they move the
 * camera, since its next step would overwrite their change.
 */
#include "widgets/org_chart.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

using org_chart::Board;
using org_chart::Placed;

namespace {

// Indexed by tier and given in world units. The tier rises as the zoom falls, so heavier pens make
// up for the smaller scale: a pen of 5.0 at zoom 0.2 is one pixel wide.
constexpr std::array<double, 3> BASE_WEIGHT{1.4, 2.5, 5.0};  // connector pen per tier
constexpr std::array<double, 3> BORDER{1.0, 2.0, 3.0};       // box border per tier
constexpr QSize MIN_VIEWPORT(280, 200);

// A factor on the tier's base pen: a majority edge at tier 0 is 1.4 * 2.1 = 2.94 wide, while an
// edge with another or no name keeps 1.4.
double edge_mult(const QString& edge)
{
    if (edge == QLatin1String("majority")) return 2.1;
    if (edge == QLatin1String("third")) return 1.45;
    return 1.0;
}

// The board's colours, parsed once: the palette is fixed for the life of the process.
struct Colours {
    QColor black, panel, section, section_rule, hover, rule_anchor, amber, amber_dim, muted, white, dim_text,
        series_dim, grid;
    QColor edge_bright, t2_ground, mini_majority;  // of the light or the dark mode
};

const Colours& colours()
{
    // A local static reads MODE and the palette at first use, not during static initialisation,
    // whose order across source files is not fixed. The values follow the declaration order of
    // Colours; two swapped entries would still compile and swap their colours.
    static const Colours c = [] {
        const bool dark = MODE != QLatin1String("light");
        return Colours{QColor(BLACK),      QColor(PANEL_BG),   QColor(SECTION_BG),
                       QColor(SECTION_RULE), QColor(HOVER_BG), QColor(RULE_ANCHOR),
                       QColor(AMBER),      QColor(AMBER_DIM),  QColor(MUTED),
                       QColor(WHITE),      QColor(DIM_TEXT),   QColor(SERIES_DIM),
                       QColor(GRID),       QColor(dark ? "#686868" : "#8b8474"),
                       QColor(dark ? "#161616" : "#efeadc"),
                       dark ? QColor(UP_GREEN).darker(200) : QColor(UP_GREEN)};
    }();
    return c;
}

QFont sized(const QFont& base, int pixels, bool bold)
{
    QFont f = base;
    // A pixel size replaces the size of the base font, so these fonts take the widget font's
    // family but do not grow with it.
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The text on one line when it fits; else as many words as fit on the first line (the first
// word always) and the rest, elided, on the second.
QStringList wrap_two(const QString& text, const QFontMetrics& fm, int room)
{
    if (fm.horizontalAdvance(text) <= room) return {text};
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = text.split(space, Qt::SkipEmptyParts);
    if (words.isEmpty()) return {fm.elidedText(text, Qt::ElideRight, room)};
    QString first = words.front();
    // With room for "Alpha Beta" only, "Alpha Beta Gamma" stops at i = 2, and the lines become
    // "Alpha Beta" and "Gamma".
    qsizetype i = 1;
    for (; i < words.size(); ++i) {
        const QString longer = first + QLatin1Char(' ') + words.at(i);
        if (fm.horizontalAdvance(longer) > room) break;
        first = longer;
    }
    // Reached by a single word that is too wide, or by text that was too wide only through its
    // extra spaces. No word is left for a second line either way.
    if (i == words.size()) return {fm.elidedText(text, Qt::ElideRight, room)};
    // The first word is taken without measuring it, so the first line may need eliding as well.
    return {fm.elidedText(first, Qt::ElideRight, room),
            fm.elidedText(words.mid(i).join(QLatin1Char(' ')), Qt::ElideRight, room)};
}

}  // namespace

// The fonts of the three tiers, all from the widget's font.
struct OrgChart::Fonts {
    QFont regular, bold;
    QFont t1_title, t1_pct;
    QFont t2_focal, t2_pct, t2_title;
    double bold_ascent = 0, bold_line = 0, digit = 1;

    explicit Fonts(const QFont& base)
        : regular(base), bold(base), t1_title(sized(base, 19, true)), t1_pct(sized(base, 20, true)),
          t2_focal(sized(base, 26, true)), t2_pct(sized(base, 38, true)), t2_title(sized(base, 15, false))
    {
        // Set before fb is built, because font metrics describe the font as it was when they were
        // made.
        bold.setBold(true);
        const QFontMetricsF fb(bold);
        bold_ascent = fb.ascent();
        bold_line = fb.lineSpacing();
        // The smallest gap paint_box leaves between the stake and the value; the floor keeps a gap
        // even if the font reports no width for "0".
        digit = std::max(1.0, QFontMetricsF(regular).horizontalAdvance(QLatin1Char('0')));
    }
};

// One painted text: where its baseline starts, in world units, and its extent.
struct Run {
    QPointF at;
    QString text;
    QColor colour;
    // Points into OrgChart::Fonts, so cached runs must be dropped whenever the fonts are.
    const QFont* font = nullptr;
    double width = 0, ascent = 0;
};

// Text shorter than this on screen (pixels) cannot be read; it is drawn as a faint bar of its
// colour and length instead, which keeps a far view's stake colours and costs no glyphs.
constexpr double LEGIBLE_PX = 4.0;

Run make_run(QPointF at, QString text, QColor colour, const QFont* font)
{
    const QFontMetricsF fm(*font);
    // Measured before the return: braces are evaluated left to right, so a width taken inside them
    // would measure a text already moved away.
    const double width = fm.horizontalAdvance(text);
    return Run{at, std::move(text), std::move(colour), font, width, fm.ascent()};
}

// A box's texts at each tier, laid out on first paint at that tier and kept with the layout.
struct OrgChart::Content {
    // An unset tier has not been laid out yet. A set but empty list is a finished layout without
    // text, which paint_box does not build again.
    std::array<std::optional<std::vector<Run>>, 3> tiers;
};

OrgChart::OrgChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("orgChart"));
    // Without tracking Qt reports moves only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(MIN_VIEWPORT);
    setCursor(Qt::OpenHandCursor);
    // Qt no longer clears the background, so paintEvent has to cover the whole widget, as its
    // first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);

    animation_ = new QVariantAnimation(this);
    animation_->setObjectName(QStringLiteral("orgChartCamera"));
    animation_->setDuration(ANIM_MS);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    // One animation from 0 to 1 serves all camera moves, with t blending the two stored cameras:
    // from zoom 1.0 to 0.5, t = 0.5 gives 0.75. The end points are read at each step, so they can
    // change on the way.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        pan_ = anim_from_.pan + (anim_to_.pan - anim_from_.pan) * t;
        zoom_ = anim_from_.zoom + (anim_to_.zoom - anim_from_.zoom) * t;
        update();
    });
}

OrgChart::~OrgChart() = default;

// ---------------------------------------------------------------------------------------
// Board content

void OrgChart::set_board(OrgNodePtr focus, OrgNodes owners, OrgNodes holdings, const QString& caption_top,
                         const QString& caption_bottom, const QVariant& board_key)
{
    // Compared before the members are overwritten. A new key means another board, so folds,
    // selection and camera start over; the same key means new data for the same board, which keeps
    // the expanded chips and the camera and matches the selection to the new nodes.
    const bool rekey = board_key != board_key_;
    const bool was_empty = !focus_;
    board_key_ = board_key;
    focus_ = std::move(focus);
    owners_ = std::move(owners);
    holdings_ = std::move(holdings);
    caption_top_ = caption_top;
    caption_bottom_ = caption_bottom;
    // Must come before rebind_selection, which searches board() and would otherwise find the old
    // nodes.
    drop_layout();
    hover_.reset();
    if (rekey) {
        folding_.expanded.clear();
        if (selected_) {
            selected_.reset();
            Q_EMIT node_selected(nullptr);
        }
        // From an empty board there is nothing to travel from: the new one shows at home at once.
        if (was_empty) {
            stop_animation();
            const OrgCamera home = home_camera();
            pan_ = home.pan;
            zoom_ = home.zoom;
        } else {
            move_to(home_camera());
        }
        // Records the size this home position was computed for, so that resizeEvent can tell
        // whether the camera is still there or on its way.
        home_for_ = size();
    } else {
        rebind_selection();
    }
    update();
}

// The invalid key differs from that of a keyed board, so clearing takes the path that also resets
// folds, selection and camera.
void OrgChart::clear() { set_board(nullptr, {}, {}, {}, {}, QVariant()); }

void OrgChart::set_folding(bool enabled)
{
    if (enabled == folding_.enabled) return;
    folding_.enabled = enabled;
    folding_.expanded.clear();
    drop_layout();
    update();
}

void OrgChart::set_fold_threshold(double threshold)
{
    if (threshold == folding_.threshold) return;
    folding_.threshold = threshold;
    // Expansions made under the old threshold are forgotten, so the new layout starts with no chip
    // expanded.
    folding_.expanded.clear();
    drop_layout();
    update();
}

void OrgChart::toggle_chip(const QString& path)
{
    // remove tells whether the path was in the set, so one call both tests and folds; a path it
    // did not find is inserted, which expands the chip.
    if (!folding_.expanded.remove(path)) folding_.expanded.insert(path);
    drop_layout();
    update();
}

const Board& OrgChart::board() const
{
    // Computed on demand, so several changes before the next read cost one layout. The reference,
    // and pointers to boxes in it, hold only until the next drop_layout.
    if (!board_) {
        board_ = org_chart::compute_board(focus_, owners_, holdings_, folding_, org_chart::metrics_for(font()));
        // content_ has one slot per box at the same index; paint_box relies on both having the
        // same length.
        content_.clear();
        content_.resize(board_->boxes.size());
    }
    return *board_;
}

void OrgChart::drop_layout()
{
    board_.reset();
    content_.clear();
}

void OrgChart::set_selected(OrgNodePtr node)
{
    // Nodes are compared by identity, so a click on the box already selected raises no second
    // signal.
    if (node == selected_) return;
    selected_ = std::move(node);
    Q_EMIT node_selected(selected_);
    update();
}

void OrgChart::rebind_selection()
{
    if (!selected_) return;
    // New data may bring new node objects, so the selection is looked up by what it says. The key
    // alone is not enough: two nodes without one compare equal, and only the title tells them
    // apart. The first match wins, and listeners hear of it only if the object changed; without a
    // match they get null.
    const std::optional<QString> key = selected_->key;
    const QString title = selected_->title;
    for (const Placed& box : board().boxes) {
        if (box.chip() || box.node->key != key || box.node->title != title) continue;
        if (box.node != selected_) {
            selected_ = box.node;
            Q_EMIT node_selected(selected_);
        }
        return;
    }
    selected_.reset();
    Q_EMIT node_selected(nullptr);
}

void OrgChart::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange) {
        // The cached runs point into the fonts and the box sizes come from the font's metrics, so
        // both go together. Keeping the runs would leave them with pointers to destroyed fonts.
        fonts_.reset();
        drop_layout();
        update();
    }
    QWidget::changeEvent(e);
}

// ---------------------------------------------------------------------------------------
// Camera

QSizeF OrgChart::viewport() const
{
    // The floor of 280 by 200 keeps fit_camera from deriving a zoom from a widget that has almost
    // no size yet.
    return QSizeF(std::max(width(), MIN_VIEWPORT.width()), std::max(height(), MIN_VIEWPORT.height()));
}

OrgCamera OrgChart::home_camera() const { return home_camera_for(size()); }

OrgCamera OrgChart::home_camera_for(QSize size) const
{
    const QSizeF v(std::max(size.width(), MIN_VIEWPORT.width()), std::max(size.height(), MIN_VIEWPORT.height()));
    // pan is where the world origin appears on screen, so home puts the origin halfway across and
    // at HOME_Y of the height, at 100 %. A widget 800 wide gets a pan x of 400.
    return {QPointF(v.width() / 2, v.height() * HOME_Y), 1.0};
}

void OrgChart::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (!home_for_) return;
    // The test needs the home of the old size: the camera was placed for that one and could not
    // match the new one yet.
    const OrgCamera old_home = home_camera_for(*home_for_);
    const auto at = [](const OrgCamera& a, const OrgCamera& b) { return a.pan == b.pan && a.zoom == b.zoom; };
    // While the camera travels, its present position lies somewhere between the end points, so the
    // destination is compared instead. Exact equality works because an untouched camera holds the
    // very values home_camera_for computes again for the old size.
    const bool moving = animation_->state() != QAbstractAnimation::Stopped;
    if (moving ? !at(anim_to_, old_home) : !at(camera(), old_home)) {
        home_for_.reset();  // the user has moved it: it keeps its pan and zoom
        return;
    }
    home_for_ = size();
    if (moving) {
        // Only the destination changes; the running animation heads for it from its next step,
        // without a restart.
        anim_to_ = home_camera();
    } else {
        const OrgCamera home = home_camera();
        pan_ = home.pan;
        zoom_ = home.zoom;
        update();
    }
}

double OrgChart::caption_band() const
{
    // The height the captions take from the fitted board. Two captions with a line spacing of 16
    // need MARGIN + 2 * 16 + 4, and no captions need nothing, not even the margin.
    const int n = int(!caption_top_.isEmpty()) + int(!caption_bottom_.isEmpty());
    if (n == 0) return 0;
    return MARGIN + n * QFontMetricsF(font()).lineSpacing() + 4;
}

OrgCamera OrgChart::fit_camera() const
{
    const Board& b = board();
    if (b.boxes.empty()) return home_camera();
    const QRectF padded = b.bounds.adjusted(-FIT_PAD, -FIT_PAD, FIT_PAD, FIT_PAD);
    const QSizeF v = viewport();
    const double band = caption_band();
    // The floor keeps the zoom positive when the captions need more height than there is.
    const double avail = std::max(v.height() - band, 1.0);
    // A small board is not enlarged past 100 %, and Z_MIN has the last word, so a very large board
    // may still overrun the view. A padded board of 2000 by 500 in a free area of 1000 by 400
    // gives min(1.0, 0.5, 0.8) = 0.5.
    const double z = std::max(Z_MIN, std::min({1.0, v.width() / padded.width(), avail / padded.height()}));
    const QPointF target(v.width() / 2, band + avail / 2);
    // Solves target = centre * z + pan for the pan that brings the middle of the board to the
    // middle of the area under the captions.
    return {target - padded.center() * z, z};
}

void OrgChart::fit() { move_to(fit_camera()); }
void OrgChart::zoom_100()
{
    move_to(home_camera());
    // A resize after the user moved the board had cleared this; setting it again makes the board
    // follow later resizes.
    home_for_ = size();
}

void OrgChart::stop_animation()
{
    if (animation_->state() != QAbstractAnimation::Stopped) animation_->stop();
}

void OrgChart::move_to(const OrgCamera& target)
{
    stop_animation();
    // The travel of a hidden widget would not be seen, so the camera lands at once.
    if (!isVisible()) {
        pan_ = target.pan;
        zoom_ = target.zoom;
        update();
        return;
    }
    // Taken after the stop, so a move that interrupts another starts from where the camera is now,
    // without a jump.
    anim_from_ = camera();
    anim_to_ = target;
    animation_->start();
}

void OrgChart::zoom_at(QPointF anchor, double factor)
{
    stop_animation();
    const double z = std::clamp(zoom_ * factor, Z_MIN, Z_MAX);
    if (z == zoom_) return;
    // Keeps the world point under the anchor in place. With the anchor at 100, pan 20 and zoom
    // going from 1 to 2, the pan becomes 100 - 80 * 2 = -60, and world 80 still lands on 80 * 2 -
    // 60 = 100.
    pan_ = anchor - (anchor - pan_) * (z / zoom_);
    zoom_ = z;
    update();
}

int OrgChart::tier() const
{
    // 0 is full text, 1 compact and 2 stakes. A limit belongs to the nearer tier: a zoom of
    // exactly T1_Z gives 0 and exactly T2_Z gives 1. With the levels switched off it stays 0 at
    // every zoom.
    if (!lod_ || zoom_ >= T1_Z) return 0;
    return zoom_ >= T2_Z ? 1 : 2;
}

void OrgChart::set_lod_enabled(bool enabled)
{
    if (enabled == lod_) return;
    lod_ = enabled;
    update();
}

QString OrgChart::zoom_readout() const
{
    const QString p = QStringLiteral("%1%").arg(qint64(std::nearbyint(zoom_ * 100)));
    if (!lod_) return p + QStringLiteral(" \u00b7 LOD off");
    switch (tier()) {
    case 1: return p + QStringLiteral(" \u00b7 LOD: compact");
    case 2: return p + QStringLiteral(" \u00b7 LOD: stakes");
    default: return p;
    }
}

bool OrgChart::minimap_visible() const
{
    const Board& b = board();
    if (b.boxes.empty()) return false;
    // Below 100 % the map shows even if the whole board is in view; from 100 % up it shows only
    // when some of the board lies outside the widget.
    if (zoom_ < 1.0) return true;
    const QPointF tl = screen_from_world(b.bounds.topLeft());
    const QPointF br = screen_from_world(b.bounds.bottomRight());
    const bool on_screen = tl.x() >= 0 && tl.y() >= 0 && br.x() <= width() && br.y() <= height();
    return !on_screen;
}

void OrgChart::minimap_jump(QPointF pos)
{
    if (!minimap_) return;
    // Undoes the mapping of paint_minimap, then centres that world point. With x0 10 and scale 0.1
    // a click at x 30 means world 200; in a view 800 wide at zoom 1 the pan x becomes 400 - 200 =
    // 200.
    const QPointF world((pos.x() - minimap_->x0) / minimap_->scale, (pos.y() - minimap_->y0) / minimap_->scale);
    stop_animation();
    const QSizeF v = viewport();
    pan_ = QPointF(v.width() / 2, v.height() / 2) - world * zoom_;
    update();
}

// ---------------------------------------------------------------------------------------
// Hit testing and activation

const Placed* OrgChart::placed_at(QPointF pos) const
{
    const QPointF w = world_from_screen(pos);
    for (const Placed& box : board().boxes)
        if (box.rect.contains(w)) return &box;
    return nullptr;
}

OrgNodePtr OrgChart::node_at(QPointF pos) const
{
    const Placed* box = placed_at(pos);
    return box ? box->node : nullptr;
}

void OrgChart::activate(const OrgNodePtr& node)
{
    // The key is read without a test of its own, so activatable must hold only for nodes that have
    // one.
    if (node && node->activatable()) Q_EMIT node_activated(*node->key);
}

// ---------------------------------------------------------------------------------------
// Painting

const OrgChart::Fonts& OrgChart::fonts() const
{
    if (!fonts_) fonts_ = std::make_unique<Fonts>(font());
    return *fonts_;
}

static QColor title_colour(const Placed& box)
{
    const Colours& c = colours();
    // The order decides: a focal box stays amber even when its node is dashed.
    if (box.focal) return c.amber;
    if (box.chip()) return c.amber_dim;
    if (box.node->dashed) return c.muted;
    return c.white;
}

OrgChart::Content& OrgChart::content(std::size_t index) const
{
    std::unique_ptr<Content>& slot = content_[index];
    if (!slot) slot = std::make_unique<Content>();
    return *slot;
}

void OrgChart::paint_box(QPainter& p, std::size_t index, int tier, bool interactive) const
{
    // Reads board_ directly, so the caller must have gone through board() first, as paint_world
    // does; that call also sized content_.
    const Placed& box = board_->boxes[index];
    const OrgNode& node = *box.node;
    const QRectF& r = box.rect;

    // Ground and border: the first rule that matches.
    const Colours& c = colours();
    const QColor* ground = &c.panel;
    const QColor* border = &c.rule_anchor;
    Qt::PenStyle style = Qt::SolidLine;
    // The focal box comes before the selection, so it cannot look selected. Selection and hover
    // count only when interactive, which keeps both out of an exported image.
    if (box.focal) {
        ground = &c.section;
        border = &c.section_rule;
    } else if (interactive && box.node == selected_) {
        ground = &c.section;
        border = &c.amber;
    } else if (box.chip()) {
        ground = &c.panel;
        border = &c.amber_dim;
        style = Qt::DashLine;
    } else if (node.dashed) {
        ground = tier == 2 ? &c.t2_ground : &c.black;
        border = &c.muted;
        style = Qt::DashLine;
    } else if (interactive && box.node == hover_ && node.activatable()) {
        ground = &c.hover;
        border = &c.amber_dim;
    } else if (tier == 2) {
        ground = &c.t2_ground;
    }
    p.fillRect(r, *ground);
    QPen pen(*border, BORDER[std::size_t(tier)], style);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);

    // Chips keep their full content at every zoom.
    const int content_tier = box.chip() ? 0 : tier;
    // Runs are placed in world units, so panning and zooming within a tier reuse them. Nothing
    // that depends on hover or selection may go in, since neither clears this cache.
    std::optional<std::vector<Run>>& runs = content(index).tiers[std::size_t(content_tier)];
    if (!runs) {
        const Fonts& f = fonts();
        std::vector<Run> out;
        const double room = r.width() - 2 * org_chart::PAD;
        const int iroom = int(room);
        const double left = r.left() + org_chart::PAD;
        const QColor title_ink = title_colour(box);
        if (content_tier == 0) {
            const QFontMetrics fb(f.bold), fr(f.regular);
            // y is a baseline, which is what drawText expects of a point; without the ascent the
            // title would stick out above the padding.
            double y = r.top() + org_chart::PAD + f.bold_ascent;
            out.push_back(make_run(QPointF(left, y), fb.elidedText(node.title, Qt::ElideRight, iroom), title_ink, &f.bold));
            if (!node.pct_text.isEmpty() || !node.value_text.isEmpty()) {
                y += f.bold_line;
                double used = 0;
                if (!node.pct_text.isEmpty()) {
                    out.push_back(make_run(QPointF(left, y), node.pct_text, QColor(node.pct_colour), &f.bold));
                    used = fb.horizontalAdvance(node.pct_text);
                }
                if (!node.value_text.isEmpty()) {
                    const double vw = fr.horizontalAdvance(node.value_text);
                    // The value is left out whole, not elided, when it does not fit beside the
                    // stake. In a room of 120 with a stake of 50 and a digit of 7, a value of 60
                    // fits at 117, while one of 65 needs 122 and is dropped.
                    if (used + vw + f.digit <= room)
                        out.push_back(make_run(QPointF(r.right() - org_chart::PAD - vw, y), node.value_text,
                                       QColor(DIM_TEXT), &f.regular));
                }
            }
            for (const auto& [text, colour] : node.lines) {
                // Stepping before each line lets the lines move up directly under the title when
                // there is no stake or value row.
                y += f.bold_line;
                out.push_back(make_run(QPointF(left, y), fr.elidedText(text, Qt::ElideRight, iroom), QColor(colour),
                               &f.regular));
            }
        } else if (content_tier == 1) {
            const QFontMetrics ft(f.t1_title), fp(f.t1_pct);
            QStringList lines = wrap_two(node.title, ft, iroom);
            double y = r.top() + org_chart::PAD + ft.ascent();
            // A second title line that would run into the stake gives way: the title goes on
            // one line, elided (a box is only four text lines of the widget font high).
            const double stake_top = r.bottom() - org_chart::PAD - fp.descent() - fp.ascent();
            // The left side is the lowest point of the second title line: its baseline, one line
            // spacing below y, plus the descent.
            if (lines.size() == 2 && !node.pct_text.isEmpty() && y + ft.lineSpacing() + ft.descent() > stake_top)
                lines = {ft.elidedText(node.title, Qt::ElideRight, iroom)};
            for (const QString& line : lines) {
                out.push_back(make_run(QPointF(left, y), line, title_ink, &f.t1_title));
                y += ft.lineSpacing();
            }
            if (!node.pct_text.isEmpty())
                out.push_back(make_run(QPointF(left, r.bottom() - org_chart::PAD - fp.descent()), node.pct_text,
                               QColor(node.pct_colour), &f.t1_pct));
        } else if (box.focal) {
            const QFontMetrics ff(f.t2_focal);
            const QString text = ff.elidedText(node.title, Qt::ElideRight, iroom);
            const double tw = ff.horizontalAdvance(text);
            // Half of ascent minus descent below the centre is the baseline of vertically centred
            // text. An ascent of 24 and a descent of 6 put it 9 below, so the text reaches from 15
            // above the centre to 15 below.
            out.push_back(make_run(QPointF(r.center().x() - tw / 2, r.center().y() + (ff.ascent() - ff.descent()) / 2.0),
                           text, QColor(AMBER), &f.t2_focal));
        } else {
            const QFontMetrics fp(f.t2_pct), ft(f.t2_title);
            const QString stake = node.pct_text.isEmpty() ? QStringLiteral("\u2014") : node.pct_text;
            // The stake stands on this line and the title hangs from it: one baseline is raised by
            // its descent and the other lowered by its ascent, so the two texts do not run into
            // each other.
            const double split = r.top() + r.height() * 0.66;
            out.push_back(make_run(QPointF(r.center().x() - fp.horizontalAdvance(stake) / 2.0, split - fp.descent()), stake,
                           QColor(node.pct_colour), &f.t2_pct));
            const QString title = ft.elidedText(node.title, Qt::ElideRight, iroom);
            out.push_back(make_run(QPointF(r.center().x() - ft.horizontalAdvance(title) / 2.0, split + ft.ascent()), title,
                           QColor(DIM_TEXT), &f.t2_title));
        }
        runs = std::move(out);
    }
    // The painter's own vertical scale is the zoom on screen and the image scale in an export, so
    // the same limit serves both. An ascent of 12 at a scale of 0.3 gives 3.6 pixels and is drawn
    // as a bar.
    const double scale = p.worldTransform().m22();
    for (const Run& run : *runs) {
        if (run.ascent * scale < LEGIBLE_PX) {
            QColor faint = run.colour;
            faint.setAlphaF(0.55f);
            p.fillRect(QRectF(run.at.x(), run.at.y() - run.ascent * 0.7, run.width, run.ascent * 0.6), faint);
            continue;
        }
        p.setFont(*run.font);
        p.setPen(run.colour);
        p.drawText(run.at, run.text);
    }
}

void OrgChart::paint_world(QPainter& p, int tier, bool interactive, const QRectF& world_clip) const
{
    const Board& b = board();
    const double base = BASE_WEIGHT[std::size_t(tier)];
    const QColor& bright = colours().edge_bright;
    const QColor& dim = colours().series_dim;
    QPen pen(dim, base);
    pen.setCapStyle(Qt::SquareCap);  // bus and drops meet without a notch; the ends hide under the boxes
    // Lines go first so that the boxes painted after them cover their ends.
    for (const org_chart::Segment& s : b.segments) {
        const double width = base * edge_mult(s.edge);
        // A straight horizontal or vertical segment spans a rectangle without height or width,
        // which QRectF never counts as intersecting. Growing it by the pen width makes the test
        // work and also keeps a thick line whose middle lies just outside the clip.
        const QRectF extent = QRectF(s.a, s.b).normalized().adjusted(-width, -width, width, width);
        if (!extent.intersects(world_clip)) continue;
        pen.setColor(s.edge == QLatin1String("majority") ? bright : dim);
        pen.setWidthF(width);
        p.setPen(pen);
        p.drawLine(s.a, s.b);
    }
    // The border pen is centred on the edge of the box, so a box just outside the clip can still
    // show part of its border inside.
    const double slack = BORDER[std::size_t(tier)];
    for (std::size_t i = 0; i < b.boxes.size(); ++i) {
        if (!b.boxes[i].rect.adjusted(-slack, -slack, slack, slack).intersects(world_clip)) continue;
        paint_box(p, i, tier, interactive);
    }
}

void OrgChart::paint_captions(QPainter& p) const
{
    const QFontMetrics fm(font());
    p.setFont(font());
    p.setPen(QColor(DIM_TEXT));
    // The floor keeps the width for eliding positive in a very narrow widget.
    const int room = std::max(width() - 2 * MARGIN, 40);
    double y = MARGIN + fm.ascent();
    for (const QString& caption : {caption_top_, caption_bottom_}) {
        if (caption.isEmpty()) continue;
        p.drawText(QPointF(MARGIN, y), fm.elidedText(caption, Qt::ElideRight, room));
        y += fm.lineSpacing();
    }
}

void OrgChart::paint_readout(QPainter& p) const
{
    if (!focus_) return;
    const QFontMetricsF fm(font());
    const QString text = zoom_readout();
    p.setFont(font());
    p.setPen(QColor(DIM_TEXT));
    p.drawText(QPointF(width() - MARGIN - fm.horizontalAdvance(text), height() - MARGIN), text);
}

void OrgChart::paint_minimap(QPainter& p)
{
    if (!minimap_visible()) {
        // With no stored map, mousePressEvent and minimap_jump treat the corner as part of the
        // board again.
        minimap_.reset();
        return;
    }
    const Board& b = board();
    const QRectF rect(MARGIN, height() - MARGIN - MINI_H, MINI_W, MINI_H);
    QColor ground(PANEL_BG);
    ground.setAlpha(235);
    p.fillRect(rect, ground);
    p.setPen(QPen(QColor(GRID), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect.adjusted(0, 0, -1, -1));

    MiniMap m;
    m.rect = rect;
    // One scale for both axes keeps the board's proportions, and the tighter axis decides it. The
    // floors prevent a division by zero for a board without width or height.
    m.scale = std::min((MINI_W - 2.0 * MINI_PAD) / std::max(b.bounds.width(), 1.0),
                       (MINI_H - 2.0 * MINI_PAD) / std::max(b.bounds.height(), 1.0));
    m.x0 = rect.x() + MINI_W / 2.0 - b.bounds.center().x() * m.scale;
    m.y0 = rect.y() + MINI_H / 2.0 - b.bounds.center().y() * m.scale;
    // Stored because the input handlers need the geometry that was last painted, both to hit the
    // map and to turn a click back into a world point.
    minimap_ = m;

    const QColor &amber = colours().amber, &chip = colours().section_rule, &majority = colours().mini_majority,
                 &other = colours().rule_anchor;
    for (const Placed& box : b.boxes) {
        const QColor& c = box.focal || (selected_ && box.node == selected_) ? amber
                          : box.chip()                                      ? chip
                          : box.node->edge == QLatin1String("majority")     ? majority
                                                                            : other;
        // A box 80 wide at a scale of 0.01 would cover 0.8 of a pixel; the minimum of 2 keeps it
        // visible.
        const QRectF r(m.x0 + box.rect.left() * m.scale, m.y0 + box.rect.top() * m.scale,
                       std::max(2.0, box.rect.width() * m.scale), std::max(2.0, box.rect.height() * m.scale));
        p.fillRect(r, c);
    }
    // The part of the world on screen is mapped like the boxes and cut to the map's frame. When
    // the camera has gone beyond the map, nothing is left and no rectangle is drawn.
    const QRectF world(world_from_screen(QPointF(0, 0)), world_from_screen(QPointF(width(), height())));
    const QRectF view = QRectF(m.x0 + world.left() * m.scale, m.y0 + world.top() * m.scale,
                               world.width() * m.scale, world.height() * m.scale)
                            .intersected(rect);
    if (!view.isEmpty()) {
        p.setPen(QPen(amber, 1));
        p.drawRect(view);
    }
}

void OrgChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colours().black);
    if (!board().boxes.empty()) {
        p.save();
        // Translating before scaling keeps pan_ in screen pixels; in the other order the zoom
        // would multiply it, and the hit tests would no longer match the picture.
        p.translate(pan_);
        p.scale(zoom_, zoom_);
        p.setRenderHint(QPainter::Antialiasing, zoom_ != 1.0);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        const QRectF clip(world_from_screen(QPointF(0, 0)), world_from_screen(QPointF(width(), height())));
        paint_world(p, tier(), true, clip);
        p.restore();
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    // These three are placed in widget pixels, so they come after the restore. The minimap is
    // painted last and covers whatever lies in its corner.
    paint_captions(p);
    paint_readout(p);
    paint_minimap(p);
}

std::optional<QImage> OrgChart::render_board_image()
{
    const Board& b = board();
    if (b.boxes.empty()) return std::nullopt;
    std::vector<std::pair<QString, QColor>> header;
    if (focus_ && !focus_->title.isEmpty()) header.emplace_back(focus_->title, QColor(AMBER));
    for (const QString& caption : {caption_top_, caption_bottom_})
        if (!caption.isEmpty()) header.emplace_back(caption, QColor(DIM_TEXT));
    const QFontMetricsF fm(font());
    const double header_h = fm.lineSpacing() * double(header.size()) + 10;
    const QRectF area = b.bounds.adjusted(-FIT_PAD, -FIT_PAD, FIT_PAD, FIT_PAD);
    const double w = area.width(), h = area.height() + header_h;
    // Two limits apply besides 1.0, one for the longer side and one for the area. The area shrinks
    // with the square of the scale, hence the root: if the limit were 4 million pixels, 4000 by
    // 4000 would give sqrt(0.25) = 0.5.
    double scale = std::min({1.0, EXPORT_CAP / std::max(w, h), std::sqrt(EXPORT_MAX_PIXELS / (w * h))});
    // Captures scale by reference, so the loop below measures with each reduced value. A side is
    // at least one pixel.
    auto side = [&scale](double length) { return std::max(1, int(std::ceil(length * scale))); };
    // Rounding up may take the area a hair past the cap; shrink until it holds.
    while (double(side(w)) * double(side(h)) > EXPORT_MAX_PIXELS) scale *= 0.999;

    QImage image(side(w), side(h), QImage::Format_ARGB32_Premultiplied);
    // A null image means the memory could not be had and goes back as it is; nullopt above means
    // there was no board to draw.
    if (image.isNull()) return image;
    image.fill(QColor(BLACK));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.scale(scale, scale);
    p.save();
    // Moves the top left of the padded board to the left edge just under the header, in units that
    // the scale above still shrinks.
    p.translate(-area.left(), header_h - area.top());
    // Tier 0 gives the full texts whatever the zoom on screen, and the padded area as clip lets
    // every box through.
    paint_world(p, 0, false, area);
    p.restore();
    p.setFont(font());
    double y = 5 + fm.ascent();
    for (const auto& [text, colour] : header) {
        p.setPen(colour);
        p.drawText(QPointF(MARGIN, y), text);
        y += fm.lineSpacing();
    }
    return image;
}

// ---------------------------------------------------------------------------------------
// Input

void OrgChart::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QPointF pos = e->position();
    // The map lies over the board, so it is tested first. A press on it sets no press_point_, and
    // its release therefore selects nothing.
    if (minimap_ && minimap_->rect.contains(pos)) {
        minimap_drag_ = true;
        minimap_jump(pos);
        return;
    }
    stop_animation();
    press_point_ = pos;
    press_box_.reset();
    // Kept as a copy, because new data may drop the layout before the release, and a pointer into
    // it would then be dangling.
    if (const Placed* box = placed_at(pos)) press_box_ = *box;
    dragging_ = false;
    setCursor(Qt::ClosedHandCursor);
}

void OrgChart::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    if (minimap_drag_) {
        minimap_jump(pos);
        return;
    }
    if (press_point_) {
        const QPointF offset = pos - *press_point_;
        // Until the slop is passed press_point_ stays put, so small moves add up from the original
        // press. Once dragging it follows the pointer, and each offset is then only the latest
        // step.
        if (!dragging_ && (std::abs(offset.x()) > CLICK_SLOP || std::abs(offset.y()) > CLICK_SLOP)) dragging_ = true;
        if (dragging_) {
            pan_ += offset;
            press_point_ = pos;
            update();
        }
        return;
    }
    const Placed* box = placed_at(pos);
    const OrgNodePtr node = box ? box->node : nullptr;
    // Repaints only when another node comes under the pointer, not on every move within a box.
    if (node != hover_) {
        hover_ = node;
        update();
    }
    const bool door = box && (box->chip() || box->node->activatable());
    setCursor(door ? Qt::PointingHandCursor : Qt::OpenHandCursor);
}

void OrgChart::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    if (minimap_drag_) {
        minimap_drag_ = false;
        return;
    }
    // The press state is copied out and reset before anything acts on it, since selecting raises a
    // signal whose slots should find the press finished.
    const bool pressed = press_point_.has_value();
    const bool dragged = dragging_;
    const std::optional<Placed> box = std::move(press_box_);
    press_point_.reset();
    press_box_.reset();
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
    if (!pressed || dragged) return;
    // Empty ground clears the selection, a chip folds or unfolds, and a click on the focal box
    // changes nothing.
    if (!box) set_selected(nullptr);
    else if (box->chip()) toggle_chip(*box->chip_key);
    else if (!box->focal) set_selected(box->node);
}

void OrgChart::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        const Placed* box = placed_at(e->position());
        if (box && !box->chip()) activate(box->node);
    }
    // The base class passes a double click on to mousePressEvent, so the release that follows
    // counts as a click again.
    QWidget::mouseDoubleClickEvent(e);
}

void OrgChart::leaveEvent(QEvent* e)
{
    if (hover_) {
        hover_.reset();
        update();
    }
    QWidget::leaveEvent(e);
}

void OrgChart::wheelEvent(QWheelEvent* e)
{
    const int d = e->angleDelta().y();
    // The exponential makes wheel steps multiply, so a notch up and a notch down return to the
    // same zoom as long as neither limit is hit. The point under the pointer stays in place.
    if (d != 0) zoom_at(e->position(), std::exp(d * WHEEL_K));
    // Accepted even without vertical movement, so that the wheel does not also scroll a parent.
    e->accept();
}

void OrgChart::keyPressEvent(QKeyEvent* e)
{
    const QSizeF v = viewport();
    const QPointF centre(v.width() / 2, v.height() / 2);
    auto pan_by = [this](double dx, double dy) {
        stop_animation();
        pan_ += QPointF(dx, dy);
        update();
    };
    switch (e->key()) {
    // The arrows move the view, not the board: Left uncovers what lies to the left, so the board
    // goes right and the pan grows.
    case Qt::Key_Left: pan_by(ARROW_PAN, 0); break;
    case Qt::Key_Right: pan_by(-ARROW_PAN, 0); break;
    case Qt::Key_Up: pan_by(0, ARROW_PAN); break;
    case Qt::Key_Down: pan_by(0, -ARROW_PAN); break;
    // Equal shares a key with plus on many keyboards, so zooming in works without Shift. The
    // factors 1.25 and 0.8 multiply to 1, so one step in and one step out cancel.
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoom_at(centre, 1.25); break;
    case Qt::Key_Minus: zoom_at(centre, 0.8); break;
    case Qt::Key_0: zoom_100(); break;
    case Qt::Key_F: fit(); break;
    // Returns before the accept below, so that keys not used here can still reach the parent.
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

bool OrgChart::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(e);
        const OrgNodePtr node = node_at(help->pos());
        // The box is found in widget coordinates but the text is placed in global ones. Hiding it
        // otherwise keeps the tooltip of the previous box from lingering over empty ground.
        if (node && !node->tooltip.isEmpty()) QToolTip::showText(help->globalPos(), node->tooltip, this);
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}
