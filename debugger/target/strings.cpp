#include "debugger/target/strings.h"

#include <cstdarg>
#include <cstdio>
#include <map>

namespace ravel {

namespace {
const std::map<int, const char*>& table() {
    static const std::map<int, const char*> texts = {
        {100, "Unable to access or error communicating with COM%d"},
        {101,
         "Unable to initialize COM port.\n\nThe selected rate of %d is not supported by COM%d."},
        {102, "Unable to set COM%d time-out parameters"},
        {103, "Unable to create thread for COM%d"},
        {104, "Previously defined port COM%d is not available.\n\nPlease choose another port."},
        {105,
         "The target cannot support the selected speed of %d.\n\nThe host supports a maximum speed "
         "of %d "
         "which will be used for this session."},
        {106,
         "The Tarnwick Glimmer is detected but is not supported by this version of the debugger.  "
         "Please "
         "contact Tarnwick for a Orvane with a debugger that supports the Glimmer."},
        {107,
         "Connection to target is lost or target is not responding.\n\nReset the target or check "
         "the "
         "connection.\n\nClick Ok to reconnect or Cancel to disconnect."},
        {108,
         "Cannot establish communications on COM%d with %s or %s is not responding or "
         "running.\n\nCheck "
         "power and cabling or target may need to be reset."},
        {109, "Cannot find, open or read '%s'"},
        {110, "The length or format of '%s' is not correct."},
        {111,
         "Rabbit processor with the debugging port is not detected on COM%d.\n\nDo you want to "
         "test again "
         "on this COM port?"},
        {112, "Resetting Rabbit processor to enable bootstrap"},
        {113, "Loading bootstrap loader at 2400 BPS"},
        {114, "Loading debug kernel at %d BPS"},
        {115, "Connecting to %s on COM%d at %d"},
        {116, "Connected to %s on COM%d at %d %s"},
        {117, "Not connected to %s"},
        {118, "Serial comm error! Transmit: %d, Receive: %d"},
        {119, "%s disconnected"},
        {120, "The program loaded by the bootstrap loader cannot exceed 32k-256 bytes in size"},
        {121, "Cannot access built in %s for loader"},
        {122, "If I/O has a shadow address, enter symbol name.\nUse * for Write Only addresses"},
        {123, "Enter external I/O to watch"},
        {124, "Enter internal I/O to watch"},
        {125, "Enter value to write to I/O address %s  [count]"},
        {152, "Enter I/O address to watch"},
        {180, "Loading Glimmer driver at %d BPS"},
        {181, "The emulator dialogs library %s is missing: the emulator's mapping, options and "
              "hardware breakpoint dialogs are not available."},
        {126, "Enter address"},
        {150, "Fatal Error!"},
        {151, "DLL %s is required to run this program.\n\nTerminating program."},
        {127,
         "Target system has been reset or has written bad data to the debugger serial port.\n\nThe "
         "target "
         "will be reset and the debug kernel restarted."},
        {128,
         "Image of flash writer is invalid.  The format of the Tarnwick supplied code must be "
         "used."},
        {129,
         "A flash device was not detected or is not supported at address %05X\n\nManufacturer "
         "ID: %02X.    Device ID: %02X"},
        {130,
         "Data error while programming %s device.\n\nError programming byte at address %05X.  "
         "Tried to write %02X but verified %02X.\n\nFlash has not been erased so that it may be "
         "viewed."},
        {131, "%d byte block #%d at %05X"},
        {132, "Done.  %d bytes written and verified."},
        {133,
         "The flash device detected by the driver has returned illegal information about the "
         "device.\n\nCheck block size and device size."},
        {134,
         "The %s flash device has not been certified for use with the flash writer.\n\nIf it "
         "programs correctly, set its 'certified' field in the writer's device table to 'YES' and "
         "report its manufacturer and device ID to the Orvane maintainers.  Not every device can "
         "be tested.\n\nIf the device needs other programming functions, please send the "
         "changed writer table as well."},
        {135, "Programming canceled.  Flash is partially programmed and should be reprogrammed."},
        {136, "Help/Flash.html"},
        {138,
         "The previous load and run to function main failed or was bypassed.\n\nDo you want to "
         "abort this attempt to run to main?"},
        {139,
         "Updating '%s' with the System ID block has failed.  Programming is disabled in order to "
         "not lose this unique and critical data."},
        {140,
         "Because the System ID block with the board's MAC address was not copied correctly to "
         "the program to be written, programming has been disabled since this information will "
         "be lost."},
        {141,
         "The ID block which was detected has an invalid checksum.\n\nPlease click Edit ID block "
         "and verify "
         "its data, especially the MAC address.  This will update the checksum."},
        {142,
         "R-Orizu System ID block converted to Tarnwick ID block and moved successfully.\n\nIt "
         "will not become permanent in this controller until the flash is programmed."},
        {143,
         "The ID block is valid and has a MAC address assigned to the controller by "
         "R-Orizu.\n\nChanging information in this ID block is not advised."},
        {144,
         "The connected product has no ID block.  It could have been erased by an older version "
         "of the Orvane or by running the board maker's own tools which erase Tarnwick ID "
         "block.\n\nIf this is a R-Orizu Ethernet based product, the MAC address is critical and "
         "the last 3 bytes can be found on a label affixed to the circuit board.\n\nIf this is "
         "your own product you should fill in all 6 bytes of the MAC address you have been "
         "assigned to the Ethernet controller used on this product.\n\nIn order to use this "
         "device or to program the flash you must edit the ID block including the correct "
         "product type and MAC address if applicable."},
        {145, "Please enter valid MAC addresses (00:00:00:00:00:00 if not present)."},
        {146,
         "The flash ID for device %d does not match the ID specified in the system ID "
         "block.\n\nThe ID block has been updated with the correct flash ID and type."},
        {147,
         "Note that changes made to the ID block will not be made permanent until the flash is "
         "programmed."},
        {148,
         "The numeric product ID is custom indicating this controller is not a R-Orizu "
         "product.\n\nIs this OK?"},
        {149,
         "The product ID entered must be a HEX numeric value or a text string from the combo box "
         "pick list."},
        {154,
         "No acknowledge from bootstrap loader.  Communications from the Rabbit are bad or the "
         "Rabbit "
         "cannot resume from bootstrap mode possibly due to a problem with the SMODE pins."},
        {156, "Flash/Flash.bin"},
        {157, "File '%s' required to program the flash device(s) cannot be found."},
        {158, "File '%s' is required to program '%s' into flash."},
        {159,
         "Flash debug kernel not detected.\n\nCannot debug in flash until the program is written "
         "to flash."},
        {160, "TCP/IP Dev Kit"},
        {161, "The program size is %lu bytes which will not fit in the %luk of total flash."},
        {162, "Cannot debug a program in RAM that has been compiled for debugging  in flash."},
        {163, "Bad response on breakpoint.  This often indicates the program has crashed."},
        {164,
         "The debugger cannot break execution and take control of the target. One of the following "
         "is "
         "possible:\r\n\r\n1. The program running could have interrupts disabled.\r\n2. The "
         "program could "
         "have written on top of the debug kernel.\r\n3. The program could have changed the "
         "interrupt "
         "vector table and the debug kernel vector is bad.\r\n4. A reset has occurred but wasn't "
         "detected.\r\n\r\nClick Wait to try again or Abort to reset and reload the debug kernel."},
        {165,
         "The debugger cannot break execution and take control of the Glimmer. One of the "
         "following is "
         "possible:\r\n\r\n1. The Glimmer or target has lost power.\r\n2. The serial connection is "
         "disconnected.\r\n3. The Glimmer has locked up due to a condition in the target.\r\n4. "
         "The Glimmer "
         "has been reset.\r\n\r\nClick Wait to try again or Abort to reset and reload the Glimmer "
         "debug "
         "kernel."},
        {166,
         ";\n; Product ID numbers, name and description can be added to this file.\n; The format "
         "MUST be precisely followed!\n;\n"},
        {167,
         "On the previous run, the Win32 API locked up toggling the PCs DTR signal.  We've seen "
         "this with "
         "the Belkin USB device.  If you are using a Belkin device, please use a different brand.  "
         "If this "
         "error occurs again, please try a different brand.  Do you want to continue, which could "
         "again hang "
         "the Orvane?"},
        {168,
         "COM%d does not support toggling DTR.  Please reset the Rabbit manually and then "
         "continue."},
        {169, "Error in BoardConfig.ide[%d]: %s"},
        {170, "Error: BoardConfig.ide"},
        {171,
         "BoardConfig.ide cannot be found.  This file is required to compile, download, debug, and "
         "flash "
         "Rabbit 4000 and Rabbit 5000 modules."},
        {172,
         "The BoardConfig.ide file has no board configuration for board ID 0x%4.4X\n\nYou cannot "
         "debug this module without board configuration data.\n\nUse Project -> Select "
         "Module/Board ID to set a module board ID."},
        {173,
         ";\n;\tBoardConfig.inc.  Configured board ID %4.4X\n;\n;\tThis file is created by the "
         "Tarnwick "
         "Orvane.\n;\tDO NOT EDIT THIS FILE.\n;\tChanges may be overwritten without warning.\n;\n"},
        {155,
         "Execution breakpoints set at fixed addresses may no longer be valid for the program "
         "just loaded.\n\nDelete them?"},
        {174,
         "The program being loaded to debug or programmed into flash is not a recognized Rabbit "
         "4000/5000 program image."},
        {175,
         "The program being loaded to debug or programmed into flash has a board ID 0x%4.4X  "
         "which does not match the connected module 0x%4.4X"},
        {176,
         "The serial line spoilt the stop report: the target has stopped and its registers were "
         "read again."},
        {501, "Cannot %s while processor is running program."},
        {510, "Cannot open file %s."},
        {511, "Cannot create %s."},
        {515, "Unexpected end of file."},
        {516, "File %s: %s.\n \nByte %d (%02X), offset %ld (%0lX)."},
        {518,
         "Breakpoint in '%s' line %d resolves to an address of another breakpoint and will be "
         "deleted."},
        {519, "Cannot set breakpoint in '%s' line '%d'."},
        {521, "Writing to file '%s'."},
        {522, "No source debug information for this line."},
        {512, "Illegal opcode or operand syntax."},
        {526, "Cannot debug in or change memory in the debug kernel."},
        {529, "Cannot locate a return address on the stack to execute to."},
        {532, "Incompatible Glimmer firmware version %d.%d in %s."},
        {535, "Banked program requires global definitions _bank_call, _bank_ret, and _bank_sp "},
        {565, "Cannot convert physical address to a logical address using current MMU setting."},
        {540, "Floating point expression out of range."},
        {541, "Illegal C expression syntax."},
        {542, "Illegal character (%02X) in expression."},
        {543, "Illegal or unsupported operator in expression."},
        {545, "Illegal use of string constant."},
        {546, "Undefined identifier '%s'."},
        {547, "Illegal type conversion."},
        {548, "Illegal operand used with %s."},
        {549, "Illegal use of operator %s."},
        {550, "Divide by 0."},
        {551, "struct or union identifier required."},
        {552, "Pointer to struct or union required."},
        {553, "%s is not a struct or union member identifier."},
        {555, "No program loaded or module %s does not exist."},
        {556, "Line number %u does not have an address in module."},
        {558, "Illegal digit or character in number."},
        {559, "0 is a reserved byte."},
        {560, "Change registers in register window."},
        {561, "Cannot inspect or watch void types."},
        {562, "Cannot be modified."},
        {563, "Cannot inspect typedef."},
        {566, "'%s' does not match a module name to resolve to a static variable."},
        {578,
         "Cannot set PC to this line.  It is not within same XPC region or it moves in to or out "
         "of the XPC region."},
        {569, "HEX file format is incorrect or file is not a HEX file."},
        {570, "Address %lX is beyond the target's memory.\n \nLoading stopped there."},
        {572, "%s is not a recognized file type with source-level debug information."},
        {573, "This function requires that only a single item be selected."},
        {575, "Shadow RAM address for '%s' is not defined in the loaded program.  Deleting the "
              "shadow name."},
        {577, "Error in entry of indices, or ending index is lower than starting index"},
        {593, "Delete all watches?"},
        {596, "Watching an excessive number of elements can take a long time to load.\r\nDo you "
              "want to continue?"},
        {580, "Cannot evaluate %s '%s' while program is running."},
        {591, "No RAM found loading to address %lX\n \nContinue loading?"},
        {594,
         "Processor interrupts are turned off.\n\nExecuting without hitting a breakpoint or "
         "enabling "
         "interrupts in the program will abort debugger communications.\n\nContinue running "
         "anyway?"},
        {597, "The Glimmer is executing code.\n\nClick Yes to stop execution or No to skip "
              "connecting to the Glimmer."},
        {600, "No RAM found loading to address %lX\n \nContinue loading debug info only?"},
        {605, "External clock is not active and can not be selected."},
        {606, "Target power is not detected.  External clock can not be selected."},
        {607, "Program returned from main and has stopped."},
        {610, "Memory read breakpoint occurred."},
        {611, "Memory write breakpoint occurred."},
        {612, "I/O write breakpoint occurred."},
        {613, "Address monitor execute violation occurred."},
        {614, "Address monitor memory read violation occurred."},
        {615, "Address monitor memory write violation occurred."},
        {616, "Trace/event breakpoint occurred."},
    };
    return texts;
}
}  // namespace

const char* stringText(int id) {
    auto it = table().find(id);
    return it == table().end() ? "" : it->second;
}

std::string formatString(int id, ...) {
    va_list args, copy;
    va_start(args, id);
    va_copy(copy, args);
    const char* format = stringText(id);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, copy);
    va_end(copy);
    return text;
}

}  // namespace ravel
