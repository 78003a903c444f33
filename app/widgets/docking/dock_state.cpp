#include "widgets/docking/dock_state.h"

#include <QDataStream>
#include <QIODevice>

namespace {

constexpr char TAG[4] = {'T', 'V', 'D', 'K'};
constexpr quint8 KIND_SPLITTER = 1;
constexpr quint8 KIND_AREA = 2;
// Bounds that no real desktop reaches; they keep garbage from allocating or recursing far.
constexpr quint32 MAX_ITEMS = 4096;
constexpr int MAX_DEPTH = 32;

void write_node(QDataStream& out, const DockStateNode& node) {
    if (node.is_splitter) {
        out << KIND_SPLITTER << qint32(node.orientation) << quint32(node.children.size());
        for (size_t i = 0; i < node.children.size(); ++i) {
            const qint32 size = i < size_t(node.sizes.size()) ? node.sizes[int(i)] : 0;
            out << size;
            write_node(out, node.children[i]);
        }
    } else {
        out << KIND_AREA << node.current << quint32(node.docks.size());
        for (const QString& name : node.docks) out << name;
    }
}

bool read_node(QDataStream& in, DockStateNode& node, int depth) {
    if (depth > MAX_DEPTH) return false;
    quint8 kind = 0;
    in >> kind;
    if (in.status() != QDataStream::Ok) return false;
    if (kind == KIND_SPLITTER) {
        qint32 orientation = 0;
        quint32 count = 0;
        in >> orientation >> count;
        if (in.status() != QDataStream::Ok || count > MAX_ITEMS) return false;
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
        if (in.status() != QDataStream::Ok || !read_node(in, f.root, 0)) return std::nullopt;
        state.floating.push_back(std::move(f));
    }
    if (!in.atEnd()) return std::nullopt;
    return state;
}
