/*
 * Opens help topics in the shared help window, working out the main page's location from the
 * topic's own path.
 */
#include "common/manual.h"

#include <filesystem>

#include "platform/ui/help_window.h"

namespace manual {

bool ShowTopic(const std::string& topic) {
    // The page is <program folder>/Help/<page>.
    const std::filesystem::path page(topic.substr(0, topic.find('#')));
    // Two steps up: "/p/Help/a.html" gives "/p".
    const std::string folder = page.parent_path().parent_path().string();
    return WHelpWindow::ShowProgramTopic(topic, kCaption, folder + "/" + kMainPage);
}

WHelpWindow* Window() { return WHelpWindow::Program(); }

void CloseWindow() { WHelpWindow::CloseProgram(); }

}  // namespace manual
