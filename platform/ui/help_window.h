#pragma once
// The program's help viewer: a top-level window that shows the HTML pages of the manual in the
// program folder, follows their links, and goes back, forward and to the contents page.
#include <string>

#include "platform/ui/window.h"

class WHelpWindow : public WWindow {
public:
    // caption: the window's title, followed by the page's own title. home: the contents page.
    WHelpWindow(std::string caption, std::string home);
    ~WHelpWindow() override;

    // Shows the page of a topic ("file" or "file#anchor"), creating the window on first use and
    // bringing it to the front. False when the page's file does not exist: nothing changes.
    bool ShowTopic(const std::string& topic);
    void GoBack();
    void GoForward();
    void GoHome();

    // What is shown: the page's file, the anchor it was opened at (empty: its top), its title.
    std::string CurrentFile() const;
    std::string CurrentAnchor() const;
    std::string PageTitle() const;
    // True when the page shown has an anchor of that name.
    bool PageHasAnchor(const std::string& name) const;
    // True when every button of its toolbar shows its own picture.
    bool ToolImagesLoad() const;

    // The program's one help window, which every help request of the program shares: shows the
    // topic in it, making it at the first call with the caption and contents page given.
    static bool ShowProgramTopic(const std::string& topic, const std::string& caption,
                                 const std::string& home);
    // Null until a topic was shown; closing deletes it.
    static WHelpWindow* Program();
    static void CloseProgram();

private:
    bool create();
    class QTextBrowser* browser() const;
    std::string caption_;
    std::string home_;
    bool imagesLoaded_ = true;
};
