#pragma once
// The saved-state format of the docking layer: a tree per dock container (splitters with
// their orientation and sizes, areas with their tab order and current tab) for the main
// container and for every floating window (with its geometry). Docks are referenced by
// object name only.
//
// Bytes: the tag "TVDK", a 16-bit format version, then the trees in QDataStream form. The
// decoder refuses anything it cannot read completely (wrong tag or version, truncated or
// trailing bytes, implausible counts or nesting), so a caller can leave its layout alone.
#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct DockStateNode {
    bool is_splitter = false;
    // Splitter: orientation, one size per child.
    Qt::Orientation orientation = Qt::Horizontal;
    QList<int> sizes;
    std::vector<DockStateNode> children;
    // Area: the docks in tab order and the current one.
    QStringList docks;
    QString current;
};

struct DockStateFloating {
    QRect geometry;
    DockStateNode root;
};

struct DockStateData {
    DockStateNode main;
    std::vector<DockStateFloating> floating;
};

inline constexpr quint16 DOCK_STATE_VERSION = 1;

QByteArray encode_dock_state(const DockStateData& state);
std::optional<DockStateData> decode_dock_state(const QByteArray& bytes);

// Size of a floating window whose saved geometry is empty or inverted.
inline constexpr int FLOATING_DEFAULT_WIDTH = 480;
inline constexpr int FLOATING_DEFAULT_HEIGHT = 360;
// The smallest floating window, where the screen has room for it.
inline constexpr int FLOATING_MIN_WIDTH = 240;
inline constexpr int FLOATING_MIN_HEIGHT = 160;

// A saved floating geometry made to fit the available screen areas: placed on the screen it
// overlaps most (else the first), no larger than that screen, and moved wholly onto it. A
// saved state is outside input: a 100000 x 54000 window would ask for gigabytes of backing
// store. Without screens a 1920 x 1080 area stands in.
QRect fit_to_screens(const QRect& saved, const QList<QRect>& screens);
