#pragma once
// The flash programming dialog "Writing flash": loads the flash writer into target RAM, has it
// identify up to two flash devices, checks and completes the board ID block, and has it program
// the image in 4096-byte blocks, each verified by the writer.
#include <cstdint>
#include <cstdio>
#include <string>

#include "debugger/target/id_block.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class TargetHost;

// The first 33 bytes of a device record as the writer reports it.
struct FlashDeviceRecord {
    uint8_t bytes[33] = {};
    bool Found() const { return bytes[1] != 0; }
    bool Certified() const { return bytes[2] != 0; }
    uint8_t Manufacturer() const { return bytes[3]; }
    uint8_t Device() const { return bytes[4]; }
    uint16_t SectorField() const { return static_cast<uint16_t>(bytes[5] | bytes[6] << 8); }
    uint32_t SectorSize() const { return SectorField() ? SectorField() : 0x10000; }
    uint32_t Size() const {
        return bytes[7] | bytes[8] << 8 | bytes[9] << 16 | uint32_t{bytes[10]} << 24;
    }
    std::string Name() const;
};

// The header at the start of the loaded writer.
struct FlashWriterHeader {
    uint32_t magic = 0;
    uint16_t buffer = 0;
    uint16_t identify = 0;
    uint16_t program = 0;
};

class __FlashWrite_Base : public WDialog {
public:
    bool Create(WWindow* owner);

protected:
    WLabel label_3, label_6, label_1, _flash1, _flash2, label_2, at1, at2, label_4, size1, size2,
        text, progressText;
    WProgressBar progress;
    WLabel label_5, MAC1, MAC2;
    WCommandButton editID, help, close, program;
};

class FlashWrite : public __FlashWrite_Base {
public:
    FlashWrite(const std::string& writerPath, const std::string& programPath, bool programAtOnce);
    // ID-block-only: puts the block (its checksum set) into the flash's first block.
    FlashWrite(const std::string& writerPath, const TarnwickIDBlock* block);
    ~FlashWrite() override;
    FlashWrite(const FlashWrite&) = delete;
    FlashWrite& operator=(const FlashWrite&) = delete;

    // The module's data, one copy for every dialog.
    static TarnwickIDBlock& WorkingBlock();
    static const FlashWriterHeader& WriterHeader();
    static const FlashDeviceRecord& DeviceRecord(int device);

    bool Programmed() const { return programmed; }
    bool Busy() const { return busy; }
    bool SecondDevice() const { return secondDevice; }
    bool IdBlockValid() const { return idBlockValid; }
    int32_t BytesWritten() const { return bytesWritten; }
    uint32_t ProgramSize() const { return programSize; }

private:
    void Start();
    void OnIdentify();
    void OnProgramAtOnce();
    bool Identify();
    bool LoadWriter();
    bool IdentifyDevice(uint32_t address, FlashDeviceRecord& record, uint8_t& manufacturer,
                        uint8_t& device);
    bool CheckIdBlock();
    void ShowIdBlock();
    void RecordMac(const std::string& text);
    void ProgramAction();
    bool WriteDevice(uint32_t imageOffset, uint32_t deviceOffset, const FlashDeviceRecord& record);
    bool WriteBlockToWriter(const uint8_t* data, const uint32_t request[4], uint16_t sectorField,
                            const FlashDeviceRecord& record);
    bool WriteIdBlockOnly();
    void EditIdBlock();
    void OnClose();
    bool Alive() const;
    uint32_t RamBase() const;
    uint32_t FlashBase() const;

    TargetHost* debugger = nullptr;
    bool programmed = false;
    bool busy = false;
    FILE* programFile = nullptr;
    int32_t bytesWritten = 0;
    std::string writerPath;
    uint32_t programSize = 0;
    std::string programPath;
    uint8_t manufacturer1 = 0, device1 = 0, manufacturer2 = 0, device2 = 0;
    std::string helpPath;
    bool writerLoaded = false;
    bool idBlockValid = false;
    bool programmingDisabled = false;
    bool programAtOnce = false;
    bool secondDevice = false;
    bool idBlockOnly = false;
    TarnwickIDBlock ownIDBlock{};
};
