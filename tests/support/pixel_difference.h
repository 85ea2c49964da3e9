// How far two pictures' pixels lie apart, for tests that compare a drawing with a reference.
#pragma once

#include <QRgb>
#include <algorithm>
#include <cstdlib>

namespace twtest {

// The largest difference of any channel (alpha included) between two pixels.
inline int ChannelDifference(QRgb p, QRgb q) {
    return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                     std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
}

}  // namespace twtest
