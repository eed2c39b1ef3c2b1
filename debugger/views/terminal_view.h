#pragma once
// The terminal view: a serial terminal on a COM port of its own (a target's second serial port),
// or on the debug link's port, where the target monitor hands it the program output. It lives
// outside the debugger's view list and works while no target is connected.
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "common/popup_menu_accel.h"
#include "common/profile.h"
#include "debugger/target/serial_link.h"
#include "debugger/views/debug_window.h"
#include "debugger/core/terminal_buffer.h"
#include "platform/base/threads.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"

class Debugger;

// The terminal's text, for the life of the library.
extern TerminalBuffer terminalBuffer;

class __ViewTerminal_Base : public DebugWindow {
public:
    enum : int {
        kTextId = 102,
        kRateId = 104,
        kPortId = 105,
        kLogId = 106,
        kCrId = 107,
        kReceivedId = 108,
    };
    ~__ViewTerminal_Base() override;
    bool Create(WMDIParent* parent) override;

protected:
    __ViewTerminal_Base();
    virtual void Created() = 0;

    std::unique_ptr<WPopupMenuAccel> popup;
    WMenuItem* clearItem = nullptr;
    WMenuItem* selectAllItem = nullptr;
    WMenuItem* copyItem = nullptr;
    WTextBox textBox;
    WTimer refreshTimer;
    WComboBox rateList;
    WComboBox portList;
    WCheckBox logBox;
    WCheckBox crBox;
    WLabel receivedPane;
};

class ViewTerminal : public __ViewTerminal_Base {
public:
    enum Command : int { kClear = 10000, kSelectAll = 10001, kCopy = 10002, kControlA = 20001 };

    // The IDE's command: makes the view (answering it) or brings the open one forward (null).
    static WMDIChild* OpenTerminalView(WMDIParent* parent);
    // The terminal's port, -1 without a terminal view.
    static int GetTerminalComPort();
    // Lets go of the port (enable false: the debugger takes it) or takes it again; nothing
    // unless the terminal view uses that port.
    static void EnableComPort(int port, bool enable);
    static ViewTerminal* Single();

    ViewTerminal();
    ~ViewTerminal() override;

    // One byte of program output while the terminal shares the debug link's port (the
    // monitor's thread).
    void Write(unsigned char byte);
    // Write on the terminal view when it uses that port; false when it does not (the byte is
    // the printf view's then).
    static bool TakeProgramOutput(int linkPort, unsigned char byte);
    void RefreshText();
    void StartComPort();
    void FillLists();

    // What the controls do.
    void PortSelected();
    void RateSelected();
    void CrClicked();
    void LogClicked();
    void SendTyped(uint8_t code);
    void ClearText();

    bool ReaderRunning() const { return reader.IsActive(); }
    bool LinkOpen() const { return link.IsOpen(); }
    bool Logging() const { return logging.load(); }
    std::string Caption() const { return GetText(); }
    WTextBox& Text() { return textBox; }
    WPopupMenuAccel* Popup() { return popup.get(); }
    WComboBox& PortList() { return portList; }
    WComboBox& RateList() { return rateList; }
    WCheckBox& LogBox() { return logBox; }
    WCheckBox& CrBox() { return crBox; }
    std::string ReceivedText() const { return receivedPane.GetText(); }

    WProfile settings;
    std::atomic<bool> tickMayRefresh{false};
    int debuggerPort = 0;
    int debuggerRate = 0;
    SerialComm link;
    platform::WThread reader;
    std::atomic<int> stopFlag{0};
    std::atomic<bool> logging{false};
    std::string logPath;
    FILE* logFile = nullptr;
    std::unique_ptr<WTextColor> colours;
    int port = 0;
    int rate = 0;
    bool crBeforeLF = true;

protected:
    void Created() override;

private:
    int ReadThread();
    void StopReader();
    void ShowCaption();
    void Tick();
    void LayOut();
    void ShowReceived(const std::string& text);
    void Destroyed();
    std::mutex logMutex_;
};
