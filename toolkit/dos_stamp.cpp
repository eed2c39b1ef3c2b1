#include "toolkit/dos_stamp.h"

namespace tool {

int isNewerDosStamp(const std::uint32_t* a, const std::uint32_t* b) {
    // The fields lie from the most to the least significant bit in comparison order.
    struct Field {
        int shift, bits;
    } fields[] = {{25, 7}, {21, 4}, {16, 5}, {11, 5}, {5, 6}, {0, 5}};
    for (const Field& f : fields) {
        std::uint32_t mask = (1u << f.bits) - 1;
        std::uint32_t x = *a >> f.shift & mask, y = *b >> f.shift & mask;
        if (x != y) return x > y ? 1 : 0;
    }
    return 0;
}

}  // namespace tool
