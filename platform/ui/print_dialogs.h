#pragma once
// The print and page-setup dialogs: small forms of our own that keep their choices between uses,
// as one shared dialog object does. Tests answer them as any modal dialog.
#include <string>

class WWindow;

// Where and what to print: the output file (printing goes to a PDF file) and whether only the
// selection is printed.
class WPrintDialog {
public:
    // Shows the dialog; true for OK. The fields hold the choice afterwards.
    bool Execute(WWindow* parent, bool selectionAvailable, const std::string& caption = "Print");
    std::string outputFile;
    bool selectionOnly = false;
};

// Page margins in thousandths of an inch.
struct WPageMargins {
    int left = 750, top = 750, right = 750, bottom = 750;
};

class WPageSetupDialog {
public:
    // Shows the dialog with the caption; true for OK, the margins then hold the new values.
    bool Execute(WWindow* parent, const std::string& caption);
    WPageMargins margins;
};
