/*
 * Paints the icons of the project tree and of the message list in code, without image files. The
 * two public functions each pass a list of painters to paintAll, which makes one canvas per
 * painter and keeps it for the rest of the run. The result sits in a function-local static, so the
 * painting happens once and later calls return the same vector. A picture is addressed by its
 * position in the vector, so the order of the painters is part of the contract.
 */
#include "ide/project/windows/project_images.h"

#include "platform/ui/canvas.h"

#include <functional>
#include <memory>

namespace project {

namespace {

constexpr int kSize = 16;

std::vector<const WCanvas*> paintAll(const std::vector<std::function<void(WCanvas&)>>& painters) {
    // Owns the canvases of both sets, as callers get bare pointers. Growth of this vector moves
    // the unique_ptrs and not the canvases, so pointers handed out earlier stay good.
    static std::vector<std::unique_ptr<WCanvas>> owned;
    std::vector<const WCanvas*> images;
    for (const auto& paint : painters) {
        auto canvas = std::make_unique<WCanvas>(kSize, kSize);
        paint(*canvas);
        images.push_back(canvas.get());
        owned.push_back(std::move(canvas));
    }
    return images;
}

// A sheet of paper with a folded corner, in the given colour.
void page(WCanvas& c, WColor fill) {
    const WColor edge(64, 64, 64);
    // Two fills leave the top right corner bare for the fold: the main part ends at x 11, and the
    // strip at x 12 and 13 starts at y 4.
    c.FillRectangle({3, 1, 9, 14}, fill);
    c.FillRectangle({12, 4, 2, 11}, fill);
    c.DrawRectangle({3, 1, 11, 14}, edge);
    c.DrawLine({11, 1}, {13, 3}, edge);
}

void folder(WCanvas& c, bool open) {
    const WColor edge(128, 96, 0);
    const WColor fill(open ? 255 : 240, open ? 220 : 200, open ? 100 : 60);
    c.FillRectangle({1, 3, 6, 2}, fill);
    c.FillRectangle({1, 5, 14, 9}, fill);
    c.DrawRectangle({1, 5, 14, 9}, edge);
    if (open) c.DrawLine({3, 8}, {15, 8}, edge);
}

// The shape equals the picture's place in messageKindImages, 0 to 3.
void mark(WCanvas& c, WColor colour, int shape) {
    const WColor white(255, 255, 255);
    c.FillRectangle({2, 2, 12, 12}, colour);
    switch (shape) {
    case 0:  // information: "i"
        c.FillRectangle({7, 4, 2, 2}, white);
        c.FillRectangle({7, 7, 2, 5}, white);
        break;
    case 1:  // warning: "!"
        c.FillRectangle({7, 3, 2, 6}, white);
        c.FillRectangle({7, 10, 2, 2}, white);
        break;
    default:  // error and fatal error: a cross
        // Both diagonals grow together: i = 0 sets (4,4) and (11,4), i = 7 sets (11,11) and
        // (4,11).
        for (int i = 0; i < 8; ++i) {
            c.FillRectangle({4 + i, 4 + i, 1, 1}, white);
            c.FillRectangle({11 - i, 4 + i, 1, 1}, white);
        }
        // The black frame tells a fatal error from a plain one, which has the same cross.
        if (shape == 3) c.DrawRectangle({2, 2, 12, 12}, WColor(0, 0, 0));
        break;
    }
}

}  // namespace

const std::vector<const WCanvas*>& projectTreeImages() {
    // The tree items' image numbers index this list, so a new picture goes at the end or the
    // numbers change with it.
    static const std::vector<const WCanvas*> images = paintAll({
        [](WCanvas& c) { page(c, WColor(140, 220, 140)); },  // up to date
        [](WCanvas& c) { page(c, WColor(240, 90, 80)); },    // needs building
        [](WCanvas& c) { folder(c, false); }, [](WCanvas& c) { folder(c, true); },
        [](WCanvas& c) {  // project
            c.FillRectangle({1, 2, 14, 12}, WColor(70, 110, 200));
            c.FillRectangle({3, 5, 10, 2}, WColor(255, 255, 255));
            c.FillRectangle({3, 9, 7, 2}, WColor(255, 255, 255));
        },
        [](WCanvas& c) { page(c, WColor(250, 240, 130)); },  // just added
        [](WCanvas& c) {                                     // always built
            page(c, WColor(140, 220, 140));
            c.FillRectangle({6, 6, 5, 5}, WColor(40, 120, 40));
        },
        [](WCanvas& c) { page(c, WColor(170, 200, 250)); },  // program file
    });
    return images;
}

const std::vector<const WCanvas*>& messageKindImages() {
    static const std::vector<const WCanvas*> images = paintAll({
        [](WCanvas& c) { mark(c, WColor(60, 110, 220), 0); },
        [](WCanvas& c) { mark(c, WColor(230, 170, 0), 1); },
        [](WCanvas& c) { mark(c, WColor(210, 40, 40), 2); },
        [](WCanvas& c) { mark(c, WColor(120, 0, 0), 3); },
    });
    return images;
}

}  // namespace project
