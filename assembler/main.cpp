// The console assembler: the library's console entry with this program's arguments.
extern "C" int dunmarkrabbitMain(int hostVersion, int argc, char** argv);

int main(int argc, char** argv) {
    int r = dunmarkrabbitMain(3, argc, argv);
    return r < 0 ? 255 : (r > 254 ? 254 : r);
}
