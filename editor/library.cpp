// The editor library's own exports beside the classes: its version record.
#include <cstring>

extern "C" int getVersion(void* record) {
    if (!record) return 0;
    unsigned char* r = static_cast<unsigned char*>(record);
    const unsigned version = 0x00020100;
    std::memcpy(r + 2, &version, 4);
    std::memset(r + 10, 0, 120);
    std::strncpy(reinterpret_cast<char*>(r + 10), "Mar 19 2013", 23);
    std::strncpy(reinterpret_cast<char*>(r + 34), "2.01.00", 31);
    std::strncpy(reinterpret_cast<char*>(r + 66), "Tarnwick Integrated Source Editor", 63);
    return 1;
}
