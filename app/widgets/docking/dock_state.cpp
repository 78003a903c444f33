/*
 * Turns a dock layout into bytes and back, and fits saved window rectangles onto the present
 * screens. write_node and read_node mirror each other field by field, so a change of order or
 * integer width in one needs the same change in the other and a new DOCK_STATE_VERSION. Decoding
 * is all or nothing: a failure at any depth travels up as false and becomes nullopt.
 * fit_to_screens works on its own and touches no stream.
 */
#include "widgets/docking/dock_state.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>

namespace {

constexpr char TAG[4] = {'T', 'V', 'D', 'K'};
constexpr quint8 KIND_SPLITTER = 1;
constexpr quint8 KIND_AREA = 2;
// Bounds that no real desktop reaches; they keep garbage from allocating or recursing far.
constexpr quint32 MAX_ITEMS = 4096;
constexpr int MAX_DEPTH = 32;

// Writes the node before its children, depth first, with each child's size directly ahead of that
// child. The kind byte tells the reader which of the two layouts follows.
void write_node(QDataStream& out, const DockStateNode& node) {
    if (node.is_splitter) {
        out << KIND_SPLITTER << qint32(node.orientation) << quint32(node.children.size());
        for (size_t i = 0; i < node.children.size(); ++i) {
            // A size goes out for every child even when the list is short, since the reader
            // expects pairs: two children with sizes {300} are written with 300 and 0.
            const qint32 size = i < size_t(node.sizes.size()) ? node.sizes[int(i)] : 0;
            out << size;
            write_node(out, node.children[i]);
        }
    } else {
        out << KIND_AREA << node.current << quint32(node.docks.size());
        for (const QString& name : node.docks) out << name;
    }
}

// Fills the node from the stream and recurses for children. On false the node may be half filled,
// so callers drop it. Roots start at depth 0, so a node at depth 32 is read and one at 33 is
// refused.
bool read_node(QDataStream& in, DockStateNode& node, int depth) {
    if (depth > MAX_DEPTH) return false;
    quint8 kind = 0;
    in >> kind;
    if (in.status() != QDataStream::Ok) return false;
    if (kind == KIND_SPLITTER) {
        qint32 orientation = 0;
        quint32 count = 0;
        in >> orientation >> count;
        // The status is tested before the count is trusted, and the count before any loop runs on
        // it.
        if (in.status() != QDataStream::Ok || count > MAX_ITEMS) return false;
        // The raw number must match one of the two enum values before it is cast to
        // Qt::Orientation.
        if (orientation != Qt::Horizontal && orientation != Qt::Vertical) return false;
        node.is_splitter = true;
        node.orientation = Qt::Orientation(orientation);
        for (quint32 i = 0; i < count; ++i) {
            qint32 size = 0;
            in >> size;
            if (in.status() != QDataStream::Ok || size < 0) return false;
            DockStateNode child;
            if (!read_node(in, child, depth + 1)) return false;
            node.sizes.append(size);
            node.children.push_back(std::move(child));
        }
        return true;
    }
    if (kind == KIND_AREA) {
        quint32 count = 0;
        in >> node.current >> count;
        if (in.status() != QDataStream::Ok || count > MAX_ITEMS) return false;
        for (quint32 i = 0; i < count; ++i) {
            QString name;
            in >> name;
            if (in.status() != QDataStream::Ok) return false;
            node.docks.append(name);
        }
        return true;
    }
    return false;
}

}  // namespace

QByteArray encode_dock_state(const DockStateData& state) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pins the encoding of QString and QRect, so the bytes do not depend on the Qt release in use.
    // The decoder has to set the same value.
    out.setVersion(QDataStream::Qt_6_4);
    out.writeRawData(TAG, sizeof TAG);
    out << DOCK_STATE_VERSION;
    write_node(out, state.main);
    out << quint32(state.floating.size());
    for (const DockStateFloating& f : state.floating) {
        out << f.geometry;
        write_node(out, f.root);
    }
    return bytes;
}

std::optional<DockStateData> decode_dock_state(const QByteArray& bytes) {
    // Six bytes are the least that can hold the four-byte tag and the 16-bit version.
    if (bytes.size() < int(sizeof TAG) + 2 || !bytes.startsWith(QByteArray(TAG, sizeof TAG))) return std::nullopt;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    in.skipRawData(sizeof TAG);
    quint16 version = 0;
    in >> version;
    if (in.status() != QDataStream::Ok || version != DOCK_STATE_VERSION) return std::nullopt;
    DockStateData state;
    if (!read_node(in, state.main, 0)) return std::nullopt;
    quint32 floating = 0;
    in >> floating;
    if (in.status() != QDataStream::Ok || floating > MAX_ITEMS) return std::nullopt;
    for (quint32 i = 0; i < floating; ++i) {
        DockStateFloating f;
        in >> f.geometry;
        // Each floating tree is a root of its own, so its depth count starts again at 0.
        if (in.status() != QDataStream::Ok || !read_node(in, f.root, 0)) return std::nullopt;
        state.floating.push_back(std::move(f));
    }
    if (!in.atEnd()) return std::nullopt;
    return state;
}

QRect fit_to_screens(const QRect& saved, const QList<QRect>& screens) {
    // Corners only, in 64 bits: the width of a rect spanning the whole int range overflows.
    const qint64 left = saved.left(), top = saved.top(), right = saved.right(), bottom = saved.bottom();
    const auto overlap = [&](const QRect& s) -> qint64 {
        // QRect's right and bottom are inclusive, hence the + 1: spans 0..99 and 50..199 share 99
        // - 50 + 1 = 50 columns. Rectangles apart give zero or less and count as no overlap.
        const qint64 w = std::min<qint64>(right, s.right()) - std::max<qint64>(left, s.left()) + 1;
        const qint64 h = std::min<qint64>(bottom, s.bottom()) - std::max<qint64>(top, s.top()) + 1;
        return w > 0 && h > 0 ? w * h : 0;
    };
    // The screen it overlaps most; with no overlap anywhere, the first.
    QRect screen;
    // Starting below zero lets the first non-empty screen win even with an overlap of 0. The
    // strict comparison then keeps the earlier screen on a tie.
    qint64 best = -1;
    for (const QRect& s : screens) {
        if (s.isEmpty()) continue;
        const qint64 o = overlap(s);
        if (o > best) {
            best = o;
            screen = s;
        }
    }
    if (screen.isEmpty()) screen = QRect(0, 0, 1920, 1080);

    const qint64 sw = screen.width(), sh = screen.height();
    qint64 w = right - left + 1, h = bottom - top + 1;
    if (w <= 0 || h <= 0) {
        w = FLOATING_DEFAULT_WIDTH;
        h = FLOATING_DEFAULT_HEIGHT;
    }
    // The lower bound is capped at the screen's size because std::clamp needs low <= high: on a
    // screen 200 wide the range is 200..200, not 240..200.
    w = std::clamp<qint64>(w, std::min<qint64>(FLOATING_MIN_WIDTH, sw), sw);
    h = std::clamp<qint64>(h, std::min<qint64>(FLOATING_MIN_HEIGHT, sh), sh);
    // The upper bound keeps the far edge on the screen: with a screen at 0, 1920 wide, and a
    // window 480 wide, a saved left of 1800 becomes 1440.
    const qint64 x = std::clamp<qint64>(left, screen.left(), screen.left() + sw - w);
    const qint64 y = std::clamp<qint64>(top, screen.top(), screen.top() + sh - h);
    return QRect(int(x), int(y), int(w), int(h));
}
