#include "ecm/EcmSchedule.h"

#include <cmath>

namespace elliptic {

std::uint64_t EcmDefaultB2(std::uint64_t B1) {
    return B1 < 3 ? 100 * B1 : std::uint64_t(25.0 * double(B1) * std::log(double(B1)));
}

const std::vector<TEcmLevel>& EcmLevels() {
    static const std::vector<TEcmLevel> levels = {
        {15, 2000, EcmDefaultB2(2000), 30},
        {20, 11000, EcmDefaultB2(11000), 74},
        {25, 50000, EcmDefaultB2(50000), 221},
        {30, 250000, EcmDefaultB2(250000), 453},
        {35, 1000000, EcmDefaultB2(1000000), 984},
    };
    return levels;
}

std::vector<TEcmLevel> EcmScheduleFor(std::uint32_t digits) {
    std::vector<TEcmLevel> out;
    for (const TEcmLevel& level : EcmLevels()) {
        out.push_back(level);
        if (level.Digits >= digits) break;
    }
    return out;
}

}  // namespace elliptic
