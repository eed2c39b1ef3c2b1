#pragma once
// The debugger options dialog: COM port and speed, RAM or flash debugging, the bootstrap of the
// board, the printf view and the colours of the debugger's views. Each page reads the debugger's
// own settings store when it is built and writes it on OK; the record only carries the values
// while the dialog is open.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ide/options/option_form.h"
#include "platform/ui/canvas.h"

class WProfile;
class TargetInterface;

namespace options {

struct DebugOptionsFDX {
    std::uint32_t Baud = 230400;
    std::int32_t comPort = 1;  // 1 to 15, -1: none
    bool bootStrap = true;
    bool builtIn = true;
    bool statusCheck = false;  // true: the STATUS check is off
    std::string coldBootFile;
    std::string debugKernelFile;
    std::string lines = "250";
    std::string wrap = "80";
    bool autoOpen = true;
    bool autoClose = false;
    bool onTop = false;
    std::uint32_t flashDebug = 0;  // 0 RAM, 1 flash
};

// What the pages work on: the debugger's settings store and target, by default those of the
// debugger object.
struct DebuggerSettings {
    WProfile* profile = nullptr;
    TargetInterface* target = nullptr;
    bool rabbit4000 = false;  // the Rabbit 4000/5000 key set of the bootstrap page
    // The COM port of the open terminal view (0: none), which counts as available.
    std::function<int()> terminalPort;
    // The COM port the debug link holds open (0: none): it cannot be opened a second time, and
    // counts as available.
    std::function<int()> linkPort;
    // Whether a port can be opened at 19200 bit/s (by default through the serial link).
    std::function<bool(int port)> portExists;
    std::string programFolder;  // empty: the running program's
    static DebuggerSettings FromDebugger();
};

class DebugOptionsPage : public OptionPage<DebugOptionsFDX> {
public:
    DebuggerSettings* settings = nullptr;
};

class DebugOptionsComm : public DebugOptionsPage {
public:
    enum Id { kSpeedLabel = 101, kBaud = 102, kGroup = 103, kNone = 112 };
    // The button of a port (1 to 15).
    static int PortButton(int port) { return port <= 8 ? 103 + port : 104 + port; }
    const FormLayout& Form() const override;
    bool OnOkCheck() override;
    void FillPorts();

protected:
    void Bind(DebugOptionsFDX& r) override;
    void BindEvents() override;
    void Setup() override;

private:
    bool heldOpen(int port) const;
    bool available(int port) const;
    void enableSpeed();
};

class DebugOptionsOptions : public DebugOptionsPage {
public:
    enum Id { kRam = 101, kFlash = 102 };
    const FormLayout& Form() const override;
    bool OnOkCheck() override;

protected:
    void Bind(DebugOptionsFDX& r) override;
    void Setup() override;

private:
    std::uint32_t remembered_ = 0;
};

class DebugOptionsBoot : public DebugOptionsPage {
public:
    enum Id {
        kBootStrap = 102,
        kBuiltIn = 103,
        kHelp = 104,
        kStatusCheck = 105,
        kFilesLabel = 106,
        kColdBoot = 107,
        kColdBrowse = 108,
        kKernel = 109,
        kKernelBrowse = 110,
    };
    const FormLayout& Form() const override;
    bool OnOkCheck() override;
    void UpdateEnabling();

protected:
    void Bind(DebugOptionsFDX& r) override;
    void BindEvents() override;
    void Setup() override;

private:
    std::string key(const char* plain) const;
    // The manual's page on bootstrapping, which the Help button shows.
    std::string helpPage() const;
    void browse(int box, const char* title);
};

class DebugOptionsPrintf : public DebugOptionsPage {
public:
    const FormLayout& Form() const override;
    bool OnOkCheck() override;

protected:
    void Bind(DebugOptionsFDX& r) override;
    void Setup() override;
};

class DebugOptionsColors : public DebugOptionsPage {
public:
    enum Id {
        kList = 102,
        kPreview = 104,
        kChangeText = 105,
        kChangeBackground = 106,
        kDefault = 108
    };
    struct AppliesTo {
        std::string label;
        std::string key;
        WColor text, background;
        WColor defaultText, defaultBackground;
        bool textFixed = false, backgroundFixed = false, changed = false;
    };
    const FormLayout& Form() const override;
    bool OnOkCheck() override;
    void ShowSelected();
    void OnChangeText();
    void OnChangeBackground();
    void OnDefault();
    const std::vector<AppliesTo>& Table() const { return table_; }

protected:
    void BindEvents() override;
    void Setup() override;

private:
    AppliesTo* selected();
    std::vector<AppliesTo> table_;
};

class DebugOptions : public OptionDialog<DebugOptionsFDX> {
public:
    enum Tab { kCommTab, kDebugTab, kBootTab, kPrintfTab, kColorsTab };
    const FormLayout& Form() const override;
    // The store and target the pages use; by default the debugger object's.
    DebuggerSettings settings;
    bool useDebugger = true;

protected:
    std::vector<TabEntry> Pages() override;
    void Setup() override;
};

}  // namespace options
