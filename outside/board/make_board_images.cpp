// Writes the simulated board's loader and kernel images into a folder, as the debugger library's
// built-in resources BOOTCODE and KERNELCODE and their Rabbit 4000 twins, the emulator's driver
// images Z180ICE and Z80ICE (scrambled, as the emulator takes them), and, given a second folder,
// the board's flash writer there as Flash.bin.
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "outside/board/sim_board.h"
#include "outside/board/z180_board.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_board_images <folder> [<flash folder>]\n");
        return 2;
    }
    std::string folder = argv[1];
    std::string flash = argc == 3 ? argv[2] : "";
    std::vector<std::pair<std::string, board::Bytes>> files = {
        {folder + "/BOOTCODE", board::loaderImage()},
        {folder + "/KERNELCODE", board::kernelImage()},
        {folder + "/BOOTCODE_4K", board::loaderImage()},
        {folder + "/KERNELCODE_4K", board::kernelImage()},
        {folder + "/Z180ICE", board::iceDriverImage(true, 0x16)},
        {folder + "/Z80ICE", board::iceDriverImage(false, 0x20)}};
    if (!flash.empty()) files.emplace_back(flash + "/Flash.bin", board::flashWriterImage());
    for (auto& [name, bytes] : files) {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "make_board_images: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
