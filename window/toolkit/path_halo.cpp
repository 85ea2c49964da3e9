#include "window/toolkit/path_halo.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "window/toolkit/painter.h"

namespace lodestar {
namespace {

// Far enough that no pixel of a halo ever comes near it, small enough that sums stay finite.
constexpr float kFar = 1e20f;

// One row or column of the squared Euclidean distance transform (the lower envelope of
// parabolas): out[q] = min over i of (q - i)^2 + in[i], and nearest[q] that i. v and z are
// scratch of n and n + 1 entries.
void DistanceLine(const float* in, int n, float* out, int* nearest, int* v, float* z) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    int k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    auto meet = [in](int q, int r) {
        return ((in[q] + float(q) * float(q)) - (in[r] + float(r) * float(r))) / float(2 * (q - r));
    };
    for (int q = 1; q < n; ++q) {
        float s = meet(q, v[k]);
        while (s <= z[k]) {
            --k;
            s = meet(q, v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = inf;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < float(q)) ++k;
        const float dq = float(q - v[k]);
        out[q] = dq * dq + in[v[k]];
        nearest[q] = v[k];
    }
}

void StrokeEach(QPainter& p, const QPainterPath& path, Argb color,
                std::initializer_list<float> penWidths) {
    StateGuard guard(p);
    for (float width : penWidths) p.strokePath(path, MakeRoundJoinPen(color, width));
}

}  // namespace

void DrawPathHalo(QPainter& p, const QPainterPath& path, Argb color,
                  std::initializer_list<float> penWidths) {
    if (path.isEmpty() || penWidths.size() == 0 || AlphaOf(color) == 0) return;
    const QTransform t = p.worldTransform();
    const double scale = std::abs(t.m11());
    if (t.type() > QTransform::TxScale || scale <= 0 ||
        std::abs(std::abs(t.m22()) - scale) > 1e-6 * scale) {
        StrokeEach(p, path, color, penWidths);
        return;
    }
    std::vector<float> radii;  // device pixels
    for (float width : penWidths) radii.push_back(float(width * scale / 2));
    const float reach = *std::max_element(radii.begin(), radii.end()) + 1;
    const int margin = int(std::ceil(reach)) + 1;

    // The shape's device box with the halo's reach; only the part near what the painter can
    // show matters (farther pixels of the shape are no nearer to any shown pixel).
    QRect box =
        t.mapRect(path.boundingRect()).toAlignedRect().adjusted(-margin, -margin, margin, margin);
    QRect limit(QPoint(0, 0), QSize(p.device()->width(), p.device()->height()));
    if (p.hasClipping()) limit &= t.mapRect(p.clipBoundingRect()).toAlignedRect();
    box &= limit.adjusted(-margin, -margin, margin, margin);
    if (box.isEmpty()) return;
    const int w = box.width(), h = box.height();

    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter mp(&mask);
        mp.setRenderHint(QPainter::Antialiasing, true);
        mp.setWorldTransform(t * QTransform::fromTranslate(-box.x(), -box.y()));
        mp.fillPath(path, QColor(0, 0, 0, 255));
    }

    // The nearest pixel the shape touches, for every pixel: its squared centre distance by
    // columns, then by rows, and where it is. Within a touched pixel the edge lies where its
    // coverage says (exact for an edge along the pixel grid): coverage c puts it c - 0.5
    // beyond the centre.
    const auto count = std::size_t(w) * std::size_t(h);
    std::vector<float> dist(count);
    std::vector<int> nearestRow(count);  // by column: x * h + y
    const auto n = static_cast<std::size_t>(std::max(w, h));
    std::vector<float> in(n), out(n), z(n + 1);
    std::vector<int> v(n), nearest(n);
    for (int x = 0; x < w; ++x) {
        bool any = false;
        for (int y = 0; y < h; ++y) {
            const bool touched = mask.constScanLine(y)[x] != 0;
            in[std::size_t(y)] = touched ? 0 : kFar;
            any = any || touched;
        }
        if (any) {
            DistanceLine(in.data(), h, out.data(),
                         nearestRow.data() + std::size_t(x) * std::size_t(h), v.data(), z.data());
        } else {
            std::fill(out.begin(), out.begin() + h, kFar);
        }
        for (int y = 0; y < h; ++y) {
            dist[std::size_t(y) * std::size_t(w) + std::size_t(x)] = out[std::size_t(y)];
        }
    }

    const float a = float(AlphaOf(color)) / 255.0f;
    const float red = float((color >> 16) & 0xFF), green = float((color >> 8) & 0xFF),
                blue = float(color & 0xFF);
    const float farthest = (reach + 1) * (reach + 1);
    QImage halo(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        const float* row = dist.data() + std::size_t(y) * std::size_t(w);
        DistanceLine(row, w, out.data(), nearest.data(), v.data(), z.data());
        auto* line = reinterpret_cast<QRgb*>(halo.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float d2 = out[std::size_t(x)];
            if (d2 >= farthest) {
                line[x] = 0;
                continue;
            }
            const int sx = nearest[std::size_t(x)];
            const int sy = nearestRow[std::size_t(sx) * std::size_t(h) + std::size_t(y)];
            const float c = float(mask.constScanLine(sy)[sx]) / 255.0f;
            const float d = std::max(std::sqrt(d2) + 0.5f - c, 0.0f);
            float clear = 1;  // what the bands let through, one over the other
            for (float r : radii) clear *= 1 - a * std::clamp(r - d + 0.5f, 0.0f, 1.0f);
            const float alpha = 1 - clear;
            line[x] = qRgba(int(red * alpha + 0.5f), int(green * alpha + 0.5f),
                            int(blue * alpha + 0.5f), int(255 * alpha + 0.5f));
        }
    }

    StateGuard guard(p);
    p.resetTransform();
    p.drawImage(box.topLeft(), halo);
}

}  // namespace lodestar
