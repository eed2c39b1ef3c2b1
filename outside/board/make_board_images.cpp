// Writes the simulated board's loader and kernel images into a folder, as the debugger library's
// built-in resources BOOTCODE and KERNELCODE, and their Rabbit 4000 twins.
#include <cstdio>
#include <fstream>

#include "outside/board/sim_board.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_board_images <folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    for (auto [name, bytes] : {std::pair{"BOOTCODE", board::loaderImage()},
                               std::pair{"KERNELCODE", board::kernelImage()},
                               std::pair{"BOOTCODE_4K", board::loaderImage()},
                               std::pair{"KERNELCODE_4K", board::kernelImage()}}) {
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "make_board_images: cannot write %s/%s\n", folder.c_str(), name);
            return 1;
        }
    }
    return 0;
}
