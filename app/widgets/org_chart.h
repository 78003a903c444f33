#pragma once
// OrgChart: one company's ownership as a single pan-and-zoom board. The caller hands over
// pre-formatted OrgNode boxes (org_chart_layout.h) and a board key; the widget lays them out
// once in world coordinates and a camera maps the world to the screen, so the widget is the
// viewport: no scroll bars; drag pans, the wheel zooms about the pointer, arrows pan, + and -
// zoom, 0 is 100 %, F fits. Box content follows the zoom in three detail tiers, a minimap
// shows the whole board while it is not all on screen, and the whole board renders to one
// image whatever the camera. Once painted it does nothing until something changes.
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "widgets/org_chart_layout.h"

class QVariantAnimation;

Q_DECLARE_METATYPE(OrgNodePtr)

// The camera: a world point p shows at the screen point pan + p × zoom.
struct OrgCamera {
    QPointF pan;
    double zoom = 1.0;
};

class OrgChart : public QWidget {
    Q_OBJECT
public:
    // Zoom limits of the wheel and keys; fit stays between Z_MIN and 1.
    static constexpr double Z_MIN = 0.04;
    static constexpr double Z_MAX = 2.5;
    static constexpr double WHEEL_K = 0.0013;  // wheel factor exp(angle delta × WHEEL_K)
    static constexpr int ANIM_MS = 340;
    static constexpr double FIT_PAD = 40;      // world margin for fit and the image
    static constexpr double HOME_Y = 0.56;     // home puts the origin this far down
    static constexpr int CLICK_SLOP = 4;       // pixels per axis before a press drags
    static constexpr double ARROW_PAN = 90;
    static constexpr int MARGIN = 10;          // captions, readout, minimap, image header
    static constexpr double T1_Z = 0.62;       // below: compact tier
    static constexpr double T2_Z = 0.3;        // below: stakes tier
    static constexpr int MINI_W = 196, MINI_H = 132, MINI_PAD = 6;
    static constexpr int EXPORT_CAP = 16000;             // longest side of the image, pixels
    static constexpr double EXPORT_MAX_PIXELS = 64e6;    // and at most 64 megapixels in all

    explicit OrgChart(QWidget* parent = nullptr);
    ~OrgChart() override;

    // Replaces the whole board. A board key that differs from the stored one (by value) is a
    // new board: expanded chips and the selection are dropped and the camera goes home;
    // under the same key the camera and the chips stay and the selection moves to the box
    // with the same key and title.
    void set_board(OrgNodePtr focus, OrgNodes owners = {}, OrgNodes holdings = {},
                   const QString& caption_top = {}, const QString& caption_bottom = {},
                   const QVariant& board_key = {});
    // No focus, no nodes, no captions, no key.
    void clear();

    OrgNodePtr focus_node() const { return focus_; }
    OrgNodes parent_nodes() const { return owners_; }
    OrgNodes child_nodes() const { return holdings_; }
    std::pair<QString, QString> captions() const { return {caption_top_, caption_bottom_}; }
    OrgNodePtr selected_node() const { return selected_; }

    // Folding stakes below the threshold (percent) behind a chip per parent; either change
    // collapses every expanded chip and keeps selection and camera.
    void set_folding(bool enabled);
    bool folding() const { return folding_.enabled; }
    void set_fold_threshold(double threshold);
    double fold_threshold() const { return folding_.threshold; }

    OrgCamera camera() const { return {pan_, zoom_}; }
    QPointF screen_from_world(QPointF world) const { return pan_ + world * zoom_; }
    QPointF world_from_screen(QPointF screen) const { return (screen - pan_) / zoom_; }
    // Animated moves to the whole board fitted below the captions, and to 100 % with the
    // focal box at home; at once while the widget is hidden.
    void fit();
    void zoom_100();

    // 0 full boxes, 1 compact (title and stake), 2 stakes only; from the live zoom.
    int tier() const;
    bool lod_enabled() const { return lod_; }
    void set_lod_enabled(bool enabled);
    QString zoom_readout() const;
    bool minimap_visible() const;

    // The node of the box under a widget point (chips and the focal box included), or none.
    OrgNodePtr node_at(QPointF pos) const;
    // Emits node_activated with the node's key when it has one.
    void activate(const OrgNodePtr& node);

    // The whole board at full detail, whatever the camera and the detail setting, with a
    // header of the focal title and the captions; none without boxes. The long side is at most
    // EXPORT_CAP pixels and the area at most EXPORT_MAX_PIXELS; the image is never enlarged.
    // A null image means the memory for it could not be had.
    std::optional<QImage> render_board_image();

    QSize minimumSizeHint() const override { return {280, 200}; }
    QSize sizeHint() const override { return {640, 420}; }

Q_SIGNALS:
    void node_selected(OrgNodePtr node);
    void node_activated(const QString& key);

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    // A camera at home (or on its way there) stays at home when the widget is resized, so a
    // board shown before its dock has settled is not left off centre; any other camera keeps
    // its pan and zoom.
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    struct Content;  // per-box texts prepared for painting, per tier
    struct Fonts;    // the fonts of the tiers, from the widget font

    const org_chart::Board& board() const;
    void drop_layout();
    void toggle_chip(const QString& path);
    void set_selected(OrgNodePtr node);
    void rebind_selection();

    QSizeF viewport() const;
    OrgCamera home_camera() const;
    OrgCamera home_camera_for(QSize size) const;
    OrgCamera fit_camera() const;
    double caption_band() const;
    void move_to(const OrgCamera& target);
    void stop_animation();
    void zoom_at(QPointF anchor, double factor);
    void minimap_jump(QPointF pos);
    const org_chart::Placed* placed_at(QPointF pos) const;

    void paint_world(QPainter& p, int tier, bool interactive, const QRectF& world_clip) const;
    void paint_box(QPainter& p, std::size_t index, int tier, bool interactive) const;
    void paint_captions(QPainter& p) const;
    void paint_readout(QPainter& p) const;
    void paint_minimap(QPainter& p);
    Content& content(std::size_t index) const;

    OrgNodePtr focus_;
    OrgNodes owners_, holdings_;
    QString caption_top_, caption_bottom_;
    QVariant board_key_;
    org_chart::Folding folding_;
    OrgNodePtr selected_;
    OrgNodePtr hover_;

    mutable std::optional<org_chart::Board> board_;
    mutable std::vector<std::unique_ptr<Content>> content_;
    mutable std::unique_ptr<Fonts> fonts_;
    const Fonts& fonts() const;

    QPointF pan_;
    double zoom_ = 1.0;
    QVariantAnimation* animation_ = nullptr;
    OrgCamera anim_from_, anim_to_;
    bool lod_ = true;
    std::optional<QSize> home_for_;  // the size the camera was sent home for, until it moves

    std::optional<QPointF> press_point_;
    std::optional<org_chart::Placed> press_box_;
    bool dragging_ = false;
    bool minimap_drag_ = false;

    struct MiniMap {
        QRectF rect;
        double scale = 1, x0 = 0, y0 = 0;
    };
    std::optional<MiniMap> minimap_;
};
