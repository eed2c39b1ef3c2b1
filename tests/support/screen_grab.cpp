// Saves the screen of the display in $DISPLAY as a PNG file: what a user of that display sees,
// every program's windows included.
// Usage: screen_grab <file.png>
#include <cstdio>

#include "platform/ui/application.h"
#include "platform/ui/testing.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: screen_grab <file.png>\n");
        return 2;
    }
    WApplication::Initialize(&argc, argv);
    if (!wtesting::SaveScreenImage(argv[1])) {
        std::fprintf(stderr, "screen_grab: cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
