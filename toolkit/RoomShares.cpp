// Sharing a split's room by need: exact panes first, then the rest by content, with a floor.
#include "RoomShares.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace toolkit {

namespace {

// The least a pane takes along a direction: its frame and its least content (all of it, for an
// exact pane).
double leastWhole(const Extent& extent) {
    return extent.frame + (extent.exact ? extent.content : extent.least);
}

// Whole pixels adding up to `room`: each size rounded down, and the pixels that leaves over
// given to the sizes that lost the most by it.
std::vector<int> roundedTo(int room, const std::vector<double>& sizes) {
    std::vector<int> whole(sizes.size());
    int given = 0;
    for (std::size_t index = 0; index < sizes.size(); ++index) {
        whole[index] = static_cast<int>(std::floor(std::max(0.0, sizes[index])));
        given += whole[index];
    }
    std::vector<std::size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t first, std::size_t second) {
        return sizes[first] - whole[first] > sizes[second] - whole[second];
    });
    for (std::size_t at = 0; given < room && !order.empty(); at = (at + 1) % order.size()) {
        ++whole[order[at]];
        ++given;
    }
    return whole;
}

// The content rooms of the flexible panes: in proportion to their content (k times it), but
// none below its least; those the proportion would put below it keep their least, and the
// others share what is left, until none falls below. `left` is at least the sum of the leasts.
// Where `left` holds every content but not every content raised to its least, each gets its
// content and the panes below their least share the rest.
std::vector<double> contentShares(double left, const std::vector<const Extent*>& flexible) {
    std::vector<double> shares(flexible.size(), 0.0);
    // Room for what every pane shows but not for every least share: each shows all of it, and
    // what is over goes to those below their least, so no pane's least makes another one scroll.
    double contents = 0;
    double raised = 0;
    for (const Extent* extent : flexible) {
        contents += extent->content;
        raised += std::max(extent->content, extent->least);
    }
    if (left >= contents && left < raised) {
        const double over = left - contents;
        for (std::size_t index = 0; index < flexible.size(); ++index) {
            const double below = std::max(0, flexible[index]->least - flexible[index]->content);
            shares[index] = flexible[index]->content + below * over / (raised - contents);
        }
        return shares;
    }
    std::vector<bool> atLeast(flexible.size(), false);
    for (;;) {
        double proportional = left;
        double wanted = 0;
        double freeLeasts = 0;
        int free = 0;
        for (std::size_t index = 0; index < flexible.size(); ++index) {
            if (atLeast[index]) {
                proportional -= flexible[index]->least;
                continue;
            }
            wanted += flexible[index]->content;
            freeLeasts += flexible[index]->least;
            ++free;
        }
        if (wanted <= 0) {
            // Nothing left to share by: the panes still free share equally above their leasts.
            const double extra = free > 0 ? (proportional - freeLeasts) / free : 0;
            for (std::size_t index = 0; index < flexible.size(); ++index) {
                shares[index] = flexible[index]->least + (atLeast[index] ? 0 : extra);
            }
            return shares;
        }
        const double perPixel = proportional / wanted;
        bool changed = false;
        for (std::size_t index = 0; index < flexible.size(); ++index) {
            shares[index] =
                atLeast[index] ? flexible[index]->least : perPixel * flexible[index]->content;
            if (!atLeast[index] && shares[index] < flexible[index]->least) {
                atLeast[index] = true;
                changed = true;
            }
        }
        // The room left once some kept their least always holds the others' leasts, so a pass
        // that puts none more at its least is the last.
        if (!changed) {
            return shares;
        }
    }
}

} // namespace

std::vector<int> shareAlong(int room, const std::vector<Extent>& extents) {
    std::vector<double> sizes(extents.size(), 0.0);
    if (extents.empty()) {
        return {};
    }
    double leastInAll = 0;
    for (const Extent& extent : extents) {
        leastInAll += leastWhole(extent);
    }
    // Too little room even for the least of every pane: each gets its part of it.
    if (room < leastInAll) {
        for (std::size_t index = 0; index < extents.size(); ++index) {
            sizes[index] = leastInAll > 0 ? room * leastWhole(extents[index]) / leastInAll
                                          : room / static_cast<double>(extents.size());
        }
        return roundedTo(room, sizes);
    }
    double left = room;
    std::vector<const Extent*> flexible;
    std::vector<std::size_t> flexibleIndices;
    for (std::size_t index = 0; index < extents.size(); ++index) {
        const Extent& extent = extents[index];
        sizes[index] = extent.exact ? extent.whole() : extent.frame;
        left -= sizes[index];
        if (!extent.exact) {
            flexible.push_back(&extent);
            flexibleIndices.push_back(index);
        }
    }
    if (flexible.empty()) {
        for (double& size : sizes) {
            size += left / static_cast<double>(sizes.size());
        }
        return roundedTo(room, sizes);
    }
    const std::vector<double> shares = contentShares(left, flexible);
    for (std::size_t at = 0; at < flexible.size(); ++at) {
        sizes[flexibleIndices[at]] += shares[at];
    }
    return roundedTo(room, sizes);
}

RoomPlan shareRoom(QSize area, int handle, const PaneRows& rows,
                   const std::vector<PaneNeed>& needs) {
    RoomPlan plan;
    plan.panes.resize(needs.size());
    if (rows.empty()) {
        return plan;
    }
    // A row needs what its neediest pane needs, and is exact only when all of its panes are.
    std::vector<Extent> rowExtents;
    for (const std::vector<std::size_t>& row : rows) {
        Extent down{.exact = !row.empty()};
        int whole = 0;
        int least = 0;
        for (const std::size_t pane : row) {
            const Extent& extent = needs[pane].down;
            down.frame = std::max(down.frame, extent.frame);
            whole = std::max(whole, extent.whole());
            least = std::max(least, static_cast<int>(leastWhole(extent)));
            down.exact = down.exact && extent.exact;
        }
        down.content = whole - down.frame;
        down.least = std::max(0, least - down.frame);
        rowExtents.push_back(down);
    }
    const int handlesDown = handle * static_cast<int>(rows.size() - 1);
    plan.rowHeights = shareAlong(std::max(0, area.height() - handlesDown), rowExtents);
    for (std::size_t rowIndex = 0; rowIndex < rows.size(); ++rowIndex) {
        const std::vector<std::size_t>& row = rows[rowIndex];
        if (row.empty()) {
            continue;
        }
        std::vector<Extent> across;
        across.reserve(row.size());
        for (const std::size_t pane : row) {
            across.push_back(needs[pane].across);
        }
        const int handlesAcross = handle * static_cast<int>(row.size() - 1);
        const std::vector<int> widths =
            shareAlong(std::max(0, area.width() - handlesAcross), across);
        for (std::size_t at = 0; at < row.size(); ++at) {
            plan.panes[row[at]] = QSize(widths[at], plan.rowHeights[rowIndex]);
        }
    }
    return plan;
}

} // namespace toolkit
